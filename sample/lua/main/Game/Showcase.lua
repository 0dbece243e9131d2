-- What the sample shows beyond its network steps: the lobby music and the button sound from
-- the sound bank "ui" (soundbanks/ui.json; `--audio-out FILE` writes what is heard), the
-- intro cutscene played on its timeline (assets/Cutscenes/intro.timeline through
-- assets/Prefabs/Cutscene.prefab), and an answer to every tap (a touch replay gives them in
-- a headless run: `--touch-replay FILE`).
local Showcase = {}

local function say(text, ...)
  Log.Info("sample: " .. text, ...)
end

local function Audio()
  return Lumora.AudioMgr.GetInstance()
end

-- The lobby's music, from the bank of the in-app area (or its hot-updated copy).
function Showcase.PlayLobbyMusic(done)
  local audio = Audio()
  if not audio then return end
  audio:LoadBank("ui", false)
  Showcase.music = audio:PlayMusic("event:/Music/Main")
  say("lobby music plays: event:/Music/Main (id {0})", Showcase.music)
  done("music")
end

-- The sound of a pressed button.
function Showcase.ButtonSound()
  local audio = Audio()
  if audio then
    local id = audio:PlaySound("event:/UI/Tap")
    say("button sound plays: event:/UI/Tap (id {0})", id)
  end
end

-- The intro: the cutscene's director plays the timeline (a light flash, a camera shake) up to
-- its closing mark, where the guide step ends; then the cutscene is stopped and removed.
function Showcase.PlayIntro(done)
  local cutscene = ResMgr.Instance:Instantiate("Prefabs/Cutscene.prefab")
  local behaviour = cutscene:GetComponent(GameEngine.Timeline.TimelineBehaviour)
  local manager = GameEngine.Timeline.TimeLineManager.Instance
  local function atMark()
    manager:remove_onFinished(atMark)
    say("intro timeline reached its closing mark")
    behaviour:Stop("Intro")
  end
  manager:add_onFinished(atMark)
  behaviour:PlayAndEndCall("Intro", function()
    say("intro timeline done")
    SceneObject.Destroy(cutscene)
    done("intro")
  end)
  say("intro timeline plays ({0} s)", behaviour:GetPlayableDirector("Intro").playableAsset.duration)
end

-- Every tap on the screen is answered with the button sound.
function Showcase.AnswerTaps()
  EasyTouchListener.Instance:add_OnSimpleTapEvent(function(x, y)
    say("tap at {0}, {1}", math.floor(x), math.floor(y))
    Showcase.ButtonSound()
  end)
end

function Showcase.Start(done)
  Showcase.PlayLobbyMusic(done)
  Showcase.PlayIntro(done)
  Showcase.AnswerTaps()
end

return Showcase
