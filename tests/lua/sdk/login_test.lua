-- KiroSdkTool.Login reaches the desktop Java host; its answer comes back as an object
-- message and reaches the scripts through the event bus and the login event.
local SDK = Lumora.SDK
local handler = Lumora.LumoraSDKEventHandler.Instance
assert(handler, "the SDK listener exists")

local seen = {}
XLuaEvent.AddNotOnceEvent("START_LUA_CALLBACK", function(text)
  seen[#seen + 1] = { kind = "bus", text = text }
end)
handler:add_OnLoginSuccess(function(msg)
  seen[#seen + 1] = { kind = "login", text = msg }
end)

SDK.KiroSdkTool.Login(lumorasdk.LumoraSDK.GOOGLE)
assert(#seen == 0, "the answer comes later, on a frame")

-- The host answers from its own thread after a short delay; frames may run unpaced, so each
-- waiting frame lasts at least 2 ms of real time and the wait is bounded in real time.
local started = Time.realtimeSinceStartup
function OnUpdate()
  local frameStart = Time.realtimeSinceStartup
  while Time.realtimeSinceStartup - frameStart < 0.002 do end
  XLuaEvent.Update()
  if #seen >= 2 then
    assert(seen[1].kind == "bus" and seen[2].kind == "login", "the bus gets the text first")
    assert(seen[1].text == seen[2].text, "the login event gets the same whole text")
    local account = SDK.AccountData()
    local data = seen[2].text:match('"data":(%b{})')
    assert(data, seen[2].text)
    assert(data:find('"channel":"google"', 1, true), data)
    assert(seen[2].text:find('"event_name":"onKiroLoginSuccess"', 1, true))
    assert(SDK.KiroSdkTool.IsBindGoogle(), "the host bound the login channel")
    assert(SDK.KiroSdkTool.IsBindAccount("google") and not SDK.KiroSdkTool.IsBindAccount("apple"))
    account.Channel = "google"
    assert(account:ToString() == '{"account_id":0,"channel":"google","m_gameId":0,"timestamp":0}', account:ToString())
    Application.Quit(0)
  elseif Time.realtimeSinceStartup - started > 3 then
    error("no login answer within 3 seconds")
  end
end
