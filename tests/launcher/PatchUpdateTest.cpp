// Files that come as zstd patches: the downloader against a hostile content server on
// loopback, and the patch worker's own verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>

#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/Downloader.h"
#include "launcher/PatchApplier.h"
#include "launcher/PatchFetch.h"
#include "launcher/PatchIndex.h"
#include "launcher/PatchPlan.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "resources/KResourceModule.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/ZstdPatch.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using test::HttpServerFixture;

class PatchHost : public Component {};

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string MakePatch(const std::string& base, const std::string& target, int level = 19) {
  std::string patch = test::MakeZstdPatch(base, target, level);
  EXPECT_FALSE(patch.empty());
  return patch;
}

// A file of incompressible blocks, and a later release of it with a few spans rewritten and
// some bytes inserted (the offsets after them move).
std::string Release(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}
std::string Edited(std::string s) {
  std::mt19937 rng(99);
  for (size_t at : {s.size() / 7, s.size() / 2, s.size() - 5000})
    for (size_t i = 0; i < 1500; ++i) s[at + i] = static_cast<char>(rng());
  s.insert(s.size() / 3, std::string(700, 'n'));
  return s;
}

// How the server answers for the patch.
// Damaged: bytes changed on the way (the index has the good patch's digest); DamagedListed:
// a damaged patch the index lists as it is, so only its application can tell.
enum class Serve { Good, Damaged, DamagedListed, WrongResult, Missing, Huge, Slow };

struct Row {
  const char* name;
  Serve serve;
  bool localChanged;   // the local copy is rewritten after the comparison looked at it
  bool patched;        // the file is made from the patch (else it comes whole)
  const char* logged;  // why the patch was not used
};

struct World {
  World() : areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}}) {
    host = SceneObject::Create("host")->AddComponent<PatchHost>();
    TaskHosts::SetLauncher(host);
  }
  ~World() { TaskHosts::SetLauncher(nullptr); }
  test::Areas areas;
  test::VirtualEngine engine;
  PatchHost* host = nullptr;
};

// Every hostile answer ends with the listed file in place, from the patch only when the patch
// is the right one; progress ends at the file's size either way, and no work file is left.
TEST(PatchUpdate, HostileServerFallsBackToTheWholeFile) {
  const std::string base = Release(1, 300000), target = Edited(base);
  const std::string patch = MakePatch(base, target);
  ASSERT_LT(patch.size() * 10, target.size());
  // A patch that applies cleanly to the base but makes another file of the same size.
  std::string other = target;
  other[1000] ^= 1;
  const std::string wrongPatch = MakePatch(base, other);
  std::string damaged = patch;
  damaged[damaged.size() / 2] ^= 0x40;

  const Row rows[] = {
      {"good patch", Serve::Good, false, true, "patched "},
      {"damaged patch", Serve::Damaged, false, false, "the patch's MD5 does not match the index"},
      {"damaged patch in the index", Serve::DamagedListed, false, false, "a damaged patch: the patch does not apply"},
      {"patch making another file", Serve::WrongResult, false, false, "a wrong result: the result's MD5 is"},
      {"patch missing", Serve::Missing, false, false, "404 Not Found"},
      {"patch far longer than indexed", Serve::Huge, false, false, "the patch is not the indexed size"},
      {"local copy changed", Serve::Slow, true, false, "the local copy changed: the base copy changed since"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::atomic<int> wholeRequests{0}, patchRequests{0};
    const bool damagedRow = row.serve == Serve::Damaged || row.serve == Serve::DamagedListed;
    const std::string served = damagedRow ? damaged : row.serve == Serve::WrongResult ? wrongPatch : patch;
    const std::string& listed = row.serve == Serve::Damaged ? patch : served;
    HttpServerFixture server(HttpServerFixture::Kind::Http, [&](httplib::Server& s) {
      s.Get(R"(/Bundles/Android/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        if (!name.ends_with(".patch")) {
          ++wholeRequests;
          res.set_content(target, "application/octet-stream");
          return;
        }
        ++patchRequests;
        if (row.serve == Serve::Missing) {
          res.status = 404;
        } else if (row.serve == Serve::Huge) {
          res.set_content(served + std::string(8 << 20, 'x'), "application/octet-stream");
        } else {
          if (row.serve == Serve::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(200));
          res.set_content(served, "application/octet-stream");
        }
      });
    });
    World w;
    test::LogCapture log;
    const std::string bundles = KResourceModule::DocumentPath() + KResourceModule::BundlesPathRelative;
    w.areas.Doc(KResourceModule::BundlesPathRelative + "big.bin", base);
    FileVersion file{"big.bin", "", Util::md5(target), static_cast<int64_t>(target.size())};
    file.Url = server.BaseUrl() + "/Bundles/Android/big.bin." + file.MD5;
    const std::string baseMD5 = Util::md5(base);
    PatchIndex index;
    index.Add({"big.bin", baseMD5, file.MD5, Util::md5(listed), static_cast<int64_t>(listed.size())});
    auto plan = std::make_shared<PatchPlan>();
    ASSERT_TRUE(plan->Add(index, server.BaseUrl(), file, baseMD5, bundles + "big.bin", ""));

    std::vector<int64_t> progress;  // bytes done as each report saw them
    auto d = std::make_shared<Downloader>(
        2, std::vector<FileVersion>{file}, [&](Downloader& self) { progress.push_back(self.FinishedSize); }, "");
    d->Patches = plan;
    TaskHandle h = w.host->StartTask(d->Start(false));
    if (row.localChanged) {
      // Same size, other bytes: the digest the comparison took no longer holds.
      std::string changed = base;
      changed[10] ^= 1;
      w.areas.Doc(KResourceModule::BundlesPathRelative + "big.bin", changed);
    }
    ASSERT_TRUE(w.engine.StepUntil(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return d->FinishedCount == 1;
        },
        20000));
    w.host->StopTask(h);
    EXPECT_EQ(test::ReadText(bundles + "big.bin"), target);
    EXPECT_EQ(d->PatchedCount, row.patched ? 1 : 0);
    EXPECT_EQ(log.Matching(row.logged).size(), 1u);
    EXPECT_EQ(wholeRequests.load(), row.patched ? 0 : 1);
    EXPECT_EQ(patchRequests.load(), 1);
    EXPECT_EQ(d->FinishedSize, d->TotalSize);
    EXPECT_EQ(d->TotalSize, static_cast<int64_t>(target.size()));
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), d->TotalSize);
    EXPECT_LE(*std::max_element(progress.begin(), progress.end()), d->TotalSize);  // a failed patch is taken back out
    if (row.patched) {
      EXPECT_EQ(d->PatchedBytes, static_cast<int64_t>(patch.size()));
      // Until the file was done, progress counted the patch's bytes.
      EXPECT_LE(*std::max_element(progress.begin(), progress.end() - 1), static_cast<int64_t>(patch.size()));
    }
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(PatchFetch::WorkDir()) || fs::is_empty(PatchFetch::WorkDir(), ec));
  }
}

