-- The sample game's frame loop, a script component: delivers queued bus events, drives the
-- object pool's clock and the game's steps.
local GameLoop = {}
GameLoop.__index = GameLoop

function GameLoop.New(component)
  return setmetatable({ component = component, frames = 0 }, GameLoop)
end

function GameLoop:Awake(component)
  Log.Info("sample: game loop bound to {0}", component.sceneObject.name)
end

function GameLoop:Start()
  require("Game/SampleGame").done("component")
end

function GameLoop:Update()
  self.frames = self.frames + 1
  XLuaEvent.Update()
  ObjectManager.Instance:OnUpdate(Time.deltaTime)
  require("Game/SampleGame").Tick()
end

function GameLoop:OnDestroy()
  Log.Info("sample: game loop ends after {0} frames", self.frames)
end

return GameLoop
