-- Script components and pooled objects from a script, on the packed sample's templates.
KResourceModule.Instance()  -- resolved by the launcher before the game starts
assert(KSGame.Instance == nil, "no game root in this run")

package.preload['Game/Tagged'] = function()
  local T = {}
  T.__index = T
  function T.New(component) return setmetatable({ component = component, updates = 0 }, T) end
  function T:Awake(c) self.awake = (c == self.component) end
  function T:Update() self.updates = self.updates + 1 end
  return T
end

-- LuaBehaviour: Create by template, the records as script tables, settable fields.
local hero = LuaBehaviour.Create("Prefabs/Hero.prefab", "Game/Tagged")
assert(hero and hero.name == "Hero", "instance of the template")
local b = LuaBehaviour.GetBehaviour("Prefabs/Hero.prefab")
assert(b and b.LuaPath == "Game/Tagged" and b.luaTable.awake == true, "bound and awoken")
assert(LuaBehaviour.BehaviourList[hero] == b, "the list is keyed by scene object")
assert(LuaBehaviour.Behaviours["Prefabs/Hero.prefab"] == b)
local ok, err = pcall(LuaBehaviour.Create, "Prefabs/Hero.prefab", "Game/Tagged")
assert(not ok and err:find("Prefabs/Hero.prefab", 1, true), err)
local other = SceneObject("other")
assert(LuaBehaviour.AddLuaComponent(other, "Game/Tagged") == LuaBehaviour.AddLuaComponent(other, "Game/Tagged"))
LuaBehaviour.Behaviours = { renamed = b }
assert(LuaBehaviour.GetBehaviour("renamed") == b and LuaBehaviour.GetBehaviour("Prefabs/Hero.prefab") == nil)
-- Both maps are live views: writes through them reach the native side.
local views = LuaBehaviour.Behaviours
views.extra = b
assert(LuaBehaviour.GetBehaviour("extra") == b, "a name written through the view")
views.renamed = nil
assert(LuaBehaviour.GetBehaviour("renamed") == nil and LuaBehaviour.Behaviours.renamed == nil)
local names = {}
for name, component in pairs(LuaBehaviour.Behaviours) do names[#names + 1] = name .. "=" .. component.LuaPath end
assert(table.concat(names, ",") == "extra=Game/Tagged", table.concat(names, ","))
assert(not pcall(function() views[1] = b end), "template names only")
assert(not pcall(function() views.x = "not a component" end), "components only")
LuaBehaviour.Behaviours = views  -- a view is a whole map too
assert(LuaBehaviour.GetBehaviour("extra") == b)
local list = LuaBehaviour.BehaviourList
assert(list[other] == LuaBehaviour.AddLuaComponent(other, "Game/Tagged"))
list[other] = nil
assert(LuaBehaviour.BehaviourList[other] == nil and LuaBehaviour.BehaviourList[hero] == b)
list[other] = b
assert(LuaBehaviour.BehaviourList[other] == b, "an entry written through the view")
LuaBehaviour.BehaviourList = {}
assert(next(LuaBehaviour.BehaviourList) == nil and LuaBehaviour.BehaviourList[hero] == nil)
for _ in pairs(LuaBehaviour.BehaviourList) do error("emptied") end
LuaBehaviour.currentTimer = 5
assert(LuaBehaviour.currentTimer == 5)

-- ObjectManager by ids, components by class name.
local om = ObjectManager.Instance
om:Init()
local id = om:CreateOrGetObj("Prefabs/Hero.prefab")
assert(id ~= 0 and om:GetObjById(id).name == "Hero")
assert(om:GetComponent(id, "Transform") == om:GetObjById(id).transform, "by class name")
assert(om:GetChildComponent(id, "Body", "ComponentData").type == "Renderer", "on a child by path")
assert(om:GetChildComponent(id, "Nothing", "ComponentData") == nil)
ok, err = pcall(om.GetComponent, om, id, "Util")
assert(not ok and err:find("is not a component class", 1, true), err)
-- The record as the manager holds it: reads and writes go to it.
local data = om:GetObjData(id)
assert(data.Uuid == id and data.TemplatePath == "Prefabs/Hero.prefab" and data.isUsed and data.m_obj == om:GetObjById(id))
assert(om:GetObjData(987654321) == nil)
om:RecycleObj(id, 0, false)
assert(not data.isUsed and not om:GetObjById(id).activeSelf, "the view follows the record")
data.RemoveAtParent = true
assert(om:GetObjData(id).RemoveAtParent, "a write reaches the record")
assert(om:CreateOrGetObj("Prefabs/Hero.prefab") == id and data.isUsed, "reused")
assert(om:GetObjById(987654321) == nil)
om:DestroyAll()
local ok2, err2 = pcall(function() return data.isUsed end)
assert(not ok2 and err2:find("no longer managed"), err2)

local frames = 0
function OnUpdate()
  frames = frames + 1
  if frames == 3 then
    assert(b.luaTable.updates >= 1, "the engine drives the component")
    LuaBehaviour.DisposeLuaTable()
    Application.Quit(0)
  end
end
