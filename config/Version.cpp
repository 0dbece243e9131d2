#include "config/Version.h"

#include <charconv>
#include <stdexcept>

#include "engine/Log.h"
#include "resources/ResMgr.h"
#include "platform/base/Text.h"

namespace shell {
namespace {

using text::Trim;

// Invariant int32 text with white space around and an optional sign; empty converts to 0.
bool ToInt32(std::string_view part, int32_t& out) {
  if (part.empty()) {
    out = 0;
    return true;
  }
  std::string_view t = Trim(part);
  if (!t.empty() && t.front() == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) return false;
  }
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && ptr == t.data() + t.size();
}

}  // namespace

Version::Version(std::string_view text) {
  if (text.empty()) return;
  String = std::string(Trim(text));
  int32_t* fields[] = {&Main, &Sub, &Fix};
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    if (start > text.size()) return;  // part missing
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    int32_t value = 0;
    if (!ToInt32(part, value)) return;
    *fields[i] = value;
    start = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
  }
}

const std::shared_ptr<Version>& Version::NullVersion() {
  static const std::shared_ptr<Version> zero = std::make_shared<Version>("0.0.0");
  return zero;
}

std::shared_ptr<Version> Version::GetLocalVersion() {
  auto bytes = ResMgr::LoadFileBytes(VersionFileName, false);
  std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  Log::Info("GetLocalVersion: " + text);
  return std::make_shared<Version>(text);
}

std::shared_ptr<Version> Version::GetInAppVersion() {
  std::string text;
  try {
    Bytes bytes = ResMgr::LoadInAppFileBytes(VersionFileName);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    Log::Error("GetInAppVersion: {0}", e.what());
  }
  return std::make_shared<Version>(text);
}

}  // namespace shell
