// Version lists from the content server: the main list ("version_list") and the dynamic-
// resource list ("dynamicres_version_list"), gzip as they arrive or plain text. The first
// byte picks how the rest is used:
//   bit 0: a dynamic list (the rest is the installed list and the new one, split at the first
//          NUL byte; files of the installed list exist in the document area), else the main list;
//   bit 1: the text gzip-compressed here (bit 3: in two members) and inflated as a body is;
//   bit 2: the rest is the gzip body itself, inflated within a bound.
// Every entry must have a valid name, digest and size, and resolve inside the document area;
// a dynamic list deletes nothing outside it (a file beside the area is watched).
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "launcher/DocumentArea.h"
#include "launcher/FileVersionList.h"
#include "launcher/VersionListParser.h"
#include "platform/base/EngineLog.h"
#include "resources/KResourceModule.h"
#include "tests/fuzz/FuzzFolder.h"

using namespace shell;
namespace fs = std::filesystem;

namespace {

constexpr size_t kTextLimit = 1 << 20;

std::string Gzip(std::string_view text) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Each entry as the launcher uses it: a path below the bundle directory of the document area.
void CheckEntries(const VersionListParser::Result& parsed, const fs::path& bundles) {
  for (const auto& e : parsed.entries) {
    if (!VersionListParser::IsValidName(e.name) || !VersionListParser::IsValidMD5(e.md5)) __builtin_trap();
    if (e.size < 0 || e.size > VersionListParser::kMaxFileBytes) __builtin_trap();
    const fs::path file = (bundles / e.name).lexically_normal();
    auto rel = file.lexically_relative(bundles);
    if (rel.empty() || *rel.begin() == "..") __builtin_trap();
    if (!DocumentArea::Contains(file.string())) __builtin_trap();
  }
  if (parsed.invalid.size() > parsed.invalidCount) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  static const fs::path root = fuzz::FuzzFolder::WithAreas("list-fuzz").parent_path();
  static const fs::path canary = root / "outside" / "keep.txt";
  static const bool made = (fuzz::FuzzFolder::Write(canary, "keep"), true);
  (void)made;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text;
  std::string why;
  if (mode & 4) {
    auto inflated = VersionListParser::Gunzip(std::span<const uint8_t>(data + 1, size - 1), kTextLimit, why);
    if (!inflated) return 0;
    if (inflated->size() > kTextLimit) __builtin_trap();
    text = std::move(*inflated);
  } else if (mode & 2) {
    const std::string body =
        (mode & 8) ? Gzip(rest.substr(0, rest.size() / 2)) + Gzip(rest.substr(rest.size() / 2)) : Gzip(rest);
    auto inflated = VersionListParser::Gunzip(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()), kTextLimit, why);
    if (!inflated || *inflated != rest) __builtin_trap();  // the text is far below the bound
    text = std::move(*inflated);
  } else {
    text = rest;
  }
  const fs::path doc = KResourceModule::DocumentPath();
  const fs::path bundles = doc / KResourceModule::BundlesPathRelative;
  if (!(mode & 1)) {
    CheckEntries(VersionListParser::Parse(text), bundles);
    FileVersionMap map = FileVersionList::parse("http://127.0.0.1:1", text, "fuzz ");
    (void)map;
    return 0;
  }
  // The installed dynamic list, its files, then the new list that deletes changed ones.
  const size_t nul = text.find('\0');
  const std::string installed = text.substr(0, nul);
  const std::string next = nul == std::string::npos ? std::string() : text.substr(nul + 1);
  const VersionListParser::Result parsed = VersionListParser::Parse(installed);
  CheckEntries(parsed, bundles / "dynamicres");
  FileVersionList::OldDyn.reset();
  FileVersionList::OldDyn = FileVersionList::ParseDyn(installed, false);
  const fs::path dyn = bundles / "dynamicres";
  size_t made_files = 0;
  for (const auto& [name, md5] : *FileVersionList::OldDyn) {
    if (++made_files > 8) break;
    std::error_code ec;
    fs::create_directories((dyn / name).parent_path(), ec);
    if (!ec) fuzz::FuzzFolder::Write(dyn / name, md5);
  }
  FileVersionList::ParseDyn(next, true);
  if (!fs::exists(canary)) __builtin_trap();  // a deletion outside the document area
  std::error_code ec;
  fs::remove_all(dyn, ec);
  FileVersionList::CleanDynDic();
  FileVersionList::OldDyn.reset();
  return 0;
}
