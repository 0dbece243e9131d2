-- The launcher's entry component from a script: Main.Instance read and written (a handle
-- that reads nil once the component is gone), and isRestart holding the script components'
-- per-frame calls while it is set.
assert(Main.Instance == nil, "no launcher yet")

local calls = { Update = 0, LateUpdate = 0, FixedUpdate = 0 }
package.preload['Test/Counter'] = function()
  local C = {}
  C.__index = C
  function C.New() return setmetatable({}, C) end
  for name in pairs(calls) do C[name] = function() calls[name] = calls[name] + 1 end end
  return C
end
LuaBehaviour.AddLuaComponent(SceneObject("counter"), "Test/Counter")

local host = SceneObject("Main")
local main = host:AddComponent(Main)
local seen
local frames = 0
function OnUpdate()
  frames = frames + 1
  if frames == 2 then
    assert(Main.Instance == main, "set when the component starts")
    Main.Instance = nil
    assert(Main.Instance == nil, "scripts may clear it")
    Main.Instance = main
    assert(Main.Instance == main, "and set it")
    main.isRestart = true
    seen = { calls.Update, calls.LateUpdate, calls.FixedUpdate }
  elseif frames == 6 then
    assert(calls.Update == seen[1] and calls.LateUpdate == seen[2] and calls.FixedUpdate == seen[3],
           "no per-frame calls while the launcher restarts")
    main.isRestart = false
  elseif frames == 9 then
    assert(calls.Update > seen[1] and calls.LateUpdate > seen[2], "the calls come back after the restart")
    SceneObject.DestroyImmediate(host)
    assert(Main.Instance == nil, "the handle reads nil once the component is gone")
    Application.Quit(0)
  end
end
