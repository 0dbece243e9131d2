-- Network module of the sample game.
local Network = { connected = false }

function Network.OnSocket(id, name)
  return id, name
end

return Network
