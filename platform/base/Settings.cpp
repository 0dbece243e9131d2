#include "platform/base/Settings.h"

#include <charconv>
#include <mutex>
#include <shared_mutex>

#include "platform/base/EngineLog.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Text.h"

namespace shell {
namespace {

struct Store {
  std::shared_mutex mutex;
  std::map<std::string, std::string, std::less<>> values;
};

Store& TheStore() {
  static Store store;
  return store;
}

using text::Trim;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void Settings::Clear() {
  Store& s = TheStore();
  std::unique_lock lock(s.mutex);
  s.values.clear();
}

bool Settings::Parse(std::string_view text, std::map<std::string, std::string, std::less<>>& out) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool ok = true;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = Trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // Only whole lines are comments: values (salts, keys) may contain '#'.
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    std::string_view key = eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(0, eq));
    if (key.empty()) {
      ok = false;
      continue;
    }
    out.insert_or_assign(std::string(key), std::string(Trim(line.substr(eq + 1))));
  }
  return ok;
}

bool Settings::LoadFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;
  std::string why;
  auto bytes = RegularFile::Read(path, &why, kMaxFileBytes);
  if (!bytes) {
    EngineLog::Write(LogType::Warning, "settings file unreadable: " + path.string() + ": " + why);
    return false;
  }
  std::map<std::string, std::string, std::less<>> parsed;
  if (!Parse(std::string(bytes->begin(), bytes->end()), parsed)) {
    EngineLog::Write(LogType::Warning, "settings file has lines without a key: " + path.string());
  }
  Store& s = TheStore();
  std::unique_lock lock(s.mutex);
  for (auto& [k, v] : parsed) s.values.insert_or_assign(k, std::move(v));
  return true;
}

void Settings::Set(std::string_view key, std::string_view value) {
  Store& s = TheStore();
  std::unique_lock lock(s.mutex);
  s.values.insert_or_assign(std::string(key), std::string(value));
}

std::optional<std::string> Settings::Find(std::string_view key) {
  Store& s = TheStore();
  std::shared_lock lock(s.mutex);
  auto it = s.values.find(key);
  if (it == s.values.end()) return std::nullopt;
  return it->second;
}

std::string Settings::Get(std::string_view key, std::string_view fallback) {
  std::optional<std::string> v = Find(key);
  return v ? *v : std::string(fallback);
}

int Settings::GetInt(std::string_view key, int fallback) {
  std::optional<std::string> v = Find(key);
  if (!v) return fallback;
  int out = 0;
  const char* end = v->data() + v->size();
  auto [ptr, ec] = std::from_chars(v->data(), end, out);
  return ec == std::errc() && ptr == end ? out : fallback;
}

double Settings::GetDouble(std::string_view key, double fallback) {
  std::optional<std::string> v = Find(key);
  if (!v) return fallback;
  double out = 0;
  const char* end = v->data() + v->size();
  auto [ptr, ec] = std::from_chars(v->data(), end, out);
  return ec == std::errc() && ptr == end ? out : fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) {
  std::optional<std::string> v = Find(key);
  if (!v) return fallback;
  for (const char* t : {"true", "1", "yes", "on"}) if (EqualsNoCase(*v, t)) return true;
  for (const char* f : {"false", "0", "no", "off"}) if (EqualsNoCase(*v, f)) return false;
  return fallback;
}

}  // namespace shell
