#include "resources/BundleNaming.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/Text.h"

namespace shell {

const std::vector<std::string> BundleNaming::ExcludeBuild = {"DynamicRes/Video"};
const std::vector<std::string> BundleNaming::ExcludeOffset = {"Confs", "LDt", "DynamicRes/Video"};
const std::vector<std::string> BundleNaming::EncodeMd5 = {"LDt"};

namespace {

using text::Lower;

size_t Segments(const std::string& dir) { return static_cast<size_t>(std::count(dir.begin(), dir.end(), '/')) + 1; }

}  // namespace

void BundleNaming::SortByDepth(std::vector<BundleDataSetting>& rules) {
  std::stable_sort(rules.begin(), rules.end(), [](const BundleDataSetting& a, const BundleDataSetting& b) {
    return Segments(a.Dir) > Segments(b.Dir);
  });
}

std::vector<BundleDataSetting> BundleNaming::RunTimeRules(std::span<const BundleDataSetting> configured) {
  std::vector<BundleDataSetting> out(configured.begin(), configured.end());
  for (auto& r : out) {
    r.Dir = Lower(r.Dir);
    r.Dir.erase(0, r.Dir.find_first_not_of('/') == std::string::npos ? r.Dir.size() : r.Dir.find_first_not_of('/'));
  }
  return out;
}

const BundleDataSetting& BundleNaming::ChooseRule(std::string_view relPath, std::span<const BundleDataSetting> rules) {
  for (const auto& r : rules)
    if (r.Dir.empty() || relPath.starts_with(r.Dir)) return r;
  static const BundleDataSetting kDefault = BundleDataSetting::Default();
  return kDefault;
}

std::string BundleNaming::GetBundleName(std::string_view path, std::span<const BundleDataSetting> rules) {
  if (IsExcludePath(ExcludeBuild, path)) return Lower(path);
  size_t dot = path.find('.');
  if (dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  const std::string relPath = Lower(path);
  const BundleDataSetting& rule = ChooseRule(relPath, rules);

  std::string name;
  switch (rule.Strategy) {
    case BundlePackStrategy::LastDir: {
      size_t slash = relPath.rfind('/');
      name = (slash == std::string::npos || slash == 0) ? relPath : relPath.substr(0, slash);
      break;
    }
    case BundlePackStrategy::SubDirOrFile: {
      size_t skip = rule.Dir.size() + 1;
      std::string_view rest = skip < relPath.size() ? std::string_view(relPath).substr(skip) : std::string_view();
      size_t slash = rest.find('/');
      name = (slash != std::string_view::npos && slash > 0) ? rule.Dir + "/" + std::string(rest.substr(0, slash))
                                                            : relPath;
      break;
    }
    case BundlePackStrategy::SingleFile:
      name = relPath;
      break;
    case BundlePackStrategy::OneBundle:
      name = rule.Dir;
      break;
    case BundlePackStrategy::ByRegex:
      name = rule.stripRegex ? std::regex_replace(relPath, *rule.stripRegex, "$1") : relPath;
      break;
    case BundlePackStrategy::None:
      name.clear();  // not packed; with MD5 names this still hashes the empty name
      break;
    default:
      Log::Error("没有设置打包策略=" + relPath);
      name = relPath;
      break;
  }
  if (!rule.UsedMD5Name) return name;

  std::string h = TransBundleName(name);
  if (rule.KeepDepth > 0) {
    size_t pos = std::string::npos;
    size_t from = 0;
    for (int32_t k = 0; k < rule.KeepDepth; ++k) {
      pos = relPath.find('/', from);
      if (pos == std::string::npos) break;
      from = pos + 1;
    }
    if (pos != std::string::npos) return relPath.substr(0, pos) + "/" + h;
  }
  return h;
}

std::string BundleNaming::TransBundleName(std::string_view bundleName) { return Util::md5(bundleName); }

bool BundleNaming::IsExcludePath(std::span<const std::string> list, std::string_view path) {
  for (const auto& p : list)
    if (path.starts_with(p)) return true;
  return false;
}

std::string BundleNaming::GetAssetName(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot != std::string_view::npos) file = file.substr(0, dot);
  return Lower(file);
}

namespace {
// UTF-16 code units of the first and last code points of a UTF-8 text (malformed bytes count
// as themselves).
std::vector<uint32_t> Utf16Units(uint32_t cp) {
  if (cp < 0x10000) return {cp};
  cp -= 0x10000;
  return {0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3ff)};
}
uint32_t DecodeAt(std::string_view s, size_t i, size_t& len) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  int n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  len = 1;
  if (n <= 0 || i + size_t(n) >= s.size()) return c;
  uint32_t cp = c & (0x3Fu >> n);
  for (size_t k = 1; k <= size_t(n); ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return c;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  len = size_t(n) + 1;
  return cp;
}
}  // namespace

int64_t BundleNaming::FillerLength(std::string_view name, int32_t fillerBaseLength) {
  if (name.empty()) return fillerBaseLength;
  size_t len = 0;
  uint32_t first = Utf16Units(DecodeAt(name, 0, len)).front();
  size_t last = name.size() - 1;
  while (last > 0 && (static_cast<uint8_t>(name[last]) >> 6) == 2 && name.size() - last < 4) --last;
  uint32_t lastCp = DecodeAt(name, last, len);
  if (last + len != name.size()) lastCp = static_cast<uint8_t>(name.back());  // malformed tail
  uint32_t lastUnit = Utf16Units(lastCp).back();
  return int64_t(first) + int64_t(lastUnit) + fillerBaseLength;
}

}  // namespace shell
