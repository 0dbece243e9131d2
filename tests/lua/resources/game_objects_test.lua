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
LuaBehaviour.BehaviourList = {}
assert(next(LuaBehaviour.BehaviourList) == nil)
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
om:RecycleObj(id, 0, false)
assert(not om:GetObjById(id).activeSelf and om:CreateOrGetObj("Prefabs/Hero.prefab") == id, "reused")
assert(om:GetObjById(987654321) == nil)
om:DestroyAll()

local frames = 0
function OnUpdate()
  frames = frames + 1
  if frames == 3 then
    assert(b.luaTable.updates >= 1, "the engine drives the component")
    LuaBehaviour.DisposeLuaTable()
    Application.Quit(0)
  end
end
