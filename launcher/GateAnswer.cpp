#include "launcher/GateAnswer.h"

#include <charconv>

#include "config/Version.h"
#include "platform/base/BoundedJson.h"

namespace shell {

namespace {

std::optional<int32_t> Decimal(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<GateAnswer> GateAnswer::Parse(std::string_view text, std::string& why) {
  if (text.size() > kMaxBytes) {
    why = "the answer exceeds " + std::to_string(kMaxBytes) + " bytes";
    return std::nullopt;
  }
  nlohmann::json j = BoundedJson::ParseOrDiscarded(text);
  if (!j.is_object()) {
    why = "the answer is not a JSON object";
    return std::nullopt;
  }
  for (const auto& [key, value] : j.items())
    if (!value.is_string()) {
      why = "the value of \"" + key.substr(0, 40) + "\" is not a string";
      return std::nullopt;
    }
  for (const char* key : {"isWhiteDevice", "updateType", "target"})
    if (!j.contains(key)) {
      why = std::string("the answer has no \"") + key + "\"";
      return std::nullopt;
    }
  auto str = [&](const char* key) -> std::optional<std::string> {
    if (!j.contains(key)) return std::nullopt;
    return j[key].get<std::string>();
  };
  GateAnswer a;
  const auto type = Decimal(*str("updateType"));
  if (!type) {
    why = "\"updateType\" is not a decimal number";
    return std::nullopt;
  }
  a.updateType = *type;
  a.target = *str("target");
  if (!Version::IsWellFormed(a.target)) {
    why = "\"target\" is not a version";
    return std::nullopt;
  }
  a.isWhiteDevice = *str("isWhiteDevice") == "true";
  a.server = str("server");
  a.preDownload = str("preDownload");
  if (a.preDownload && !a.preDownload->empty() && !Version::IsWellFormed(*a.preDownload)) {
    a.preDownload.reset();
    a.warning = "\"preDownload\" is not a version: no pre-release download";
  }
  a.country = str("country");
  return a;
}

}  // namespace shell
