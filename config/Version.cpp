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

bool Version::IsWellFormed(std::string_view text) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty() || part.size() > 10) return false;
    for (char c : part)
      if (c < '0' || c > '9') return false;
    int32_t value = 0;
    if (std::from_chars(part.data(), part.data() + part.size(), value).ec != std::errc()) return false;
    if (++parts > 3) return false;
    if (dot == std::string_view::npos) return parts == 3;
    start = dot + 1;
  }
}

std::shared_ptr<Version> Version::GetLocalVersion() {
  std::string text;
  try {
    auto bytes = ResMgr::LoadFileBytes(VersionFileName, false);
    if (bytes) text.assign(bytes->begin(), bytes->end());
  } catch (const std::exception& e) {
    Log::Error("GetLocalVersion: {0}", e.what());
    return GetInAppVersion();
  }
  if (!text.empty() && !IsWellFormed(Trim(text))) {
    // A damaged document copy counts as missing: the area is compared from the package's version.
    auto inApp = GetInAppVersion();
    if (inApp->String != Trim(text)) {
      Log::Error("GetLocalVersion: version.txt is not a version ({0} bytes); using the package's {1}",
                 static_cast<int64_t>(text.size()), inApp->String);
      return inApp;
    }
  }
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
