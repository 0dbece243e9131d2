#include "launcher/LoadingTip.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/BoundedJson.h"
#include "platform/ui/BuiltinResources.h"

namespace shell {

const std::map<std::string, std::string>& LoadingTip::languages() {
  static const std::map<std::string, std::string> table = {
      {"Chinese", "cn"}, {"ChineseSimplified", "cn"}, {"English", "en"}, {"ChineseTraditional", "tw"},
      {"French", "fr"},  {"German", "gr"},            {"Russian", "ru"}, {"Portuguese", "pt"},
      {"Japanese", "jp"}, {"Arabic", "ar"},           {"Unknown", "en"}};
  return table;
}

size_t LoadingTip::Load(const std::string& text) {
  tips.clear();
  nlohmann::json doc = BoundedJson::ParseOrDiscarded(text);
  if (!doc.is_array()) {
    Log::Error("LoadingTip: the tip table is not a JSON array");
    return 0;
  }
  for (auto& entry : doc) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) continue;
    std::map<std::string, std::string> texts;
    for (auto& [k, v] : entry.items())
      if (k != "id" && v.is_string()) texts[k] = v.get<std::string>();
    tips[id->get<std::string>()] = std::move(texts);  // a later entry replaces an earlier one
  }
  return tips.size();
}

std::string LoadingTip::LanguageCode() {
  std::string cached = Util::GetPlayerData("LANGUAGE_CACHE");
  std::string code;
  for (auto& [_, c] : languages())
    if (!cached.empty() && c == cached) code = cached;
  if (code.empty()) {
    auto it = languages().find(Util::GetLocalLanguage());
    if (it != languages().end()) code = it->second;
  }
  Log::Debug("LoadingTip.language=" + code);
  return code.empty() ? "en" : code;
}

std::string LoadingTip::GetTip(const std::string& id) {
  if (id.empty()) return "";
  if (!loaded) {
    loaded = true;
    std::string text = BuiltinResources::LoadText("I18nLoadingConfig.json").value_or(
        BuiltinResources::LoadText("I18nLoadingConfig").value_or(""));
    Log::Debug("Content={0}", int64_t(text.size()));
    if (text.empty()) Log::Error("LoadingTip: the tip table I18nLoadingConfig is not among the built-in resources");
    else Load(text);
  }
  auto entry = tips.find(id);
  if (entry == tips.end()) return id;
  std::string code = LanguageCode();
  auto t = entry->second.find(code);
  return t == entry->second.end() ? id : t->second;
}

}  // namespace shell
