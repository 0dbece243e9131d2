-- shell-options: --virtual-time --touch-replay tests/lua/camera/fixtures/listener.replay
-- The touch listener as a game script uses it, driven by a replay file.
local l = EasyTouchListener.Instance
assert(l == EasyTouchListener.Instance and l.sceneObject.name == "EasyTouchListener")

local log = {}
local function rec(name)
  return function(...)
    local t = {name}
    for _, v in ipairs({...}) do t[#t + 1] = string.format("%g", v) end
    log[#log + 1] = table.concat(t, " ")
  end
end
l:add_OnSimpleTapEvent(rec("tap"))
l:add_OnDragStartEvent(rec("dragstart"))
l:add_OnDragEndEvent(rec("dragend"))
l:add_OnPinchOutEvent(function(d, dt) log[#log + 1] = string.format("pinchout %g", d) end)
l:add_OnTouchStart2FingersEvent(rec("start2"))
local lateFrames = 0
local function onLate(dt)
  assert(dt >= 0 and dt < 0.1, dt)
  lateFrames = lateFrames + 1
end
l:add_OnLateUpdate(onLate)

-- Ray casts return the hit after the result.
local box = SceneObject("box")
box:AddComponent(BoxCollider)
box.transform.position = {x = 0, y = 0, z = 5}
local ray = {origin = {x = 0, y = 0, z = 0}, direction = {x = 0, y = 0, z = 2}}
local ok, hit = l:Raycast(ray)
assert(ok and math.abs(hit.distance - 4.5) < 1e-4 and hit.collider.sceneObject == box, "hit the box")
assert(not l:Raycast(ray, 3, -1), "out of reach")
assert(not pcall(l.SetVCameraOrtSize, l, nil, 3), "a missing camera is an error")
local ok2, err = pcall(l.Raycast, l, "no ray")
assert(not ok2 and tostring(err):find("Ray"), err)

-- Switches from scripts.
l:Set2DPickAbleLayers(-1)
assert(not l:GetEasyTouch().enable2DPick)

function OnUpdate()
  if Time.frameCount < 70 then return end
  local text = table.concat(log, "; ")
  assert(text == "tap 100 200; dragstart 340 300; dragend 0 0; start2; pinchout 40", text)
  assert(lateFrames > 60, lateFrames)
  l:remove_OnLateUpdate(onLate)
  EasyTouchListener.Destroy()
  Application.Quit(0)
end
