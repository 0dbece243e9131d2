-- Engine objects held by scripts across frames, and the per-frame hook.
local hero = SceneObject("hero")
local child = SceneObject("sword")
child.transform:SetParent(hero.transform)
child.transform.localPosition = Vector3(1, 0, 0)
hero.transform.position = Vector3(10, 0, 0)
assert(child.transform.position == Vector3(11, 0, 0), "world position follows the parent")
assert(hero:Find("sword") == child and hero.transform:GetChild(0) == child.transform)

local startFrame = Time.frameCount
local destroyedAt
function OnUpdate()
  local frame = Time.frameCount - startFrame
  if frame == 2 then
    SceneObject.Destroy(hero)
    assert(not SceneObject.IsDestroyed(child), "destroyed at the end of the frame")
  elseif frame == 3 then
    assert(SceneObject.IsDestroyed(hero) and SceneObject.IsDestroyed(child), "children go with their parent")
    local ok, err = pcall(function() return child.name end)
    assert(not ok and err:find("attempt to use a destroyed SceneObject"), err)
    destroyedAt = frame
  elseif frame == 5 then
    assert(destroyedAt == 3)
    Application.Quit(0)
  end
end
