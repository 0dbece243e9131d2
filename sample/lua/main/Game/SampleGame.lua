-- The sample game: logs in through the SDK, connects to the game server, receives the
-- protocol schema as the archive "Lua/clientNet.zip", then sends requests encoded with "pb"
-- and shows the decoded answers; the heroes of the answer become pooled scene objects. Once
-- every step is done under the launcher, it asks the gate again in the background; when the
-- gate offers a newer version it takes down what it made and asks the launcher for a soft
-- restart, which updates and enters the game again. The run ends by itself once every step
-- is done (after the restart, when there was one): Application.Quit(0); or it fails after a
-- bounded wait (Application.Quit(1)).
local pb = require "pb"

local Game = {
  steps = {},        -- name -> true once done
  heroes = {},       -- pooled object ids
  server = nil,      -- { host, port }
  reqId = 0,
}

local function say(text, ...)
  Log.Info("sample: " .. text, ...)
end

local function done(step)
  if Game.steps[step] then return end
  Game.steps[step] = true
  say("step {0} done", step)
end

-- A value of the stage's section of config.json ("" when it has none).
local function Config(key)
  if GateConfig.GetStage() == "" then return "" end
  return GateConfig.GetValue(key) or ""
end

-- Where the game server listens: set by the one who starts the game (SampleServer), or
-- config.json's "GameServer" of the stage, or a saved preference, or the development
-- server's default port.
local function ServerAddress()
  local text = SampleServer
  if text == nil or text == "" then text = Config("GameServer") end
  if text == "" then text = Util.GetPlayerData("sample.gameServer") end
  if text == nil or text == "" then text = "127.0.0.1:18082" end
  local host, port = text:match("^(.-):(%d+)$")
  return host, tonumber(port)
end

function Game.Begin()
  say("Init runs on the game root")
  ObjectManager.Instance:Init()
  -- The frame loop of the game lives in a script component.
  Game.loop = LuaBehaviour.AddLuaComponent(SceneObject("SampleGame"), "Game/GameLoop")

  -- Login through the SDK host; its answer comes back on the event bus and as the login event.
  XLuaEvent.AddEvent("START_LUA_CALLBACK", function(text)
    say("SDK callback: {0}", text)
  end)
  Lumora.LumoraSDKEventHandler.Instance:add_OnLoginSuccess(function(text)
    local account = text:match('"account_id":"?([%w_%-]+)') or "?"
    say("login ok: account {0}", account)
    done("login")
    Game.account = account
    Game.ShowLobby("Welcome, commander " .. account)
    Game.Connect()
  end)
  say("login through the SDK host")
  Lumora.SDK.KiroSdkTool.Login(lumorasdk.LumoraSDK.GOOGLE)

  -- Music, the intro cutscene and the answer to taps.
  require("Game/Showcase").Start(done)

  -- The advertising id arrives from a worker thread, queued for XLuaEvent.Update.
  XLuaEvent.AddEvent("SetAdVertisingID", function(id)
    say("advertising id from a worker thread: {0}", id)
    done("adid")
  end)
  Util.GetDeviceAdId()
end

function Game.Connect()
  local host, port = ServerAddress()
  say("connecting to the game server {0}:{1}", host, port)
  Game.network = SceneObject("Network"):AddComponent(NetworkManager)
  Game.network:ConnectServer(host, port)
end

function Game.NextReqId()
  Game.reqId = Game.reqId + 1
  return Game.reqId
end

-- Sends a name-addressed request encoded with the schema.
function Game.Request(name, message)
  local id = Game.NextReqId()
  say("request {0} (id {1})", name, id)
  Game.network:SendMessage(pb.encode(name, message), name, id)
end

function Game.OnConnected()
  say("connected to the game server")
  done("connect")
end

