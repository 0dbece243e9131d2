#include "config/GateConfig.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaJson.h"

namespace shell {

LUMORA_LUA_BINDING(GateConfig) {
  lua::Class<GateConfig>("GateConfig", "Gate and content-server addresses of the current stage")
      .StaticField("Stage", &GateConfig::Stage)
      .StaticField("useBackup", &GateConfig::useBackup)
      .StaticField("backupGateIdx", &GateConfig::backupGateIdx)
      .StaticField("backupCDNIdx", &GateConfig::backupCDNIdx)
      .StaticField("backupGate", &GateConfig::backupGate)
      .StaticProperty("BuildStage", [] { return GateConfig::BuildStage(); },
                      [](std::string stage) { GateConfig::SetBuildStage(std::move(stage)); })
      .StaticProperty("ins",
                      [](lua_State* L) {
                        const nlohmann::json* tree = GateConfig::ins();
                        return tree ? lua::JsonValue(L, *tree) : lua::LuaValue();
                      },
                      "The parsed config.json (a copy), or nil before LoadFromJson")
      .Static("GetStage", &GateConfig::GetStage)
      .Static("LoadFromJson", [](lua_State* L) { return lua::JsonValue(L, GateConfig::LoadFromJson()); },
              "The parsed config.json as a table")
      .Static("Config", [](lua_State* L) { return lua::JsonValue(L, GateConfig::Config()); }, "The current stage's section")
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
