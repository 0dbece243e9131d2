-- A bind answer whose binding list is nested 100000 levels deep, handed to the SDK listener
-- as a script may do: a clear error, nothing stored, and the shell goes on.
local handler = Lumora.LumoraSDKEventHandler.Instance
local deep = '{"event_name":"onKiroBindSuccess","data":{"account_id":321,"bind_infos":'
  .. string.rep('[', 100000) .. string.rep(']', 100000) .. '}}'
local ok, err = pcall(handler.onBindSuccess, handler, deep)
assert(not ok, 'the deep list is refused')
assert(tostring(err):find('nested deeper than 256 levels', 1, true), tostring(err))
assert(Util.GetPlayerData('BindInfo321') == '', 'nothing stored')
handler:KiroNativeBack(deep)  -- the message path logs the failure instead of raising
assert(Util.GetPlayerData('BindInfo321') == '')
Application.Quit(0)
