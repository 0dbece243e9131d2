-- Entry module of the sample game.
local Util = require "Game/Util"

local Init = {}
Init.title = Util.Title("sample")

function Init.Start()
  return Util.Add(2, 3)
end

return Init
