// Hot updates that fetch changed files as patches, through the whole launch against the dev
// server: the patch index comes with the version list and is used only as it stands.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "launcher/PatchIndex.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/ZstdPatch.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using test::Bdir;
using test::LauncherWorld;
using test::Logged;

const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";
const std::string v3 = "1.0.1009008002";

std::string Blob(uint32_t seed, size_t size) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}
// A few spans rewritten and some bytes inserted.
std::string Edit(std::string s, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int n = 0; n < 4; ++n) {
    const size_t at = rng() % (s.size() - 2000);
    for (size_t i = 0; i < 1000; ++i) s[at + i] = static_cast<char>(rng());
  }
  s.insert(rng() % s.size(), std::string(300, 'i'));
  return s;
}

using Patch = std::tuple<std::string, std::string, std::string>;  // name, base content, target content

// Writes each patch beside the files of `version` and the index that lists them.
void PublishPatches(const fs::path& content, const std::string& version, const std::vector<Patch>& patches) {
  const fs::path dir = content / GameVersion::MajorDir(version) / Bdir();
  std::string index;
  for (const auto& [name, base, target] : patches) {
    const std::string patch = test::MakeZstdPatch(base, target);
    const PatchEntry e{name, Util::md5(base), Util::md5(target), Util::md5(patch), static_cast<int64_t>(patch.size())};
    test::WriteText(dir / PatchIndex::PatchFileName(name, e.baseMD5, e.targetMD5), patch);
    index += PatchIndex::Line(e);
  }
  test::WriteText(dir / PatchIndex::FileName(version), test::Gzip(index));
}

std::string PatchPath(const std::string& version, const std::string& name, const std::string& base,
                      const std::string& target) {
  return "/" + GameVersion::MajorDir(version) + "/" + Bdir() +
         PatchIndex::PatchFileName(name, Util::md5(base), Util::md5(target));
}
std::string WholePath(const std::string& version, const std::string& name, const std::string& content) {
  return "/" + GameVersion::MajorDir(version) + "/" + Bdir() + name + "." + Util::md5(content);
}

// The first update patches the package's copy, the next one the document copy the first
// made; a release without an index fetches the changed file whole.
TEST(DeltaUpdate, PatchesThePackagedCopyThenTheDocumentCopy) {
  const std::string a1 = Blob(1, 400000), a2 = Edit(a1, 2), a3 = Edit(a2, 3), a4 = Edit(a3, 4);
  LauncherWorld world(v1, {{"a.bin", a1}, {"b.txt", "bravo"}});
  world.Publish(v2, {{"a.bin", a2}, {"b.txt", "bravo 2"}});
  PublishPatches(world.content(), v2, {{"a.bin", a1, a2}});
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  // A work file of an attempt a kill stopped.
  test::WriteText(world.doc() / "PatchTemp/0123-1.out", "stale");
  {
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntilInGame(20));
    EXPECT_TRUE(Logged(log, "download_files: 1 of 2 files came as patches"));
    EXPECT_TRUE(Logged(log, "1 by patch and 1 whole"));
  }
  EXPECT_EQ(world.DocText(Bdir() + "a.bin"), a2);
  EXPECT_EQ(world.DocText(Bdir() + "b.txt"), "bravo 2");
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_EQ(world.server().ContentRequests(PatchPath(v2, "a.bin", a1, a2)), 1);
  EXPECT_EQ(world.server().ContentRequests(WholePath(v2, "a.bin", a2)), 0);
  EXPECT_FALSE(world.DocExists("PatchTemp/0123-1.out"));

  world.Publish(v3, {{"a.bin", a3}, {"b.txt", "bravo 2"}});
  PublishPatches(world.content(), v3, {{"a.bin", a2, a3}, {"a.bin", a1, a3}});
  world.Release("update_type = 3\ntarget = " + v3 + "\n");
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(20));
  EXPECT_EQ(world.DocText(Bdir() + "a.bin"), a3);
  EXPECT_EQ(world.server().ContentRequests(PatchPath(v3, "a.bin", a2, a3)), 1);
  EXPECT_EQ(world.server().ContentRequests(PatchPath(v3, "a.bin", a1, a3)), 0);
  EXPECT_EQ(world.server().ContentRequests(WholePath(v3, "a.bin", a3)), 0);

  const std::string v4 = "1.0.1009008003";
  world.Publish(v4, {{"a.bin", a4}, {"b.txt", "bravo 2"}});
  world.Release("update_type = 3\ntarget = " + v4 + "\n");
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(20));
  EXPECT_EQ(world.DocText(Bdir() + "a.bin"), a4);
  EXPECT_EQ(world.server().ContentRequests(WholePath(v4, "a.bin", a4)), 1);
}

// An index the launcher cannot use as it stands is not used at all, and the update goes on
// with whole files: past its size limit, inflating past its text limit, not gzip, or with
// no valid line.
TEST(DeltaUpdate, UnusableIndexMeansWholeFiles) {
  const std::string a1 = Blob(5, 200000), a2 = Edit(a1, 6);
  const std::string patch = test::MakeZstdPatch(a1, a2);
  const std::string line =
      PatchIndex::Line({"a.bin", Util::md5(a1), Util::md5(a2), Util::md5(patch), static_cast<int64_t>(patch.size())});
  struct Case {
    const char* name;
    std::string index;
    const char* logged;
  };
  const Case cases[] = {
      {"past 16 MiB", test::Gzip(line) + Blob(7, PatchIndex::kMaxBytes), "no patch index at"},
      {"inflates past 64 MiB", test::Gzip(line + std::string(PatchIndex::kMaxTextBytes, '\n')), "inflates past"},
      {"not gzip", line, "not used"},
      {"no valid line", test::Gzip("a.bin|" + Util::md5(a1) + "|" + Util::md5(a2) + "|nope|12\n"), ": 0 patches"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherWorld world(v1, {{"a.bin", a1}});
    world.Publish(v2, {{"a.bin", a2}});
    const fs::path dir = world.content() / "1.0" / Bdir();
    test::WriteText(dir / PatchIndex::PatchFileName("a.bin", Util::md5(a1), Util::md5(a2)), patch);
    test::WriteText(dir / PatchIndex::FileName(v2), c.index);
    world.Release("update_type = 3\ntarget = " + v2 + "\n");
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntilInGame(20));
    EXPECT_TRUE(Logged(log, c.logged));
    EXPECT_EQ(world.DocText(Bdir() + "a.bin"), a2);
    EXPECT_EQ(world.server().ContentRequests(PatchPath(v2, "a.bin", a1, a2)), 0);
    EXPECT_EQ(world.server().ContentRequests(WholePath(v2, "a.bin", a2)), 1);
  }
}

}  // namespace
}  // namespace shell
