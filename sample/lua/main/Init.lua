-- Entry module of the sample game. The game root requires it once it has started the Lua
-- environment; required anywhere else it only defines the module.
local Util = require "Game/Util"

local Init = {}
Init.title = Util.Title("sample")

function Init.Start()
  return Util.Add(2, 3)
end

if KSGame and KSGame.Instance then
  -- The restart soak of bench/ asks for it with a preference; otherwise the game itself.
  if (tonumber(_G.Util.GetPlayerData("sample.soak")) or 0) > 0 then
    require("Game/Soak").Begin()
  else
    require("Game/SampleGame").Begin()
  end
end

return Init
