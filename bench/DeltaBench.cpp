// Delta updates on a realistic release. The content is the sample plus 200 generated asset
// bundles of 0.1 to 4 MB (binary and table assets, packed by lumora-pack as it packs any
// content); the next release rewrites 1 to 5 % of the assets of 20 of them. Measures the
// release's pack time with its patches, the bytes a client of the previous release downloads
// with patches against whole files, the speed of patch application, and the update of the
// changed files through the launcher's downloader from nginx, whole files against patches,
// on loopback and on links of 8 and 1 MiB/s per connection. On loopback both updates take
// about as long as the downloader's cadence of one new file per frame allows.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/Downloader.h"
#include "launcher/PatchApplier.h"
#include "launcher/PatchIndex.h"
#include "launcher/PatchPlan.h"
#include "launcher/VersionListParser.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Component.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "platform/web/Reachability.h"
#include "resources/KResourceModule.h"
#include "tests/support/NginxFixture.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 200;
constexpr int kChanged = 20;
constexpr int kParallel = 4;
constexpr int kRounds = 3;
constexpr double kFrameTime = 1.0 / 35;
const std::string v1 = "1.0.1009008000", v2 = "1.0.1009008001";

struct Host : Component {};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "DeltaBench: %s\n", why.c_str());
  std::exit(1);
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void WriteAll(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// An asset's bytes: even assets are binary (compressed textures, audio: incompressible), odd
// ones balance tables as text.
std::string Asset(std::mt19937& rng, size_t size, bool table) {
  std::string s;
  s.reserve(size + 64);
  if (!table) {
    s.resize(size);
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
  }
  static const char* words[] = {"hero", "troop", "gold", "march", "rally", "city", "skill", "quest"};
  for (int id = 0; s.size() < size; ++id)
    s += "{\"id\":" + std::to_string(id) + ",\"name\":\"" + words[rng() % 8] + "_" + words[rng() % 8] +
         "\",\"cost\":" + std::to_string(rng() % 100000) + ",\"time\":" + std::to_string(rng() % 10000) + "}\n";
  s.resize(size);
  return s;
}

struct Generated {
  std::vector<std::vector<size_t>> assetSizes;  // per bundle
};

// The 200 bundles: log-uniform sizes from 0.1 to 4 MB, assets of about 64 KiB (4 to 60 each).
Generated Generate(const fs::path& src) {
  std::mt19937 rng(20270102);
  Generated g;
  std::uniform_real_distribution<double> logSize(std::log(0.1e6), std::log(4e6));
  for (int b = 0; b < kBundles; ++b) {
    const size_t size = static_cast<size_t>(std::exp(logSize(rng)));
    const size_t count = std::clamp<size_t>(size / 65536, 4, 60);
    std::vector<size_t> sizes;
    for (size_t a = 0; a < count; ++a) {
      sizes.push_back(size / count);
      WriteAll(
          src / "assets/Gen" / ("b" + std::to_string(b)) / ("a" + std::to_string(a) + (a % 2 ? ".json" : ".bytes")),
          Asset(rng, size / count, a % 2));
    }
    g.assetSizes.push_back(sizes);
  }
  return g;
}

// The next release: 20 bundles with 1 to 5 % of their assets (at least one) rewritten.
size_t Change(const fs::path& src, const Generated& g) {
  std::mt19937 rng(7);
  size_t edited = 0;
  for (int b = 0; b < kBundles; b += kBundles / kChanged) {
    const auto& sizes = g.assetSizes[size_t(b)];
    const double share = 0.01 + 0.04 * double(rng() % 1000) / 1000.0;
    const size_t n = std::max<size_t>(1, static_cast<size_t>(std::lround(share * double(sizes.size()))));
    for (size_t k = 0; k < n; ++k) {
      const size_t a = rng() % sizes.size();
      WriteAll(
          src / "assets/Gen" / ("b" + std::to_string(b)) / ("a" + std::to_string(a) + (a % 2 ? ".json" : ".bytes")),
          Asset(rng, sizes[a], a % 2));
      ++edited;
    }
  }
  return edited;
}

std::string PackTool() {
  return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools/lumora-pack/lumora-pack").string();
}

std::string Run(const std::string& cmd) {
  std::FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) Fail("cannot run " + cmd);
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) Fail(cmd + " failed:\n" + out);
  return out;
}

