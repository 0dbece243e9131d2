#include "tools/lumora-pack/PatchWriter.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/Util.h"
#include "launcher/ListSignature.h"
#include "launcher/PatchIndex.h"
#include "launcher/VersionListParser.h"
#include "tools/lumora-pack/PackError.h"

namespace shell::pack {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kLevel = 19;
// The longest file name a content tree takes.
constexpr size_t kMaxFileName = 255;

// a.b.c as three numbers, or nothing.
std::optional<std::array<uint64_t, 3>> Numbers(const std::string& text) {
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

std::optional<Bytes> ReadBytes(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) return std::nullopt;
  return b;
}

void WriteBytes(const fs::path& p, const Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  if (!out) throw PackError("cannot write " + p.string());
}

struct Earlier {
  std::string version;
  fs::path dir;                                                    // its bundle directory in the tree
  std::map<std::string, std::pair<std::string, int64_t>> entries;  // name -> (md5, size)
};

// The K versions below `version` in the tree, newest first, with their lists.
std::vector<Earlier> EarlierVersions(const fs::path& root, const std::string& platform, const std::string& version,
                                     int k) {
  const auto self = Numbers(version);
  std::vector<std::pair<std::array<uint64_t, 3>, Earlier>> found;
  std::error_code ec;
  const std::string prefix = "version_list.";
  if (!self || k <= 0 || !fs::is_directory(root, ec)) return {};
  for (const auto& top : fs::directory_iterator(root)) {
    const fs::path dir = top.path() / "Bundles" / platform;
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& file : fs::directory_iterator(dir)) {
      const std::string name = file.path().filename().string();
      if (!name.starts_with(prefix)) continue;
      const std::string text = name.substr(prefix.size());
      const auto v = Numbers(text);
      if (v && *v < *self) found.push_back({*v, Earlier{text, dir, {}}});
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (found.size() > size_t(k)) found.resize(size_t(k));
  std::vector<Earlier> out;
  for (auto& [numbers, e] : found) {
    const fs::path list = e.dir / (prefix + e.version);
    auto bytes = ReadBytes(list);
    std::string why;
    auto text = bytes ? VersionListParser::Gunzip(*bytes, PatchIndex::kMaxTextBytes, why) : std::nullopt;
    if (!text) throw PackError(list.string() + ": not a readable version list" + (why.empty() ? "" : " (" + why + ")"));
    for (auto& entry : VersionListParser::Parse(*text).entries) e.entries[entry.name] = {entry.md5, entry.size};
    out.push_back(std::move(e));
  }
  return out;
}

std::string Md5Hex(const Bytes& b) { return Util::md5bytes(std::span<const uint8_t>(b)); }

struct Job {
  std::string name, baseMD5;
  fs::path basePath;
  const Bytes* target = nullptr;
  Bytes patch;  // empty: none kept
};

}  // namespace

Bytes MakePatch(const Bytes& base, const Bytes& target) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> c(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!c) throw PackError("zstd: no compression context");
  // The window reaches from the end of the target back to the start of the base, so any
  // part of the earlier file can be copied from anywhere in the new one.
  int windowLog = 10;
  while (windowLog < 30 && (uint64_t(1) << windowLog) < uint64_t(base.size() + target.size())) ++windowLog;
  auto set = [&](ZSTD_cParameter p, int v) {
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), p, v))) throw PackError("zstd: a parameter was refused");
  };
  set(ZSTD_c_compressionLevel, kLevel);
  set(ZSTD_c_windowLog, windowLog);
  set(ZSTD_c_enableLongDistanceMatching, 1);
  set(ZSTD_c_contentSizeFlag, 1);
  set(ZSTD_c_checksumFlag, 1);
  if (ZSTD_isError(ZSTD_CCtx_refPrefix(c.get(), base.data(), base.size()))) throw PackError("zstd: prefix refused");
  Bytes out(ZSTD_compressBound(target.size()));
  const size_t n = ZSTD_compress2(c.get(), out.data(), out.size(), target.data(), target.size());
  if (ZSTD_isError(n)) throw PackError(std::string("zstd: ") + ZSTD_getErrorName(n));
  out.resize(n);
  return out;
}

