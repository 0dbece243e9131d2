-- NetworkManager from a script against the loopback dev server: the module "Net/Network"
-- receives the connection events and messages, the script sends both client frame kinds
-- and uses the HTTP helpers.
local netdev = require('net/helpers/netdev')
local server = netdev.Start()
local base = 'http://127.0.0.1:' .. server.http

local log = {}
package.preload['Net/Network'] = function()
  local M = {}
  function M:OnConnect() log[#log + 1] = 'connect' end
  function M:OnDisconnect() log[#log + 1] = 'disconnect' end
  function M:OnSocket(packetId, name, reqId, address, length)
    local copy = ByteBuffer(length + 1, false)
    copy:Write(address, length)
    log[#log + 1] = string.format('%d %s %d %s', packetId, name, reqId, copy:Read(length))
  end
  return M
end

local function has(entry)
  for _, e in ipairs(log) do if e == entry then return true end end
  return false
end

local nm = SceneObject('Network'):AddComponent(NetworkManager)
assert(NetworkManager.Instance == nm)
local ups = {}
nm:add_ConnectEvent(function(up) ups[#ups + 1] = up end)
nm:ConnectServer('127.0.0.1', server.game)

local replies = {}
local steps = {
  function() return has('connect') and has('1 Welcome 0 hello') end,
  function()
    nm:SendMessage('ping', 'Ping', 5)
    nm:SendMessageEx('\0\1\2\3', 4, 66051, 6)
    nm:PostJson(base .. '/echo', '{"a":1}', function(e, t, c) replies.json = e .. '|' .. t .. '|' .. c end, 5)
    nm:PostJsonWithStateCode(base .. '/missing', '', function(e, t, c) replies.state = e .. '|' .. c end, 4)
    nm:Get(base .. '/hello', function(e, t) replies.get = e .. '|' .. t end, 5)
    return true
  end,
  function()
    return has('2 Ping 5 ping') and has('2 #66051 6 \0\1\2\3') and replies.json and replies.state and replies.get
  end,
  function()
    assert(replies.json == '|{"a":1}|200', replies.json)
    assert(replies.state == 'HTTP/1.1 404 Not Found|404', replies.state)
    assert(replies.get == '|hello', replies.get)
    assert(nm:IsConnected())
    nm:SendMessage('', 'Quit', 0)  -- the server stops and drops the connection
    return true
  end,
  function() return has('disconnect') end,
}

local step, frames = 1, 0
function OnUpdate()
  frames = frames + 1
  if steps[step]() then step = step + 1 end
  if step > #steps then
    assert(ups[1] == true and ups[2] == false, 'ConnectEvent after each connection event')
    server.process:close()
    Application.Quit(0)
  elseif frames > 1800 then
    error('timed out in step ' .. step .. ': ' .. table.concat(log, ', '))
  else
    netdev.Pause(0.002)
  end
end