std::map<std::string, FileVersion> List(const fs::path& bundles, const std::string& version) {
  const std::string gz = ReadAll(bundles / ("version_list." + version));
  std::string why;
  auto text = VersionListParser::Gunzip(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(gz.data()), gz.size()), PatchIndex::kMaxTextBytes, why);
  if (!text) Fail("unreadable list: " + why);
  std::map<std::string, FileVersion> out;
  for (auto& e : VersionListParser::Parse(*text).entries) out[e.name] = FileVersion{e.name, "", e.md5, e.size};
  return out;
}

struct Update {
  std::vector<FileVersion> files;              // the changed files, v2
  std::map<std::string, std::string> baseMD5;  // v1 digest by name
  PatchIndex index;
};

// One update of the changed files into a document area holding their v1 copies; the seconds
// until the downloader is done.
double UpdateRound(Engine& engine, Host* host, const fs::path& bundles, const fs::path& doc, const Update& u,
                   const std::string& base, bool patches) {
  const fs::path docBundles = doc / KResourceModule::BundlesPathRelative;
  fs::remove_all(doc / "PatchTemp");
  for (const auto& f : u.files) {
    fs::create_directories((docBundles / f.Name).parent_path());
    fs::copy_file(bundles / (f.Name + "." + u.baseMD5.at(f.Name)), docBundles / f.Name,
                  fs::copy_options::overwrite_existing);
  }
  std::vector<FileVersion> files = u.files;
  for (auto& f : files) f.Url = base + "/1.0/" + KResourceModule::BundlesPathRelative + f.Name + "." + f.MD5;
  auto d = std::make_shared<Downloader>(kParallel, files, nullptr, "");
  if (patches) {
    auto plan = std::make_shared<PatchPlan>();
    for (const auto& f : files)
      plan->Add(u.index, base + "/1.0", f, u.baseMD5.at(f.Name), (docBundles / f.Name).string(), "");
    d->Patches = plan;
  }
  const auto start = std::chrono::steady_clock::now();
  TaskHandle h = host->StartTask(d->Start(false));
  while (engine.tasks().IsRunning(h)) {
    const double frameStart = engine.clock().Now();
    engine.Step();
    engine.IdleUntil(frameStart + kFrameTime);
  }
  const double seconds = Seconds(start);
  if (d->FinishedCount != static_cast<int32_t>(files.size())) Fail("the update did not finish");
  if (patches && d->PatchedCount != static_cast<int32_t>(files.size())) Fail("a planned patch was not used");
  for (const auto& f : files)
    if (Util::md5(ReadAll(docBundles / f.Name)) != f.MD5) Fail(f.Name + " is not the listed file");
  return seconds;
}

