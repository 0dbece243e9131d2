-- A window script as the game writes them; every step is recorded with all its arguments
-- (OnOpen may come without any, so the steps are plain functions, not methods).
local Bag = {}
Bag.__index = Bag
Bag.created = {}
Bag.steps = {}

function Bag.New(window)
  local self = setmetatable({window = window}, Bag)
  table.insert(Bag.created, self)
  return self
end

local function recorder(name)
  return function(...)
    table.insert(Bag.steps, {name = name, n = select("#", ...), args = {...}})
  end
end

Bag.OnInit = recorder("OnInit")
Bag.OnOpen = recorder("OnOpen")
Bag.OnClose = recorder("OnClose")
Bag.DoOpenAnim = recorder("DoOpenAnim")
Bag.DoCloseAnim = recorder("DoCloseAnim")

return Bag
