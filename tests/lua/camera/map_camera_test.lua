-- shell-options: --virtual-time --touch-replay tests/lua/camera/fixtures/map_drag.replay
-- The world-map camera set up and driven the way a game script does it.
local CC = Game.GameCamera.CameraController
assert(EasyTouchListener.Instance:GetEasyTouch() == GestureRecognizer.Current)

local cam = SceneObject("cam"):AddComponent(Camera)
cam.orthographic = true
cam.orthographicSize = 5
local v = SceneObject("v"):AddComponent(VirtualCamera)
v.OrthographicSize = 5
local area = SceneObject("area"):AddComponent(BoxCollider2D)
area.size = {x = 100, y = 50}
local map = SceneObject("map")
map.transform.position = {x = 0, y = 0, z = -10}
local c = map:AddComponent(CC)
c.mCamera = cam
c.vCamera = v
c.mCameraCollider = area
assert(c.Transform == map.transform and c.mCameraCollider == area)

local targets, starts, ends = {}, {}, {}
c:add_OnDragStartEvent(function(p) starts[#starts + 1] = p end)
c:add_OnDragingEvent(function(p)
  -- the drag steps every frame; frames without finger movement repeat the target
  if targets[#targets] ~= p.x then targets[#targets + 1] = p.x end
end)
c:add_OnDragEndEvent(function(p) ends[#ends + 1] = p end)

-- Scripts may feed gestures themselves.
c.ZoomSpeed = 0.02
c.MaxZoomSize = 8
local g = Gesture()
g.deltaPinch = -100
c:OnETPinch(g)
assert(math.abs(v.OrthographicSize - 6) < 1e-4, v.OrthographicSize)
g.deltaPinch = -1000
c:OnETPinch(g)
assert(v.OrthographicSize == 8 and c.IsPinching)
c:OnETPinchEnd(g)
assert(not c.IsPinching)
local hit, hitPos = c:RayCastGround({x = 1, y = 2})
assert(hit == false and hitPos.x == 1 and hitPos.y == 2 and hitPos.z == 0)
c:InitCameraSize()

local lastX, restFrames = nil, 0
function OnUpdate()
  local x = map.transform.position.x
  if #ends == 1 then
    if x == lastX then restFrames = restFrames + 1 else restFrames = 0 end
  end
  lastX = x
  if restFrames < 10 then
    assert(Time.frameCount < 400, "the view never came to rest")
    return
  end
  assert(#starts == 1 and starts[1].x == 0, "one drag from the start position")
  assert(#ends == 1 and ends[1].x == 1000 and ends[1].y == 360, "drag end at the finger")
  -- 100 px steps move the target 1 unit left each; the last 30 px 0.3 more.
  local want = {0, -1, -2, -3, -3.3}
  for i, w in ipairs(want) do assert(math.abs(targets[i] - w) < 1e-4, i .. ": " .. tostring(targets[i])) end
  assert(x < -3.3 and x > -40, "coasted on to the left: " .. x)
  assert(c.DragCameraMoveVector and #c.DragCameraMoveVector == 0 and not c.IsDragging)
  Application.Quit(0)
end