// The plan takes a patch only from the digest the comparison saw to the listed file, and only
// when it is smaller than the file; a failed patch is not offered again.
TEST(PatchUpdate, PlanTakesOnlyMatchingSmallerPatches) {
  test::Areas areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}});
  const std::string a = std::string(32, 'a'), b = std::string(32, 'b'), c = std::string(32, 'c');
  FileVersion file{"f.bin", "", b, 1000};
  PatchIndex index;
  index.Add({"f.bin", a, b, c, 100});
  index.Add({"g.bin", a, b, c, 1000});
  PatchPlan plan;
  EXPECT_FALSE(plan.Add(index, "http://h", file, c, "/x", ""));                               // no patch from this copy
  EXPECT_FALSE(plan.Add(index, "http://h", FileVersion{"f.bin", "", c, 1000}, a, "/x", ""));  // other target
  EXPECT_FALSE(plan.Add(index, "http://h", FileVersion{"g.bin", "", b, 1000}, a, "/x", ""));  // as large as the file
  ASSERT_TRUE(plan.Add(index, "http://h", file, a, "/x", ""));
  ASSERT_TRUE(plan.For(file));
  EXPECT_EQ(plan.For(file)->url, "http://h/Bundles/Android/f.bin." + a + "-" + b + ".patch");
  EXPECT_EQ(plan.PatchBytes({file, FileVersion{"g.bin", "", b, 1000}}), 100);
  EXPECT_FALSE(plan.For(FileVersion{"f.bin", "", c, 1000}));  // the list moved on
  plan.Failed("f.bin");
  EXPECT_FALSE(plan.For(file));
  EXPECT_EQ(plan.PatchBytes({file}), 0);
}

TEST(PatchIndex, ParseKeepsOnlyWellFormedLines) {
  const std::string a(32, 'a'), b(32, 'b'), c(32, 'c');
  const std::string text = PatchIndex::Line({"x/f.bin", a, b, c, 12}) + "x/g.bin|" + a + "|" + a + "|" + c +
                           "|5\n"                                             // base is the target
                           + "../h.bin|" + a + "|" + b + "|" + c + "|5\n"     // not a list name
                           + "i.bin|" + a + "|" + b + "|" + c + "|0\n"        // empty patch
                           + "j.bin|" + a + "|" + b + "|" + c + "|-4\n"       // negative size
                           + "k.bin|" + a + "|" + b + "|" + c + "|5|extra\n"  // a field too many
                           + "l.bin|" + a + "|zz|" + c + "|5\r\n\n";          // not a digest
  const auto parsed = PatchIndex::Parse(text, 3);
  EXPECT_EQ(parsed.index.size(), 1u);
  ASSERT_NE(parsed.index.Find("x/f.bin", a, b), nullptr);
  EXPECT_EQ(parsed.index.Find("x/f.bin", a, b)->size, 12);
  EXPECT_EQ(parsed.index.Find("x/f.bin", b, a), nullptr);
  EXPECT_EQ(parsed.invalidCount, 6u);
  EXPECT_EQ(parsed.invalid.size(), 3u);
}

