-- A cutscene of the sample content: a template with the cutscene component, a director and
-- its clip targets, and the timeline asset it plays, all packed by lumora-pack.
KResourceModule.Instance()  -- the launcher resolves the resource areas first
local TL = GameEngine.Timeline
local mgr = ResMgr.Instance

local asset = TL.TimelineAssets.Load("Cutscenes/intro.timeline")
assert(asset and asset.name == "intro" and asset.duration == 2.0 and asset.trackCount == 3, "timeline asset")
assert(TL.TimelineAssets.Load("Cutscenes/intro.timeline") == asset, "registered once")

local obj = mgr:Instantiate("Prefabs/Cutscene.prefab")
local cut = obj:GetComponent(TL.TimelineBehaviour)
local intro = cut:GetPlayableDirector("Intro")
assert(intro and intro.playableAsset == asset, "director from the template")
assert(intro.extrapolationMode == DirectorWrapMode.None)
assert(cut.TransformDictionary.camera == obj:Find("Camera").transform, "named transform")
assert(cut.timelinesObject == obj:Find("Timelines"))
local lamp = obj:Find("Lamp"):GetComponent(Light)
local camera = obj:Find("Camera").transform

-- Stepped by hand: the light clip, then the shake, then the pause mark ends the step.
local M = TL.TimeLineManager.Instance
local finished = 0
M:add_onFinished(function() finished = finished + 1 end)
local ended = false
cut:PlayAndEndCall("Intro", function() ended = true end)
intro.timeUpdateMode = DirectorUpdateMode.Manual
intro.time = 1.0
intro:Evaluate()
assert(lamp.intensity == 4 and lamp.range == 20, "light clip at full weight")
assert(TL.TimelineExtensions.GetGenericBinding(intro, "Lamp") == obj:Find("Lamp"), "authored binding")
intro.time = 1.6
intro:Evaluate()
assert(camera.position.y == 35, "shake leaves the camera at height 35")
assert(lamp.intensity == 1, "back to the captured default")
intro.time = 1.8
intro:Evaluate()
assert(intro.state == PlayState.Paused and math.abs(intro.time - 1.75) < 1e-9, "rests at the mark")
assert(finished == 1 and M.CurPauseId == 1, "tutorial step finished")

local frames = 0
function OnUpdate()
  frames = frames + 1
  if frames == 1 then
    assert(not ended)
    cut:Stop("Intro")
  elseif frames == 2 then
    assert(ended, "end call after the stop")
    M:Clear()
    M.CurPauseId = 0
    Application.Quit(0)
  end
end
