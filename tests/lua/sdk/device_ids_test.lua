-- Util's device identifiers come from the SDK host; the advertising id arrives later as an
-- event raised on a worker thread and delivered by XLuaEvent.Update.
local SDK = Lumora.SDK
local id = Util.GetDeviceId()
assert(id ~= "" and id == SDK.KiroSdkTool.Instance:GetDeviceId(), id)
assert(Util.GetUdid() == DeviceInfo.GetUdid(), Util.GetUdid())

local got
XLuaEvent.AddEvent("SetAdVertisingID", function(adId) got = adId end)
Util.GetDeviceAdId()
assert(got == nil, "the answer is queued, not delivered inside the call")
local started = Time.realtimeSinceStartup
function OnUpdate()
  XLuaEvent.Update()
  if got then
    assert(got ~= "" and got == SDK.KiroSdkTool.GetAdId(), got)
    Application.Quit(0)
  elseif Time.realtimeSinceStartup - started > 5 then
    error("no advertising id within 5 seconds")
  end
end