// The worker's verdicts on what a hostile server or a changed disk hands it. Each row must be
// refused before anything reaches the target.
TEST(PatchApplier, RefusesWhatDoesNotMakeTheListedFile) {
  const std::string base = Release(2, 200000), target = Edited(base);
  const std::string patch = MakePatch(base, target);
  std::string damaged = patch;
  damaged[damaged.size() / 2] ^= 0x40;
  std::string other = target;
  other[0] ^= 1;
  const std::string whole = Util::md5(target);
  struct Case {
    const char* name;
    std::string base, patch;
    int64_t size;
    std::string md5;
    PatchApplier::Outcome outcome;
  };
  using O = PatchApplier::Outcome;
  const int64_t n = static_cast<int64_t>(target.size());
  const Case cases[] = {
      {"the patch", base, patch, n, whole, O::Applied},
      {"damaged", base, damaged, n, whole, O::BadPatch},
      {"cut short", base, patch.substr(0, patch.size() - 9), n, whole, O::BadPatch},
      {"two frames", base, patch + patch, n, whole, O::BadPatch},
      {"for another size", base, patch, n + 1, whole, O::BadPatch},
      {"another base", Release(3, 200000), patch, n, whole, O::BadPatch},
      {"another file", base, MakePatch(base, other), n, whole, O::WrongResult},
      {"not a frame", base, "not a zstd frame at all", n, whole, O::BadPatch},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = (dir.path() / "out").string();
    std::string why;
    const O outcome = PatchApplier::Apply(AsBytes(c.base), AsBytes(c.patch), out, c.size, c.md5, why);
    EXPECT_EQ(outcome, c.outcome) << why;
    if (outcome == O::Applied)
      EXPECT_EQ(test::ReadText(out), target);
    else
      EXPECT_FALSE(why.empty());
    fs::remove(out);
  }
}

// A job whose handle is dropped before it runs (the download task was stopped) never
// touches its target, and the worker removes its patch and output; jobs run in order.
TEST(PatchApplier, DroppedJobLeavesTheTargetAlone) {
  test::TempDir dir;
  const auto p = [&](const std::string& name) { return (dir.path() / name).string(); };
  // A first job large enough that the second is still queued when it is dropped.
  const std::string bigBase = Release(4, 48 << 20), bigTarget = Edited(bigBase);
  const std::string base = Release(5, 100000), target = Edited(base);
  test::WriteText(p("big.base"), bigBase);
  test::WriteText(p("big.patch"), MakePatch(bigBase, bigTarget, 1));
  test::WriteText(p("base"), base);
  const std::string patch = MakePatch(base, target);
  test::WriteText(p("a.patch"), patch);
  test::WriteText(p("b.patch"), patch);
  test::WriteText(p("target"), "old");
  auto job = [&](const std::string& basePath, const std::string& baseText, const std::string& patchPath,
                 const std::string& targetPath, const std::string& targetText) {
    return PatchApplier::Job{basePath,
                             "",
                             Util::md5(baseText),
                             patchPath,
                             patchPath + ".out",
                             targetPath,
                             static_cast<int64_t>(targetText.size()),
                             Util::md5(targetText)};
  };
  test::VirtualEngine engine;
  auto first = PatchApplier::Submit(job(p("big.base"), bigBase, p("big.patch"), p("big.target"), bigTarget));
  PatchApplier::Submit(job(p("base"), base, p("a.patch"), p("target"), target)).reset();
  auto third = PatchApplier::Submit(job(p("base"), base, p("b.patch"), p("third.target"), target));
  ASSERT_TRUE(engine.StepUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return third->Done();
  }));
  ASSERT_TRUE(first->Done());
  EXPECT_EQ(first->outcome(), PatchApplier::Outcome::Applied);
  EXPECT_EQ(third->outcome(), PatchApplier::Outcome::Applied);
  EXPECT_EQ(test::ReadText(p("target")), "old");
  EXPECT_EQ(test::ReadText(p("third.target")), target);
  for (const char* gone : {"a.patch", "a.patch.out", "b.patch", "big.patch"}) EXPECT_FALSE(fs::exists(p(gone))) << gone;
}

}  // namespace
}  // namespace shell
