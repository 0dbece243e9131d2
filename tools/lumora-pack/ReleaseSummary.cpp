#include "tools/lumora-pack/ReleaseSummary.h"

#include <array>
#include <fstream>
#include <optional>

#include "engine/Util.h"
#include "tools/lumora-pack/PackError.h"

namespace shell::pack {
namespace {

namespace fs = std::filesystem;

// a.b.c as three numbers, or nothing.
std::optional<std::array<uint64_t, 3>> VersionNumbers(const std::string& text) {
  std::array<uint64_t, 3> v{};
  size_t part = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      if (digits == 0 || ++part > 2) return std::nullopt;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 18) {
      v[part] = v[part] * 10 + uint64_t(c - '0');
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || digits == 0) return std::nullopt;
  return v;
}

std::string ReadGunzipped(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.eof() && !in) throw PackError("cannot read " + file.string());
  try {
    return Util::Unzip(bytes);
  } catch (const std::exception& e) {
    throw PackError(file.string() + ": not a gzip version list (" + e.what() + ")");
  }
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

ListEntries ParseListText(std::string_view text) {
  ListEntries entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() : end + 1;
    size_t a = line.find('|'), b = a == std::string_view::npos ? a : line.find('|', a + 1);
    if (b == std::string_view::npos || line.find('|', b + 1) != std::string_view::npos) continue;
    ListEntry e;
    e.md5 = std::string(line.substr(a + 1, b - a - 1));
    for (char c : line.substr(b + 1))
      if (c >= '0' && c <= '9') e.size = e.size * 10 + (c - '0');
    entries[std::string(line.substr(0, a))] = e;
  }
  return entries;
}

ReleaseSummary SummariseRelease(const fs::path& serverRoot, const std::string& platform, const std::string& version,
                                const ListEntries& current, int64_t listBytes) {
  ReleaseSummary s;
  s.tree = serverRoot.string();
  s.version = version;
  s.listBytes = listBytes;
  s.current = current;
  const auto self = VersionNumbers(version);
  std::optional<std::array<uint64_t, 3>> best;
  fs::path bestList;
  std::error_code ec;
  const std::string prefix = "version_list.";
  if (fs::is_directory(serverRoot, ec))
    for (const auto& dir : fs::directory_iterator(serverRoot)) {
      const fs::path lists = dir.path() / "Bundles" / platform;
      if (!fs::is_directory(lists, ec)) continue;
      for (const auto& file : fs::directory_iterator(lists)) {
        const std::string name = file.path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string text = name.substr(prefix.size());
        const auto v = VersionNumbers(text);
        if (!v || !self) continue;
        if (*v == *self) {
          s.replacedOtherList = ParseListText(ReadGunzipped(file.path())) != current;
        } else if (*v < *self && (!best || *v > *best)) {
          best = v;
          bestList = file.path();
          s.previous = text;
        }
      }
    }
  ListEntries before;
  if (best) before = ParseListText(ReadGunzipped(bestList));
  for (const auto& [name, entry] : current) {
    auto it = before.find(name);
    if (it == before.end())
      s.added.push_back(name);
    else if (it->second.md5 != entry.md5)
      s.changed.push_back(name);
    else
      continue;
    ++s.downloadFiles;
    s.downloadBytes += entry.size;
  }
  for (const auto& [name, entry] : before)
    if (!current.count(name)) s.removed.push_back(name);
  return s;
}

std::vector<std::string> ReleaseSummary::Lines() const {
  std::vector<std::string> lines;
  if (previous.empty()) {
    lines.push_back("server tree " + tree + ": version " + version + " has no version below it there; its list has " +
                    Count(downloadFiles, "file", "files") + ", " + std::to_string(downloadBytes) + " bytes");
  } else {
    lines.push_back("server tree " + tree + ": version " + version + " against " + previous + ": " +
                    Count(added.size(), "file added", "files added") + ", " + std::to_string(changed.size()) +
                    " changed, " + std::to_string(removed.size()) + " removed");
    for (const std::string& name : added)
      lines.push_back("  added    " + name + " (" + std::to_string(current.at(name).size) + " bytes)");
    for (const std::string& name : changed)
      lines.push_back("  changed  " + name + " (" + std::to_string(current.at(name).size) + " bytes)");
    for (const std::string& name : removed) lines.push_back("  removed  " + name);
    lines.push_back("a client of " + previous + " downloads " + Count(downloadFiles, "file", "files") + ", " +
                    std::to_string(downloadBytes) + " bytes, after the list (" + std::to_string(listBytes) + " bytes)");
  }
  if (isSigned)
    lines.push_back("the version list is signed (" + signatureFile + ")");
  else
    lines.push_back("the version list is not signed (--sign KEYFILE signs it)");
  if (replacedOtherList)
    lines.push_back(
        "warning: the tree already had version " + version +
        " with other files; clients that installed it will not fetch these: give the release a new version");
  return lines;
}

}  // namespace shell::pack
