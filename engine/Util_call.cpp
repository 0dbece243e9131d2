// Util operations that call into the scripts or ask the device-id sources.
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "platform/lua/LuaEnv.h"

namespace shell {
namespace {

// Installed from other files' static initialisers: built on first use.
struct Sources {
  std::mutex mutex;
  Util::DeviceIdSources sources;
};
Sources& State() {
  static Sources* state = new Sources();
  return *state;
}

std::function<std::string()> Source(std::function<std::string()> Util::DeviceIdSources::*which) {
  std::lock_guard lock(State().mutex);
  return State().sources.*which;
}

// One advertising-id lookup at a time; a new request waits for the previous one.
struct AdIdLookup {
  std::mutex mutex;
  std::thread worker;
  ~AdIdLookup() { Join(); }
  void Join() {
    std::lock_guard lock(mutex);
    if (worker.joinable()) worker.join();
  }
};
AdIdLookup& Lookup() {
  static AdIdLookup lookup;
  return lookup;
}

// table[a][b]... for "a.b"; nil when a step is not a table.
lua::LuaValue AtPath(const lua::LuaTable& table, std::string_view path) {
  lua::LuaValue current = table;
  while (true) {
    if (current.Type() != LUA_TTABLE) return {};
    const size_t dot = path.find('.');
    current = current.As<lua::LuaTable>().Get<lua::LuaValue>(std::string(path.substr(0, dot)));
    if (dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<std::vector<lua::LuaValue>> Util::CallScriptMethod(std::string_view luaPath, std::string_view func,
                                                                 const std::vector<lua::LuaValue>& args) {
  lua::LuaValue module = LuaModule::Instance().Import(luaPath);
  if (module.Type() != LUA_TTABLE) {
    Log::Error("{0} Script Must Return Lua Table with functions!", std::string(luaPath));
    throw AssertError();
  }
  return CallMethod(module.As<lua::LuaTable>(), func, args);
}

std::optional<std::vector<lua::LuaValue>> Util::CallMethod(const lua::LuaTable& table, std::string_view func,
                                                           const std::vector<lua::LuaValue>& args) {
  lua::LuaValue f = AtPath(table, func);
  if (f.Type() != LUA_TFUNCTION) return std::nullopt;
  return f.As<lua::LuaFunction>().CallMulti(lua::Spread<lua::LuaValue>{args});
}

void Util::SetDeviceIdSources(DeviceIdSources sources) {
  std::lock_guard lock(State().mutex);
  State().sources = std::move(sources);
}

std::string Util::GetUdid() {
  auto udid = Source(&DeviceIdSources::udid);
  return udid ? udid() : "";
}

std::string Util::GetDeviceId() {
  auto source = Source(&DeviceIdSources::deviceId);
  std::string id = source ? source() : "";
  Log::Warning("获取设备ID为 " + id);
  return id;
}

void Util::GetDeviceAdId() {
  AdIdLookup& lookup = Lookup();
  lookup.Join();
  auto source = Source(&DeviceIdSources::adId);
  std::lock_guard lock(lookup.mutex);
  lookup.worker = std::thread([source] {
    std::string id;
    try {
      if (source) id = source();
    } catch (const std::exception& e) {
      Log::Error(std::string("advertising id lookup failed: ") + e.what());
    }
    XLuaEvent::Raise("SetAdVertisingID", std::move(id));
  });
}

void Util::WaitDeviceAdId() { Lookup().Join(); }

}  // namespace shell
