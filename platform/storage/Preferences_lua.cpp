#include "platform/storage/Preferences.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Preferences) {
  using P = Preferences;
  lua::Class<Preferences>("Preferences", "Persistent string, int and float values by key")
      .Static("GetString", [](std::string_view key, std::optional<std::string> d) { return P::GetString(key, d.value_or("")); },
              "(key, defaultValue)")
      .Static("SetString", &P::SetString, "(key, value)")
      .Static("GetInt", [](std::string_view key, std::optional<int> d) { return P::GetInt(key, d.value_or(0)); },
              "(key, defaultValue)")
      .Static("SetInt", &P::SetInt, "(key, value)")
      .Static("GetFloat", [](std::string_view key, std::optional<float> d) { return P::GetFloat(key, d.value_or(0.0f)); },
              "(key, defaultValue)")
      .Static("SetFloat", &P::SetFloat, "(key, value)")
      .Static("HasKey", &P::HasKey, "(key)")
      .Static("DeleteKey", &P::DeleteKey, "(key)")
      .Static("DeleteAll", &P::DeleteAll)
      .Static("Save", &P::Save, "Writes pending changes to disk now");
}

}  // namespace shell