PatchReport WritePatches(const fs::path& serverRoot, const std::string& platform, const std::string& version,
                         const std::map<std::string, const Bytes*>& files, const fs::path& dir,
                         const PatchSettings& settings, const std::function<std::string(const std::string&)>& sign) {
  const auto started = std::chrono::steady_clock::now();
  PatchReport report;
  const std::vector<Earlier> earlier = EarlierVersions(serverRoot, platform, version, settings.versions);

  // One job per file and base digest, whichever versions share that base.
  std::map<std::pair<std::string, std::string>, Job> jobs;
  for (const auto& e : earlier)
    for (const auto& [name, bytes] : files) {
      auto it = e.entries.find(name);
      if (it == e.entries.end() || jobs.count({name, it->second.first})) continue;
      const std::string& base = it->second.first;
      const std::string target = Md5Hex(*bytes);
      const std::string fileName = fs::path(PatchIndex::PatchFileName(name, base, target)).filename().string();
      if (base == target || bytes->empty() || int64_t(bytes->size()) > PatchIndex::kMaxFileBytes ||
          it->second.second > PatchIndex::kMaxFileBytes || fileName.size() > kMaxFileName)
        continue;
      jobs[{name, base}] = Job{name, base, e.dir / (name + "." + base), bytes, {}};
    }

  // Patches are independent: several at once, each with a context of its own.
  std::vector<Job*> queue;
  for (auto& [key, job] : jobs) queue.push_back(&job);
  std::atomic<size_t> next{0};
  std::mutex errorLock;
  std::string error;
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < queue.size();) {
      Job& job = *queue[i];
      auto base = ReadBytes(job.basePath);
      // An earlier file missing from the tree (pruned) gets no patch: its clients fetch the file.
      if (!base || Md5Hex(*base) != job.baseMD5) continue;
      try {
        Bytes patch = MakePatch(*base, *job.target);
        if (int64_t(patch.size()) * 100 < int64_t(job.target->size()) * settings.sharePercent)
          job.patch = std::move(patch);
      } catch (const std::exception& e) {
        std::lock_guard lock(errorLock);
        error = job.name + ": " + e.what();
      }
    }
  };
  const size_t threads = std::min<size_t>({queue.size(), 4, std::max(1u, std::thread::hardware_concurrency())});
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  if (!error.empty()) throw PackError("making a patch: " + error);

  std::string index;
  for (auto& [key, job] : jobs) {
    if (job.patch.empty()) continue;
    const std::string target = Md5Hex(*job.target);
    WriteBytes(dir / PatchIndex::PatchFileName(job.name, job.baseMD5, target), job.patch);
    index += PatchIndex::Line({job.name, job.baseMD5, target, Md5Hex(job.patch), int64_t(job.patch.size())});
    ++report.patches;
    report.patchBytes += int64_t(job.patch.size());
  }

  const std::string stem = PatchIndex::FileName(version);
  std::error_code ec;
  fs::remove(dir / stem, ec);
  fs::remove(dir / (stem + ".sig"), ec);
  if (!index.empty()) {
    const Bytes gz = Util::Zip(index);
    WriteBytes(dir / stem, gz);
    report.indexFile = stem;
    report.indexBytes = int64_t(gz.size());
    if (sign) {
      const std::string message = ListSignature::Message(
          PatchIndex::kKind, version, std::string_view(reinterpret_cast<const char*>(gz.data()), gz.size()));
      const std::string sig = sign(message);
      if (!sig.empty()) {
        WriteBytes(dir / (stem + ".sig"), Bytes(sig.begin(), sig.end()));
        report.isSigned = true;
      }
    }
  }

  for (const auto& e : earlier) {
    PatchFigures f;
    f.version = e.version;
    for (const auto& [name, bytes] : files) {
      auto it = e.entries.find(name);
      const std::string md5 = Md5Hex(*bytes);
      if (it != e.entries.end() && it->second.first == md5) continue;
      ++f.files;
      f.wholeBytes += int64_t(bytes->size());
      auto job = it == e.entries.end() ? jobs.end() : jobs.find({name, it->second.first});
      if (job != jobs.end() && !job->second.patch.empty()) {
        ++f.patched;
        f.patchedBytes += int64_t(job->second.patch.size());
      } else {
        f.patchedBytes += int64_t(bytes->size());
      }
    }
    report.versions.push_back(std::move(f));
  }
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return report;
}

std::vector<std::string> PatchReport::Lines() const {
  std::vector<std::string> lines;
  if (versions.empty()) return lines;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", this->seconds);
  if (patches == 0)
    lines.push_back("patches: none smaller than their share of the file, no patch index (" + std::string(seconds) +
                    ")");
  else
    lines.push_back("patches: " + std::to_string(patches) + " against the " + std::to_string(versions.size()) +
                    " versions below, " + std::to_string(patchBytes) + " bytes, index " + indexFile + " (" +
                    std::to_string(indexBytes) + " bytes, " + (isSigned ? "signed" : "not signed") + "), made in " +
                    seconds);
  char share[32];
  for (const auto& f : versions) {
    std::snprintf(share, sizeof share, "%.1f %%",
                  f.wholeBytes > 0 ? 100.0 * double(f.patchedBytes) / double(f.wholeBytes) : 100.0);
    lines.push_back("  a client of " + f.version + " downloads " + std::to_string(f.patchedBytes) +
                    " bytes with patches, " + std::to_string(f.wholeBytes) + " without (" + share + "; " +
                    std::to_string(f.patched) + " of " + std::to_string(f.files) + " files as patches)");
  }
  return lines;
}

}  // namespace shell::pack