int Main() {
  EngineLog::SetConsoleEnabled(false);
  test::TempDir dir;
  const fs::path src = dir.path() / "src", content = dir.path() / "content";
  const fs::path bundles = content / "1.0" / KResourceModule::BundlesPathRelative;
  fs::copy(fs::path(LUMORA_BENCH_SOURCE_DIR) / "sample", src, fs::copy_options::recursive);
  std::string pack = ReadAll(src / "pack.json");
  pack.replace(pack.find("\"rules\": ["), 10, "\"rules\": [{\"Dir\": \"Gen\", \"Strategy\": \"LastDir\"}, ");
  WriteAll(src / "pack.json", pack);
  const Generated g = Generate(src);
  const std::string tool = PackTool();
  auto t = std::chrono::steady_clock::now();
  Run(tool + " " + src.string() + " --app " + (dir.path() / "app1").string() + " --server " + content.string());
  const double pack1 = Seconds(t);
  const size_t edited = Change(src, g);
  WriteAll(src / "pack.json", std::regex_replace(ReadAll(src / "pack.json"), std::regex(v1), v2));
  t = std::chrono::steady_clock::now();
  const std::string out =
      Run(tool + " " + src.string() + " --app " + (dir.path() / "app2").string() + " --server " + content.string());
  const double pack2 = Seconds(t);
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("made in ([0-9.]+) s"))) Fail("no patch figures:\n" + out);
  const double patchSeconds = std::stod(m[1]);
  if (!std::regex_search(out, m, std::regex("downloads ([0-9]+) bytes with patches, ([0-9]+) without")))
    Fail("no download figures:\n" + out);
  const double withPatches = std::stod(m[1]), whole = std::stod(m[2]);

  // The update: the files that changed, and the index that patches them.
  Update u;
  const auto before = List(bundles, v1), after = List(bundles, v2);
  size_t total = 0;
  for (const auto& [name, f] : after) {
    total += size_t(f.Size);
    auto it = before.find(name);
    if (it == before.end() || it->second.MD5 == f.MD5) continue;
    u.files.push_back(f);
    u.baseMD5[name] = it->second.MD5;
  }
  {
    const std::string gz = ReadAll(bundles / PatchIndex::FileName(v2));
    std::string why;
    auto text =
        VersionListParser::Gunzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(gz.data()), gz.size()),
                                  PatchIndex::kMaxTextBytes, why);
    if (!text) Fail("no patch index: " + why);
    u.index = PatchIndex::Parse(*text).index;
  }

  // Application speed: every patch of the release, applied as the launcher's worker does.
  double applySeconds = 0, outBytes = 0;
  for (const auto& f : u.files) {
    const PatchEntry* e = u.index.Find(f.Name, u.baseMD5[f.Name], f.MD5);
    if (!e) Fail("no patch for " + f.Name);
    const std::string baseBytes = ReadAll(bundles / (f.Name + "." + e->baseMD5));
    const std::string patch = ReadAll(bundles / PatchIndex::PatchFileName(f.Name, e->baseMD5, e->targetMD5));
    std::string why;
    const auto s = std::chrono::steady_clock::now();
    const auto outcome = PatchApplier::Apply(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(baseBytes.data()), baseBytes.size()),
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(patch.data()), patch.size()),
        (dir.path() / "applied").string(), f.Size, f.MD5, why);
    applySeconds += Seconds(s);
    outBytes += double(f.Size);
    if (outcome != PatchApplier::Outcome::Applied) Fail("patch of " + f.Name + ": " + why);
  }

  // The update through the downloader, from nginx: whole files, then patches.
  std::vector<std::pair<std::string, std::pair<double, double>>> updates;
  {
    const fs::path doc = dir.path() / "doc";
    fs::create_directories(doc);
    EngineConfig config;
    config.targetFrameRate = 35;
    config.dataDir = doc;
    Engine engine(config);
    KResourceModule::Reset();
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    Host* host = SceneObject::Create("Main")->AddComponent<Host>();
    TaskHosts::SetLauncher(host);
    engine.Step();
    for (const char* rate : {"", "8m", "1m"}) {
      test::NginxServer nginx(content, "", rate);
      if (!nginx.available()) Fail("nginx did not start");
      std::vector<double> wholeRounds, patchRounds;
      const int rounds = *rate ? 1 : kRounds;
      for (int r = 0; r < rounds; ++r) {
        wholeRounds.push_back(UpdateRound(engine, host, bundles, doc, u, nginx.Url(), false));
        patchRounds.push_back(UpdateRound(engine, host, bundles, doc, u, nginx.Url(), true));
      }
      const std::string link = *rate ? std::string(rate, 1) + " MiB/s per connection" : "loopback";
      updates.push_back({link, {Median(wholeRounds), Median(patchRounds)}});
    }
    TaskHosts::SetLauncher(nullptr);
  }

  double load[3] = {0, 0, 0};
  std::ifstream("/proc/loadavg") >> load[0] >> load[1] >> load[2];
  std::printf(
      "corpus: the sample and %d generated bundles, %.1f MB in %zu files; the release rewrites %zu assets in "
      "%zu bundles\n",
      kBundles, double(total) / 1e6, after.size(), edited, u.files.size());
  std::printf("machine: %u cores, load average %.2f at the end\n", std::thread::hardware_concurrency(), load[0]);
  std::printf("pack time: first release %.2f s; next release %.2f s, of which %.2f s making %zu patches\n", pack1,
              pack2, patchSeconds, u.index.size());
  std::printf(
      "a client of the previous release downloads %.0f bytes with patches, %.0f without: %.2f %% "
      "(target: at most 10 %%)\n",
      withPatches, whole, 100.0 * withPatches / whole);
  std::printf("patch application: %.1f MB of output in %.3f s, %.0f MB/s (one thread)\n", outBytes / 1e6, applySeconds,
              outBytes / 1e6 / applySeconds);
  for (const auto& [link, s] : updates)
    std::printf(
        "update of the %zu changed files from nginx, %d at once, %s: whole files %.3f s, patches %.3f s "
        "(%.1fx)\n",
        u.files.size(), kParallel, link.c_str(), s.first, s.second, s.first / s.second);
  return 0;
}

}  // namespace
}  // namespace shell

int main() { return shell::Main(); }