-- The schema arrives as a Base64 archive: stored as Lua/clientNet.zip, preloaded, loaded.
function Game.OnProtocolArchive(text)
  ResMgr.Instance:UpdateNet(text)
  ResMgr.doPreloadLua("Lua/", "clientNet.zip")
  local schema = assert(ResMgr.GetPbFile(), "the archive holds no protocol schema")
  assert(pb.load(schema), "the protocol schema does not load")
  say("protocol schema loaded ({0} bytes)", #schema)
  done("schema")
  Game.Request("net.LoginReq", { account = Game.account or "guest", token = "sample" })
end

Game.answers = {}

Game.answers["net.LoginAck"] = function(ack)
  say("answer net.LoginAck: code {0}, player {1}, nickname {2}", ack.code, tostring(ack.player_id), ack.nickname)
  assert(ack.code == 0, "login refused")
  done("answer")
  Game.Request("net.HeroListReq", { page = 1, count = 40 })
end

Game.answers["net.HeroListAck"] = function(ack)
  say("answer net.HeroListAck: {0} heroes, first {1} level {2}", #ack.heroes, ack.heroes[1].name, ack.heroes[1].level)
  local om = ObjectManager.Instance
  for i, hero in ipairs(ack.heroes) do
    local id = om:CreateOrGetObj(hero.template)
    assert(id ~= 0, "no template " .. hero.template)
    om:SetObjName(id, hero.name)
    om:SetLocalPos(id, i, 0, 0)
    Game.heroes[#Game.heroes + 1] = id
  end
  -- Half go back at once, the rest after a second; getting the same template again reuses.
  for i, id in ipairs(Game.heroes) do om:RecycleObj(id, i % 2 == 0 and 0 or 1, false) end
  local again = om:CreateOrGetObj(ack.heroes[1].template)
  say("pooled {0} heroes, reused object {1}", #Game.heroes, again)
  done("pool")
  -- The id-addressed ping (message id 1001).
  local body = pb.encode("net.PingReq", { client_time = 42 })
  Game.network:SendMessageEx(body, #body, 1001, Game.NextReqId())
end

Game.answers["net.Notice"] = function(notice)
  say("notice pushed with the answer: {0}", notice.text)
  done("notice")
end

Game.answers["net.PingAck"] = function(ack)
  say("answer net.PingAck: client time {0}", tostring(ack.client_time))
  done("ping")
end

function Game.OnMessage(name, reqId, address, length)
  if name == "Welcome" then return end
  if name == "ProtocolArchive" then
    local copy = ByteBuffer(length + 1, false)
    copy:Write(address, length)
    return Game.OnProtocolArchive(copy:Read(length))
  end
  local answer = Game.answers[name]
  if not answer then
    say("unexpected message {0} (request {1})", name, reqId)
    return
  end
  answer(pb.decode(name, address, length))
end

-- The lobby window from the UI package "Lobby" (packed into the bundle "ui/lobby").
function Game.ShowLobby(greeting)
  UiBundlePackages.AddPackage("Lobby")
  Game.lobby = Game.lobby or FUIController("Lobby", "Main", true)
  Game.lobby:SetArgs(greeting)
  Game.lobby:Show()
  if Game.lobby.isShowing then done("window") end
end

local required = { "login", "window", "connect", "schema", "answer", "pool", "notice", "ping", "adid", "component",
                   "music", "intro" }

local function version()
  return GameVersion.LocalVersion and GameVersion.LocalVersion.String or "?"
end

local function fail(text)
  Game.finished = true
  Log.Error("sample: " .. text)
  Application.Quit(1)
end

-- Before it asks for a restart the game takes down what it made itself: the connection and
-- its scene objects (the restart takes down the game root, the pools, the UI stage, the
-- script components and the environment).
function Game.Leave()
  if Game.network and not SceneObject.IsDestroyed(Game.network) then
    Game.network:Close()
    SceneObject.Destroy(Game.network.sceneObject)
  end
  local Lobby = package.loaded["UI/Lobby/Main"]
  if Lobby and Lobby.notice and not SceneObject.IsDestroyed(Lobby.notice) then SceneObject.Destroy(Lobby.notice.sceneObject) end
  if Game.loop and not SceneObject.IsDestroyed(Game.loop) then SceneObject.Destroy(Game.loop.sceneObject) end
end

-- The background check's answer: a newer version than the one running is worth a restart.
function Game.AwaitNewVersion()
  local remote = GameVersion.RemoteVersion and GameVersion.RemoteVersion.String
  if GameVersion.UpdateType == UpdateType.HotUpdate and remote and remote ~= Game.asked then
    Game.finished = true
    say("the gate offers version {0} while {1} runs: restarting", remote, version())
    Game.Leave()
    Main.Instance:Restart()
  elseif Time.realtimeSinceStartup - Game.asking > 30 then
    fail("the background check found no newer version within 30 seconds")
  end
end

-- Under `lumora-shell dev`, the dev loop calls DevLoop.OnNewVersion(version) when it has packed
-- a saved change, just before it restarts the game into that version.
DevLoop = {
  OnNewVersion = function(next)
    Game.finished = true
    say("version {0} is packed while {1} runs: leaving for the restart", next, version())
    Game.Leave()
  end,
}

-- Called every frame by the game loop component; gives up after 30 s of real time.
function Game.Tick()
  if Game.finished then return end
  if Game.asking then return Game.AwaitNewVersion() end
  Game.started = Game.started or Time.realtimeSinceStartup
  for _, step in ipairs(required) do
    if not Game.steps[step] then
      if Time.realtimeSinceStartup - Game.started > 30 then fail("step " .. step .. " not done within 30 seconds") end
      return
    end
  end
  -- Under the launcher, the first entry asks the gate again while the player plays (under
  -- `lumora-shell dev` the dev loop restarts the game when it has packed a change).
  if Main and Main.Instance and not Main.Restarted() and Config("DevLoop") ~= "true" then
    say("every step done on version {0}: asking the gate again in the background", version())
    Game.asked = version()
    Game.asking = Time.realtimeSinceStartup
    GameVersion.BackCheckVersion()
    return
  end
  Game.finished = true
  if Main and Main.Restarted() then say("entered the game again after the restart: running version {0}", version()) end
  say("every step done")
  -- Under `lumora-shell dev` the game stays up: the programmer plays on, a change restarts it.
  if Config("DevLoop") == "true" then return say("the game stays up for the dev loop") end
  -- A server started for this run alone is told to stop.
  if SampleServerProcess then Game.network:SendMessage("", "Quit", 0) end
  Application.Quit(0)
end

Game.done = done
return Game
