-- shell-options: --data @DATA@
-- Local notifications as a game script uses them: a channel, notifications a fraction of a
-- second ahead arriving in time order as "ReciveNotify", replacement by id, an out-of-range
-- delay that neither schedules nor raises, a malformed table that raises, and cancellation.
local LocalPush = Lumora.SDK.LocalPush
LocalPush.Init()
LocalPush.CreatChannel('game')

local got = {}
XLuaEvent.AddNotOnceEvent('ReciveNotify', function(data) got[#got + 1] = data end)

local function send(id, delay, data)
  LocalPush.SendNotify({ title = 'T' .. id, content = 'C', channel = 'game', intentData = data,
                         notifyId = id, delayTime = delay })
end
-- Sent before 'first' and due well after it, so the order holds even when each scheduling
-- (a database write) is slow on a loaded machine.
send(1, 0.8, 'second')
send(2, 0.2, 'first')
send(3, 0.3, 'replaced')
send(3, 1.6, 'third')   -- same id: only this one stays
send(4, 1e300, 'never') -- logged, not scheduled, no error for the script
local ok, err = pcall(LocalPush.SendNotify, { notifyId = 'five' })
assert(not ok and err:find('number'), err)
ok, err = pcall(LocalPush.SendNotify, 'not a table')
assert(not ok, 'a non-table is an argument error')
send(6, 1.4, 'cancelled')

local start = os.clock()
local stopped = false
function OnUpdate()
  local elapsed = os.clock() - start
  if #got == 2 and not stopped then
    assert(got[1] == 'first' and got[2] == 'second', table.concat(got, ','))
    -- cancels 'third' and 'cancelled' before their time
    LocalPush.StopAllNotify()
    stopped = true
    send(7, 0.3, 'after stop')
  end
  if elapsed > 2.5 then
    assert(table.concat(got, ',') == 'first,second,after stop', table.concat(got, ','))
    Application.Quit(0)
  end
  local t = os.clock()
  while os.clock() - t < 0.002 do end
end
