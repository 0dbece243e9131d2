#include "resources/BundleDataConfig.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "platform/base/BoundedJson.h"
#include "resources/BundleNaming.h"

namespace shell {
namespace {

struct ConfigState {
  BundleDataConfig::Reader reader;
  std::optional<std::vector<BundleDataSetting>> packs;
  std::optional<std::map<std::string, std::string, std::less<>>> luaMap;
};
ConfigState& St() {
  static ConfigState s;
  return s;
}

std::string Need(std::string_view asset) {
  auto& r = St().reader;
  std::optional<std::string> text = r ? r(asset) : std::nullopt;
  if (!text) throw std::runtime_error("pack configuration asset \"" + std::string(asset) + "\" not found");
  return *text;
}

BundlePackStrategy StrategyOf(const nlohmann::json& v) {
  static const std::pair<const char*, BundlePackStrategy> kNames[] = {
      {"LastDir", BundlePackStrategy::LastDir},       {"SubDirOrFile", BundlePackStrategy::SubDirOrFile},
      {"SingleFile", BundlePackStrategy::SingleFile}, {"OneBundle", BundlePackStrategy::OneBundle},
      {"ByRegex", BundlePackStrategy::ByRegex},       {"None", BundlePackStrategy::None},
  };
  if (v.is_number_integer()) return static_cast<BundlePackStrategy>(v.get<int32_t>());
  if (v.is_string())
    for (auto& [name, s] : kNames)
      if (v.get<std::string>() == name) return s;
  throw std::runtime_error("bad \"Strategy\" value " + BoundedJson::Excerpt(v));
}

// A whole number of 32 bits (a number with a fraction is cut); numbers beyond are refused
// rather than converted, other values raise the JSON library's type error.
int32_t Int32(const nlohmann::json& rule, const char* key) {
  const nlohmann::json& v = rule[key];
  const bool fits = v.is_number_unsigned()  ? v.get<uint64_t>() <= uint64_t(INT32_MAX)
                    : v.is_number_integer() ? v.get<int64_t>() >= INT32_MIN && v.get<int64_t>() <= INT32_MAX
                    : v.is_number_float()   ? v.get<double>() > INT32_MIN - 1.0 && v.get<double>() < INT32_MAX + 1.0
                                            : true;
  if (!fits)
    throw std::runtime_error("bad pack rule " + BoundedJson::Excerpt(rule) + ": \"" + key +
                             "\" beyond a whole number of 32 bits");
  return v.get<int32_t>();
}

}  // namespace

void BundleDataConfig::SetReader(Reader reader) { St().reader = std::move(reader); }

std::vector<BundleDataSetting> BundleDataConfig::ParsePacks(std::string_view text) {
  nlohmann::json j;
  try {
    j = BoundedJson::Parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("pack rules are not valid JSON: ") + e.what());
  }
  if (!j.is_array()) throw std::runtime_error("pack rules must be a JSON array");
  std::vector<BundleDataSetting> rules;
  for (const auto& o : j) {
    if (!o.is_object()) throw std::runtime_error("pack rule must be a JSON object: " + BoundedJson::Excerpt(o));
    BundleDataSetting s;
    try {
      if (o.contains("Dir")) s.Dir = o["Dir"].get<std::string>();
      if (o.contains("Strategy")) s.Strategy = StrategyOf(o["Strategy"]);
      if (o.contains("MD5")) s.UsedMD5Name = o["MD5"].get<bool>();
      if (o.contains("NameStrip")) s.SingleNameStrip = o["NameStrip"].get<std::string>();
      if (o.contains("Depth")) s.KeepDepth = Int32(o, "Depth");
      if (o.contains("AddressingStrategy"))
        s.AddressingStrategy = static_cast<AssetAddressingStrategy>(Int32(o, "AddressingStrategy"));
      if (o.contains("Compression")) s.Compression = static_cast<BundleCompression>(Int32(o, "Compression"));
      if (o.contains("Priority")) s.Priority = Int32(o, "Priority");
    } catch (const nlohmann::json::exception& e) {
      throw std::runtime_error("bad pack rule " + BoundedJson::Excerpt(o) + ": " + e.what());
    }
    if (!s.SingleNameStrip.empty()) {
      try {
        s.stripRegex = std::make_shared<const std::regex>(s.SingleNameStrip);
      } catch (const std::regex_error& e) {
        throw std::runtime_error("bad \"NameStrip\" expression " + s.SingleNameStrip + ": " + e.what());
      }
    }
    rules.push_back(std::move(s));
  }
  BundleNaming::SortByDepth(rules);
  return rules;
}

std::map<std::string, std::string, std::less<>> BundleDataConfig::ParseLuaFileMap(std::string_view text) {
  nlohmann::json j;
  try {
    j = BoundedJson::Parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("script file map is not valid JSON: ") + e.what());
  }
  if (!j.is_object()) throw std::runtime_error("script file map must be a JSON object");
  std::map<std::string, std::string, std::less<>> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.value().is_string()) throw std::runtime_error("script file map value of " + it.key() + " is not a string");
    out.emplace(it.key(), it.value().get<std::string>());
  }
  return out;
}

const std::vector<BundleDataSetting>& BundleDataConfig::Packs() {
  auto& s = St();
  if (!s.packs) s.packs = ParsePacks(Need("bundle"));
  return *s.packs;
}

const std::map<std::string, std::string, std::less<>>& BundleDataConfig::LuaFileMap() {
  auto& s = St();
  if (!s.luaMap) s.luaMap = ParseLuaFileMap(Need("filetobundle"));
  return *s.luaMap;
}

void BundleDataConfig::Reset() {
  St().packs.reset();
  St().luaMap.reset();
}

}  // namespace shell
