-- shell-options: --virtual-time --touch-replay tests/lua/camera/fixtures/scene_drag.replay
-- The scene camera as a game scene sets it up, driven by a replay: drag, glide, a cut
-- to a standby camera and back.
local listener = EasyTouchListener.Instance

assert(listener:GetEasyTouch() == GestureRecognizer.Current)
local mask = SceneObject("mask")
mask.layer = 10
mask.transform.eulerAngles = {x = 90, y = 0, z = 0}
mask:AddComponent(BoxCollider).size = {x = 100, y = 60, z = 0}
local ground = SceneObject("ground")
ground.layer = 11
ground.transform.position = {x = 0, y = -1, z = 0}
ground:AddComponent(BoxCollider).size = {x = 1000, y = 1, z = 1000}

local real = SceneObject("real")
local cam = real:AddComponent(Camera)
cam.orthographic = true
local brain = real:AddComponent(CameraBrain)
brain.DefaultBlendTime = 0
local function vcam(name)
  local o = SceneObject(name)
  o.transform.eulerAngles = {x = 55, y = 0, z = 0}
  return o:AddComponent(VirtualCamera)
end
local map, move, close = vcam("map"), vcam("move"), vcam("close")
local c = SceneObject("ctrl"):AddComponent(CameraCtrl)
c.CBrain, c.MapVCamera, c.StandbyMoveVCamera, c.StandbyCloseVCamera = brain, map, move, close
c.MapCamera, c.TouchMask = cam, mask:GetComponent(BoxCollider)

local drags, sliderEnds, cutEnds, dragEnd = 0, 0, 0, nil
c:add_mDragEvent(function(d) drags = drags + 1 end)
c:add_mDragEndEvent(function(d) dragEnd = d end)
c:add_mSliderEndEvent(function() sliderEnds = sliderEnds + 1 end)
c:add_mCutCamEndEvent(function() cutEnds = cutEnds + 1 end)

local phase, releasedX = "drag", nil
function OnUpdate()
  local x = map.transform.localPosition.x
  if phase == "drag" then
    if dragEnd then
      assert(dragEnd.x == 60 and dragEnd.y == 0, dragEnd.x)
      -- start at 680, 740 dropped, 800 and 860 applied; the lift frame applies its own
      -- movement (to 920) and then reports the drag end
      assert(drags == 3, "the first step is dropped: " .. drags)
      assert(c.mLastDragSpeed == 6, c.mLastDragSpeed)  -- 60 / 10
      releasedX = x
      phase = "glide"
    end
  elseif phase == "glide" then
    if sliderEnds == 1 then
      assert(x < releasedX and x >= c:BorderCheck(map.transform.localPosition).x, "glided left within the limits")
      c:ToMoveVCam(5, 5)
      assert(move.IsLive == false and close.IsLive and not map.IsLive, "the close camera is used first")
      phase = "cut"
    end
  elseif phase == "cut" then
    if cutEnds == 1 then
      assert(not c.mIsCutMoveCam)
      c:ToMapCamera(true)
      assert(map.IsLive and not close.IsLive and c.mIsMapVCamera)
      phase = "back"
    end
  elseif phase == "back" then
    local p, q = cam.transform.position, c.mCloseViewV3
    if math.abs(p.x - q.x) < 1e-4 and math.abs(p.z - q.z) < 1e-4 then Application.Quit(0) end
  end
  assert(Time.frameCount < 600, "stuck in phase " .. phase)
end
