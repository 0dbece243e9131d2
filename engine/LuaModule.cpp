#include "engine/LuaModule.h"

#include <atomic>

#include "engine/Log.h"
#include "engine/Util.h"
#include "lualib/NativeLibraries.h"
#include "platform/base/EngineLog.h"
#include "platform/base/ScriptErrors.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Services.h"

namespace shell {
namespace {

LuaModule::LuaFileProvider& FileProvider() {
  static LuaModule::LuaFileProvider provider;
  return provider;
}

LuaModule::ScriptExistsProvider& ExistsProvider() {
  static LuaModule::ScriptExistsProvider provider;
  return provider;
}

LuaModule::ScriptNameProvider& NameProvider() {
  static LuaModule::ScriptNameProvider provider;
  return provider;
}

float EngineTime() {
  Engine* e = Engine::Current();
  return e ? static_cast<float>(e->time()) : 0.0f;
}

// A result list as a value: an array table of the results.
lua::LuaValue ListOf(lua::LuaEnv& env, const std::vector<lua::LuaValue>& results) {
  lua::LuaTable t = env.NewTable();
  for (size_t i = 0; i < results.size(); ++i) t.Set(static_cast<int64_t>(i + 1), results[i]);
  return t;
}

}  // namespace

LuaModule& LuaModule::Instance() {
  static LuaModule* instance = new LuaModule();  // lives to the end of the process
  return *instance;
}

int LuaModule::CurrentThreadId() {
  static std::atomic<int> next{0};
  thread_local int id = ++next;
  return id;
}

void LuaModule::InitEnv() {
  if (_luaEnv) return;
  mainThreadId = CurrentThreadId();
  _luaEnv = std::make_unique<lua::LuaEnv>();
  _lastGCTime = 0;
  _luaEnv->SetMaxCheckPerTick(30);
  _luaEnv->AddLoader(&LuaModule::CustomLoader);
  for (const NativeLibrary& lib : NativeLibraries()) _luaEnv->AddNativeLibrary(lib.name, lib.open);
  for (const NativeLibrary& lib : NativeSubmodules()) _luaEnv->AddNativeLibrary(lib.name, lib.open);
  Util::SetGcHook([] { Instance().FullGc(); });
  // Ends with the session, before the services that were up when it came (a recreated
  // environment keeps the place of the first).
  Services::Register("lua environment", [] { Instance().Shutdown(); });
}

void LuaModule::ReCreate() {
  LuaModule& self = Instance();
  if (self._luaEnv) {
    self._mainUpdate.Reset();
    self._mainUpdateGeneration = 0;
    std::vector<std::string> held = self._luaEnv->HeldFunctions();
    self._luaEnv->Dispose(/*force=*/true);  // throws, changing nothing, while Lua code runs
    self._luaEnv.reset();
    if (!held.empty()) {
      std::string text = "ReCreate releases " + std::to_string(held.size()) + " Lua functions still referenced from native code";
      for (const std::string& f : held) text += "\n  " + f;
      Log::Warning(text);
    }
  }
  self.InitEnv();
}

void LuaModule::DisposeEnv() {
  if (!_luaEnv) return;
  // The host's own cached "OnUpdate" does not count as held by native code.
  _mainUpdate.Reset();
  _mainUpdateGeneration = 0;
  try {
    _luaEnv->Dispose();
    _luaEnv.reset();
  } catch (const std::exception&) {
    DoString("require('" + std::string(lua::LuaEnv::kHelperModule) + "').PrintHeldFunctions()");
  }
}

void LuaModule::Shutdown() {
  _mainUpdate.Reset();
  _mainUpdateGeneration = 0;
  if (_luaEnv) _luaEnv->Dispose(/*force=*/true);
  _luaEnv.reset();
}

void LuaModule::SetMaxCheckPerTick(int count) {
  if (_luaEnv) _luaEnv->SetMaxCheckPerTick(count);
}

void LuaModule::FullGc() {
  if (!_luaEnv) return;
  _luaEnv->FullGc();
  const int perTick = _luaEnv->MaxCheckPerTick();
  _luaEnv->SetMaxCheckPerTick(static_cast<int>(_luaEnv->PendingReleaseCount()) + 1);
  _luaEnv->Tick();
  _luaEnv->SetMaxCheckPerTick(perTick);
}

bool LuaModule::IsMainThread() const { return CurrentThreadId() == mainThreadId; }

void LuaModule::DoString(std::string_view luaScript) {
  if (luaScript.empty()) return;
  if (!_luaEnv) {
    Log::Error("Lua env is null!");
    return;
  }
  try {
    _luaEnv->DoString(luaScript, "chunk");
  } catch (const lua::Error& e) {
    EngineLog::Write(LogType::Error, e.what());
    ScriptErrors::Report(e.what());
  }
}

void LuaModule::DoFile(std::string_view fileName) {
  if (fileName.empty()) return;
  if (!_luaEnv) {
    Log::Error("Lua env is null!");
    return;
  }
  _luaEnv->DoString("return require " + std::string(fileName), "chunk");
}

lua::LuaValue LuaModule::CallScript(std::string_view path) {
  if (!_luaEnv) {
    Log::Debug("_luaEnv is null");
    return {};
  }
  // The name is passed as an argument, never spliced into the code.
  static const std::string_view kChunk = "return require(...)";
  lua::LuaFunction chunk =
      _luaEnv->Load(std::span(reinterpret_cast<const uint8_t*>(kChunk.data()), kChunk.size()), "chunk");
  std::vector<lua::LuaValue> results = chunk.CallMulti(std::string(path));
  if (results.size() == 2) Log::Debug("pathname =" + std::string(path));
  if (results.size() == 1 || results.size() == 2) return results.front();
  return ListOf(*_luaEnv, results);
}

lua::LuaTable LuaModule::CreateByNew(std::string_view luaPath, const lua::LuaValue& target) {
  if (!_luaEnv) {
    Log::Debug("_luaEnv is null");
    return {};
  }
  lua::LuaValue module = CallScript(luaPath);
  if (module.Type() != LUA_TTABLE) throw lua::Error("module '" + std::string(luaPath) + "' does not return a table");
  lua::LuaValue ctor = module.As<lua::LuaTable>().Get<lua::LuaValue>("New");
  if (ctor.Type() != LUA_TFUNCTION) throw lua::Error("module '" + std::string(luaPath) + "' has no function New");
  std::vector<lua::LuaValue> results = ctor.As<lua::LuaFunction>().CallMulti(target);
  if (results.empty() || results.front().Type() != LUA_TTABLE) return {};
  return results.front().As<lua::LuaTable>();
}

lua::LuaTable LuaModule::CreateByNew(std::string_view luaPath, Object* target) {
  if (!_luaEnv) {
    Log::Debug("_luaEnv is null");
    return {};
  }
  lua_State* L = _luaEnv->State();
  lua::PushArg(L, target);
  lua::LuaValue value = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return CreateByNew(luaPath, value);
}

bool LuaModule::ExecuteScript(std::string_view path, std::span<const uint8_t> scriptCode, lua::LuaValue& ret) {
  if (!_luaEnv) throw lua::Error("Lua env is null!");
  std::vector<lua::LuaValue> results = _luaEnv->DoBuffer(scriptCode, path);
  if (results.size() == 1) ret = results.front();
  else if (results.empty()) ret = {};
  else ret = ListOf(*_luaEnv, results);
  return true;
}

lua::LuaValue LuaModule::ExecuteScript(std::string_view path, std::span<const uint8_t> scriptCode) {
  lua::LuaValue ret;
  ExecuteScript(path, scriptCode, ret);
  return ret;
}

bool LuaModule::HasScript(std::string_view scriptRelativePath) const {
  return ExistsProvider() && ExistsProvider()(std::string(scriptRelativePath));
}

lua::LuaTable LuaModule::GetLuaTable(std::string_view tablePath) {
  if (!_luaEnv) return {};
  lua::LuaTable global = _luaEnv->Global();
  if (tablePath.empty()) return global;
  lua::LuaValue v = global.Get<lua::LuaValue>(tablePath);
  if (v.Type() != LUA_TTABLE) return {};
  return v.As<lua::LuaTable>();
}

void LuaModule::MissingTable(std::string_view tablePath, bool withArgs) {
  Log::Error((withArgs ? "luaTable not exist  ," : "luaTable not exist ,") + std::string(tablePath));
}

void LuaModule::OnUpdate() {
  if (!_luaEnv) return;
  float now = EngineTime();
  if (now - _lastGCTime > INTERVAL_GC_TIME) {
    _luaEnv->Tick();
    _lastGCTime = now;
  }
  // Fetched once per environment: a handle of a disposed environment is never called.
  if (_mainUpdateGeneration != _luaEnv->Generation()) {
    _mainUpdateGeneration = _luaEnv->Generation();
    lua::LuaValue f = _luaEnv->Global().Get<lua::LuaValue>("OnUpdate");
    _mainUpdate = f.Type() == LUA_TFUNCTION ? f.As<lua::LuaFunction>() : lua::LuaFunction();
  }
  if (_mainUpdate.Valid()) _mainUpdate.Call();
}

std::optional<std::vector<uint8_t>> LuaModule::CustomLoader(std::string& filepath) {
  if (!FileProvider()) return std::nullopt;
  std::vector<uint8_t> bytes = FileProvider()(filepath);
  if (bytes.empty()) return std::nullopt;
  if (NameProvider())
    if (std::string file = NameProvider()(filepath); !file.empty()) filepath = std::move(file);
  return bytes;
}

void LuaModule::SetLuaFileProvider(LuaFileProvider provider) { FileProvider() = std::move(provider); }
void LuaModule::SetScriptExistsProvider(ScriptExistsProvider provider) { ExistsProvider() = std::move(provider); }
void LuaModule::SetScriptNameProvider(ScriptNameProvider provider) { NameProvider() = std::move(provider); }

}  // namespace shell
