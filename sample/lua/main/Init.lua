-- Entry module of the sample game. The game root requires it once it has started the Lua
-- environment; required anywhere else it only defines the module.
local Util = require "Game/Util"

local Init = {}
Init.title = Util.Title("sample")

function Init.Start()
  return Util.Add(2, 3)
end

if KSGame and KSGame.Instance then
  local Game = require "Game/SampleGame"
  Game.Begin()
end

return Init
