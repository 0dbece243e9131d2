-- Network module of the sample game: the network manager's connection events and messages
-- (called as methods of this table).
local Network = { connected = false }

-- The restart soak (Game/Soak) counts the echoes of its messages itself.
local function Soak()
  local soak = package.loaded["Game/Soak"]
  return soak and soak.active and soak
end

function Network:OnConnect()
  self.connected = true
  if Soak() then return end
  require("Game/SampleGame").OnConnected()
end

function Network:OnDisconnect()
  self.connected = false
  Log.Info("sample: disconnected")
end

function Network:OnSocket(packetId, name, reqId, address, length)
  if Soak() then return Soak().OnMessage(name) end
  require("Game/SampleGame").OnMessage(name, reqId, address, length)
end

return Network
