#include "game/LuaBehaviour.h"

#include <stdexcept>

#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "platform/base/CallOut.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/Input.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {

lua::LuaFunction FunctionOf(const lua::LuaTable& table, const char* name) {
  lua::LuaValue v = table.Get<lua::LuaValue>(name);
  return v.Type() == LUA_TFUNCTION ? v.As<lua::LuaFunction>() : lua::LuaFunction();
}

}  // namespace

LuaBehaviour::LuaBehaviour() {
  // Release deadlines of the bundle manager count in the shared timer.
  ResMgr::SetTimerSource([] { return LuaBehaviour::currentTimer; });
}

SceneObject* LuaBehaviour::Create(std::string_view templateName, std::string_view luaPath) {
  SceneObject* instance = ResMgr::Instance().Instantiate(templateName);
  if (!instance) return nullptr;
  const Ref<SceneObject> made(instance);
  LuaBehaviour* behaviour = AddLuaComponent(instance, luaPath);
  if (!Behaviours.try_emplace(std::string(templateName), behaviour).second)
    throw std::invalid_argument("An item with the same key has already been added. Key: " + std::string(templateName));
  return made.Get();  // null when the module destroyed it while binding
}

LuaBehaviour* LuaBehaviour::AddLuaComponent(SceneObject* attach, std::string_view luaPath) {
  if (!attach) throw std::invalid_argument("AddLuaComponent needs a scene object");
  for (LuaBehaviour* existing : attach->GetComponents<LuaBehaviour>())
    if (existing->LuaPath == luaPath) return existing;
  LuaBehaviour* behaviour = attach->AddComponent<LuaBehaviour>();  // its own Awake sees no module yet
  behaviour->LuaPath = std::string(luaPath);
  BehaviourList.insert_or_assign(attach->Handle(), Ref<LuaBehaviour>(behaviour));
  const Ref<LuaBehaviour> added(behaviour);
  behaviour->Bind();
  return added.Get();  // null when the module's New or Awake destroyed it
}

LuaBehaviour* LuaBehaviour::GetBehaviour(std::string_view templateName) {
  auto it = Behaviours.find(templateName);
  return it == Behaviours.end() ? nullptr : it->second.Get();
}

void LuaBehaviour::DisposeLuaTable() {
  auto list = std::move(BehaviourList);
  BehaviourList.clear();
  for (auto& [object, ref] : list) {
    LuaBehaviour* behaviour = ref.Get();
    if (!behaviour) continue;
    behaviour->Release();  // the environment is about to go: no Lua call from here on
    SceneObject::DestroyImmediate(behaviour);
  }
}

void LuaBehaviour::Bind() {
  if (LuaPath.empty()) return;
  _cacheTable = LuaModule::Instance().CreateByNew(LuaPath, this);
  if (!_cacheTable.Valid()) return;
  luaAwake = FunctionOf(_cacheTable, "Awake");
  luaStart = FunctionOf(_cacheTable, "Start");
  luaUpdate = FunctionOf(_cacheTable, "Update");
  luaLateUpdate = FunctionOf(_cacheTable, "LateUpdate");
  luaFixedUpdate = FunctionOf(_cacheTable, "FixedUpdate");
  luaOnDestroy = FunctionOf(_cacheTable, "OnDestroy");
  luaChangeFocused = FunctionOf(_cacheTable, "OnApplicationFocus");
  luaChangePaused = FunctionOf(_cacheTable, "OnApplicationPause");
  luaKeyEscape = FunctionOf(_cacheTable, "KeyEscape");
  // Errors of Awake reach the caller (AddLuaComponent); the function and table stay held for
  // the call whatever the script does to this component.
  if (luaAwake.Valid()) {
    const lua::LuaFunction awake = luaAwake;
    const lua::LuaTable table = _cacheTable;
    awake.Call(table, this);
  }
}

void LuaBehaviour::Release() {
  _cacheTable.Reset();
  for (lua::LuaFunction* f : {&luaAwake, &luaStart, &luaUpdate, &luaLateUpdate, &luaFixedUpdate, &luaOnDestroy,
                              &luaChangeFocused, &luaChangePaused, &luaKeyEscape})
    f->Reset();
}

template <class... A>
bool LuaBehaviour::Forward(const lua::LuaFunction& fn, const char* what, const A&... args) {
  const Ref<LuaBehaviour> self(this);
  if (!fn.Valid()) return true;
  // The script may dispose every table or destroy this component: the call holds its own
  // function and table, and nothing of this component is touched once it is gone.
  return CallOut(
      self, [&] { return std::string("LuaBehaviour ") + what + " of '" + LuaPath + "'"; },
      [](const lua::LuaFunction& f, const lua::LuaTable& table, const A&... a) { f.Call(table, a...); },
      lua::LuaFunction(fn), lua::LuaTable(_cacheTable), args...);
}

void LuaBehaviour::Awake() { Bind(); }

void LuaBehaviour::Start() {
  if (TaskHosts::IsRestarting() || !_cacheTable.Valid()) return;
  if (!Forward(luaStart, "Start")) return;
  lastGcTimer = 0;
}

void LuaBehaviour::Update() {
  if (TaskHosts::IsRestarting() || !_cacheTable.Valid()) return;
  if (!Forward(luaUpdate, "Update")) return;
  const bool focused = Application::isFocused();
  if (focused != isFocused) {
    EngineLog::Write(LogType::Log, focused ? "LuaBehaviour: back to the foreground" : "LuaBehaviour: to the background");
    isFocused = focused;
    if (!Forward(luaChangeFocused, "OnApplicationFocus", focused)) return;
  }
  if (Input::GetKeyDown(KeyCode::Escape)) (void)Forward(luaKeyEscape, "KeyEscape");
}

void LuaBehaviour::LateUpdate() {
  if (TaskHosts::IsRestarting() || !_cacheTable.Valid()) return;
  if (!Forward(luaLateUpdate, "LateUpdate")) return;
  currentTimer += Time::deltaTime();
  if (currentTimer - lastGcTimer > static_cast<float>(intervalTimer)) {
    lastGcTimer = currentTimer;
    ResMgr::Instance().RealeaseBundleHandle(currentTimer);
  }
}

void LuaBehaviour::FixedUpdate() {
  if (TaskHosts::IsRestarting() || !_cacheTable.Valid()) return;
  (void)Forward(luaFixedUpdate, "FixedUpdate");
}

void LuaBehaviour::OnApplicationFocus(bool focus) {
  if (TaskHosts::IsRestarting()) return;
  (void)Forward(luaChangeFocused, "OnApplicationFocus", focus);
}

void LuaBehaviour::OnApplicationPause(bool pause) {
  if (TaskHosts::IsRestarting()) return;
  (void)Forward(luaChangePaused, "OnApplicationPause", pause);
}

void LuaBehaviour::OnDestroy() {
  Log::Info("LuaBehaviour OnDestroy: {0}", LuaPath);
  if (Forward(luaOnDestroy, "OnDestroy", this)) Release();
}

}  // namespace shell
