-- Network module of the sample game: the network manager's connection events and messages
-- (called as methods of this table).
local Network = { connected = false }

function Network:OnConnect()
  self.connected = true
  require("Game/SampleGame").OnConnected()
end

function Network:OnDisconnect()
  self.connected = false
  Log.Info("sample: disconnected")
end

function Network:OnSocket(packetId, name, reqId, address, length)
  require("Game/SampleGame").OnMessage(name, reqId, address, length)
end

return Network
