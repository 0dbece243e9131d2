-- The restart soak (bench/RestartSoak): every entry into the game makes it busy — a window
-- open, music and sounds playing, a timeline playing, a background download running, messages
-- arriving on the game connection at a high rate — and then asks the launcher for a soft
-- restart, until it has entered the game once more than the restarts asked for (the
-- preference "sample.soak"). Each entry counts itself in "sample.soak.entry" and, once busy,
-- names itself in "sample.soak.busy" (where the bench measures), right before the restart.
local Soak = { frames = 0, got = 0 }
Soak.__index = Soak

local function pref(name) return Util.GetPlayerData(name) end

function Soak.Begin()
  local total = tonumber(pref("sample.soak")) or 0
  local entry = (tonumber(pref("sample.soak.entry")) or 0) + 1
  Util.SetPlayerData("sample.soak.entry", tostring(entry))
  if entry > total or not Main.Instance then
    Log.Info("sample: soak done after {0} restarts", total)
    Application.Quit(0)
    return
  end
  Soak.entry = entry
  Soak.active = true
  ObjectManager.Instance:Init()

  UiBundlePackages.AddPackage("Lobby")
  Soak.window = FUIController("Lobby", "Main", true)
  Soak.window:SetArgs("soak entry " .. entry)
  Soak.window:Show()

  local audio = Lumora.AudioMgr.GetInstance()
  audio:LoadBank("ui", false)
  audio:PlayMusic("event:/Music/Main")
  for _ = 1, 3 do audio:PlaySound("event:/UI/Tap") end

  local om = ObjectManager.Instance
  local cutscene = om:CreateOrGetObj("Prefabs/Cutscene.prefab")
  om:GetObjById(cutscene):GetComponent(GameEngine.Timeline.TimelineBehaviour):Play("Intro")

  -- The manager of the entry before is disposed here (its request still runs after the
  -- restart, which stops only the loop).
  ResMgr.ClearDownloadMgr()
  ResMgr.InitDownTask()
  ResMgr.SetTaskCore(2, 16)
  ResMgr.TaskEnqueue({ saveName = "soak/big.bin", bundleName = "big", resUrl = pref("sample.soak.download"), md5 = "",
                       totalSize = -1, errorCount = 1 })
  ResMgr.TaskUpdateOrder("soak/big.bin", 1, false)
  ResMgr.ReStartDown()

  local host, port = (pref("sample.gameServer") or ""):match("^(.-):(%d+)$")
  Soak.network = SceneObject("Network"):AddComponent(NetworkManager)
  Soak.network:ConnectServer(host, tonumber(port))
  Soak.loop = LuaBehaviour.AddLuaComponent(SceneObject("SoakLoop"), "Game/Soak")
end

function Soak.OnMessage() Soak.got = Soak.got + 1 end

function Soak.New() return setmetatable({}, Soak) end

-- The frame loop: messages out every frame; busy once some came back, then the restart.
function Soak:Update()
  XLuaEvent.Update()
  ObjectManager.Instance:OnUpdate(Time.deltaTime)
  if Soak.leaving then return end
  Soak.frames = Soak.frames + 1
  if Soak.network:IsConnected() then
    for i = 1, 5 do Soak.network:SendMessage("soak", "SoakPing", i) end
  end
  if Soak.frames >= 10 and Soak.got >= 50 then
    Soak.leaving = true
    Util.SetPlayerData("sample.soak.busy", tostring(Soak.entry))
    -- What the game made itself goes first; the restart takes down the rest.
    Soak.network:Close()
    SceneObject.Destroy(Soak.network.sceneObject)
    SceneObject.Destroy(Soak.loop.sceneObject)
    Main.Instance:Restart()
  elseif Soak.frames > 2000 then
    Log.Error("sample: soak entry {0} got {1} messages in {2} frames", Soak.entry, Soak.got, Soak.frames)
    Application.Quit(1)
  end
end

return Soak
