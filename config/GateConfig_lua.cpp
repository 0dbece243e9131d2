#include "config/GateConfig.h"
#include "platform/base/BoundedJson.h"
#include "platform/lua/Lua.h"

#include <stdexcept>

namespace shell {
namespace {

// Pushes `j` as Lua values; throws when the tree is deeper than the parser accepts or the
// Lua stack cannot grow.
void PushJson(lua_State* L, const nlohmann::json& j, int depth = 0) {
  if (depth > BoundedJson::kMaxDepth) throw std::runtime_error("JSON nested too deep for a table");
  if (!lua_checkstack(L, 3)) throw std::runtime_error("Lua stack overflow converting JSON");
  switch (j.type()) {
    case nlohmann::json::value_t::object:
      lua_createtable(L, 0, static_cast<int>(j.size()));
      for (auto it = j.begin(); it != j.end(); ++it) {
        lua_pushlstring(L, it.key().data(), it.key().size());
        PushJson(L, it.value(), depth + 1);
        lua_rawset(L, -3);
      }
      break;
    case nlohmann::json::value_t::array: {
      lua_createtable(L, static_cast<int>(j.size()), 0);
      lua_Integer i = 1;
      for (const auto& e : j) {
        PushJson(L, e, depth + 1);
        lua_rawseti(L, -2, i++);
      }
      break;
    }
    case nlohmann::json::value_t::string: {
      const auto& s = j.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case nlohmann::json::value_t::boolean:
      lua_pushboolean(L, j.get<bool>());
      break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      lua_pushinteger(L, j.get<lua_Integer>());
      break;
    case nlohmann::json::value_t::number_float:
      lua_pushnumber(L, j.get<double>());
      break;
    default:
      lua_pushnil(L);
  }
}

// The JSON tree as a Lua table (nil for a null node).
lua::LuaValue AsLuaValue(lua_State* L, const nlohmann::json& j) {
  const int top = lua_gettop(L);
  try {
    PushJson(L, j);
  } catch (...) {
    lua_settop(L, top);
    throw;
  }
  lua::LuaValue v = lua::LuaValue::FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

}  // namespace

LUMORA_LUA_BINDING(GateConfig) {
  lua::Class<GateConfig>("GateConfig", "Gate and content-server addresses of the current stage")
      .StaticField("Stage", &GateConfig::Stage)
      .StaticField("useBackup", &GateConfig::useBackup)
      .StaticField("backupGateIdx", &GateConfig::backupGateIdx)
      .StaticField("backupCDNIdx", &GateConfig::backupCDNIdx)
      .StaticField("backupGate", &GateConfig::backupGate)
      .StaticProperty("BuildStage", [] { return GateConfig::BuildStage(); },
                      [](std::string stage) { GateConfig::SetBuildStage(std::move(stage)); })
      .Static("GetStage", &GateConfig::GetStage)
      .Static("LoadFromJson", [](lua_State* L) { return AsLuaValue(L, GateConfig::LoadFromJson()); },
              "The parsed config.json as a table")
      .Static("Config", [](lua_State* L) { return AsLuaValue(L, GateConfig::Config()); }, "The current stage's section")
      .Static("RawGet", &GateConfig::RawGet, "(key)")
      .Static("GetValue", &GateConfig::GetValue, "(key)")
      .Static("GateUrl", &GateConfig::GateUrl)
      .Static("GateHost", &GateConfig::GateHost)
      .Static("DefaultGateHost", &GateConfig::DefaultGateHost)
      .Static("GetBackupHost", &GateConfig::GetBackupHost)
      .Static("Hosts", &GateConfig::Hosts)
      .Static("UseNextHost", &GateConfig::UseNextHost)
      .Static("UseNextCDN", &GateConfig::UseNextCDN)
      .Static("HotUpdateUrl", &GateConfig::HotUpdateUrl)
      .Static("WhiteHotupdateUrl", &GateConfig::WhiteHotupdateUrl)
      .Static("ExamineGateUrl", &GateConfig::ExamineGateUrl)
      .Static("GameID_Android", &GateConfig::GameID_Android)
      .Static("GameID_iOS", &GateConfig::GameID_iOS)
      .Static("IsProduction", &GateConfig::IsProduction)
      .Static("IsTaiwan", &GateConfig::IsTaiwan)
      .Static("IsHuaWei", &GateConfig::IsHuaWei)
      .Static("IsDev", &GateConfig::IsDev)
      .Static("IsMaster", &GateConfig::IsMaster)
      .Static("IsStaging", &GateConfig::IsStaging)
      .Static("IsUseBackup", &GateConfig::IsUseBackup)
      .Static("GetCountry", &GateConfig::GetCountry)
      .Static("SetCountry", &GateConfig::SetCountry, "(country)")
      .Static("CleanCountryInfo", &GateConfig::CleanCountryInfo)
      .Static("GotoStore", &GateConfig::GotoStore);
}

}  // namespace shell
