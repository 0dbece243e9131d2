// Staging of the next version while the game runs, its transfer at the next start, the
// pre-release download, and the reconciliation after a package change.
#include <gtest/gtest.h>

#include "config/GameVersion.h"
#include "launcher/UpdateFlow.h"
#include "launcher/PreReleaseDownloader.h"
#include "tests/launcher/LauncherFixture.h"

namespace shell {
namespace {

using test::Bdir;
using test::Files;
using test::LauncherWorld;
using test::Logged;

const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";
const Files kPackage = {{"a.txt", "alpha"}, {"b.txt", "bravo"}};
const Files kRemote = {{"a.txt", "alpha"}, {"b.txt", "bravo 2"}, {"c.txt", "charlie"}};

TEST(Staging, PreHotUpdateTwice) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, kRemote);
  world.Release("update_type = 2\ntarget = " + v2 + "\n");
  test::LogCapture log;

  // First start: the game starts at once while the changed files go to "PreHotUpdate/".
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_TRUE(Logged(log, "静默下载"));
  ASSERT_TRUE(world.RunUntil([&] { return world.DocExists("PreHotUpdate/" + Bdir() + "c.txt"); }, 10));
  world.RunFor(0.3);
  EXPECT_EQ(world.DocText("PreHotUpdate/" + Bdir() + "b.txt"), "bravo 2");
  EXPECT_EQ(world.DocText("version.txt"), v1);  // nothing live changed
  EXPECT_FALSE(world.DocExists(Bdir() + "b.txt"));

  // Second start: nothing left to fetch; the staged files move in and the version files
  // are written.
  log.Clear();
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "FinishHotUpdate"); }, 10));
  EXPECT_TRUE(Logged(log, "需要转移"));
  EXPECT_EQ(world.DocText(Bdir() + "b.txt"), "bravo 2");
  EXPECT_EQ(world.DocText(Bdir() + "c.txt"), "charlie");
  EXPECT_FALSE(world.DocExists("PreHotUpdate"));
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_EQ(world.server().FileRequests().size(), 2u);  // b and c, once each
  EXPECT_TRUE(world.InGame());
}

// A staged file that cannot be moved in at first is moved by the retry; the completed update
// keeps its version files.
TEST(Staging, TransferRetryKeepsTheCompletedUpdate) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, kRemote);
  world.Release("update_type = 2\ntarget = " + v2 + "\n");
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(10));
  ASSERT_TRUE(world.RunUntil([&] { return world.DocExists("PreHotUpdate/" + Bdir() + "c.txt"); }, 10));
  world.RunFor(0.3);
  const auto blocker = world.doc() / (Bdir() + "c.txt.part");
  std::filesystem::create_directories(blocker / "in-the-way");
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "transfer files failed files: 1"); }, 10));
  std::filesystem::remove_all(blocker);
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "FinishHotUpdate"); }, 10));
  world.RunFor(0.3);
  EXPECT_EQ(world.DocText(Bdir() + "c.txt"), "charlie");
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_TRUE(world.DocExists(Bdir() + "version_list"));
  EXPECT_TRUE(world.InGame());
}

TEST(Staging, BackgroundCheckForAStagedVersionStartsNothing) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, kRemote);
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(10));
  world.Release("update_type = 2\ntarget = " + v2 + "\n");
  test::LogCapture log;
  UpdateFlow::BackCheckVersion();
  ASSERT_TRUE(world.RunUntil([&] { return world.DocExists("PreHotUpdate/" + Bdir() + "c.txt"); }, 10));
  world.RunFor(0.3);
  UpdateFlow::BackCheckVersion();  // nothing left: the version counts as staged
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "需要转移.后台下载"); }, 10));
  EXPECT_EQ(GameVersion::BackgroundPreVersion->String, v2);
  const int lists = world.server().ContentRequests("/1.0/" + Bdir() + "version_list." + v2);
  UpdateFlow::BackCheckVersion();
  ASSERT_TRUE(world.RunUntil([&] { return world.server().Count("/auth/checkupdate") == 4; }, 5));
  world.RunFor(0.5);
  EXPECT_EQ(world.server().ContentRequests("/1.0/" + Bdir() + "version_list." + v2), lists);
  EXPECT_EQ(world.DocText("version.txt"), v1);
}

TEST(PreRelease, AnnounceCompleteTransfer) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, kRemote);
  world.Release("update_type = 0\ntarget = " + v1 + "\npre_download = " + v2 + "\n");
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(10));
  const std::string pre = std::string(PreReleaseDownloader::DirName) + "/";
  ASSERT_TRUE(world.RunUntil([&] { return world.DocExists(pre + "version_list"); }, 10));
  EXPECT_EQ(world.DocText(pre + "version.txt"), v2);
  EXPECT_EQ(world.DocText(pre + Bdir() + "c.txt"), "charlie");
  EXPECT_FALSE(world.DocExists(pre + Bdir() + "a.txt"));  // equal to the package copy
  EXPECT_EQ(world.DocText("version.txt"), v1);

  // The same announcement again: complete, nothing to do.
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_FALSE(GameVersion::PreDownloader->NeedDownloadPreRelease(*GameVersion::LocalVersion));
  EXPECT_TRUE(Logged(log, "PreReleaseVersion is up to date"));

  // Released as a hot update: the files move in first and none is fetched again.
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "FinishHotUpdate"); }, 10));
  EXPECT_TRUE(Logged(log, "GameVersionList.TransferPreReleaseFiles 2"));
  EXPECT_TRUE(Logged(log, "download_files is up to date"));
  EXPECT_FALSE(world.DocExists(std::string(PreReleaseDownloader::DirName)));
  EXPECT_EQ(world.DocText(Bdir() + "b.txt"), "bravo 2");
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_EQ(world.server().FileRequests().size(), 2u);
}

// Rules of the pre-release decision, one row each: announced, on disk, list complete, running.
TEST(PreRelease, NeedDownloadRules) {
  LauncherWorld world(v1, kPackage);
  world.Launch();
  struct Case {
    std::string announced, onDisk;
    bool complete;
    std::string running;
    bool need;
  } cases[] = {
      {"1.0.9", "", false, "1.0.8", true},
      {"1.0.9", "1.0.9", true, "1.0.8", false},
      {"1.0.9", "1.0.9", false, "1.0.8", true},  // interrupted download resumes
      {"1.0.9", "", false, "1.0.9", false},
      {"1.0.9", "1.0.10", false, "1.0.8", false},
      {"0.0.0", "", false, "0.0.0", false},
  };
  const std::string dir = world.doc().string() + "/" + PreReleaseDownloader::DirName;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced + " on disk '" + c.onDisk + "' running " + c.running);
    std::filesystem::remove_all(dir);
    if (!c.onDisk.empty()) test::WriteText(dir + "/version.txt", c.onDisk);
    if (c.complete) test::WriteText(dir + "/version_list", test::Gzip("a.txt|x|1\n"));
    PreReleaseDownloader d(c.announced);
    EXPECT_EQ(d.NeedDownloadPreRelease(Version(c.running)), c.need);
  }
}

// A newer package over a hot-updated area: the bundle, staging and pre-release directories
// go; the dynamic resources stay unless the area came from a version below 1.0.1000000001.
TEST(PackageChange, CleansTheHotUpdatedArea) {
  struct Case {
    std::string installed;
    bool dynSurvives;
  } cases[] = {{"1.0.1009008000", true}, {"1.0.1000000000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    LauncherWorld world(v2, kPackage);
    world.Release("update_type = 0\ntarget = " + v2 + "\n");
    test::WriteText(world.doc() / "transfered_version.txt", c.installed);
    test::WriteText(world.doc() / "version.txt", c.installed);
    test::WriteText(world.doc() / (Bdir() + "b.txt"), "old hot-updated");
    test::WriteText(world.doc() / (Bdir() + "dynamicres/bank.bin"), "bank");
    test::WriteText(world.doc() / ("PreHotUpdate/" + Bdir() + "b.txt"), "staged");
    test::WriteText(world.doc() / "PreReleaseUpdate/version.txt", "1.0.1009008009");
    world.Launch();
    ASSERT_TRUE(world.RunUntilInGame(10));
    EXPECT_FALSE(world.DocExists(Bdir() + "b.txt"));
    EXPECT_FALSE(world.DocExists("PreHotUpdate"));
    EXPECT_FALSE(world.DocExists("PreReleaseUpdate"));
    EXPECT_EQ(world.DocExists(Bdir() + "dynamicres/bank.bin"), c.dynSurvives);
    EXPECT_FALSE(world.DocExists("dynamicres"));
    EXPECT_EQ(world.DocText("transfered_version.txt"), v2);
    EXPECT_EQ(world.DocText("version.txt"), v2);
  }
}

// After a hot update, a dynamic file whose digest changed is deleted so that it is fetched
// again; one whose digest is unchanged stays.
TEST(PackageChange, HotUpdateDeletesChangedDynamicResources) {
  const Files dynOld = {{"bank1.bin", "one"}, {"bank2.bin", "two"}};
  const Files dynNew = {{"bank1.bin", "one"}, {"bank2.bin", "two v2"}};
  LauncherWorld world(v1, kPackage, dynOld);
  Files remote = kRemote;
  remote["dynamicres_version_list"] = test::Gzip(test::ListText(dynNew));
  world.Publish(v2, remote);
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  for (const auto& [name, content] : dynOld) test::WriteText(world.doc() / (Bdir() + "dynamicres/" + name), content);
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_TRUE(world.DocExists(Bdir() + "dynamicres/bank1.bin"));
  EXPECT_FALSE(world.DocExists(Bdir() + "dynamicres/bank2.bin"));
  EXPECT_EQ(world.DocText("dynamicres_version_list"), remote["dynamicres_version_list"]);
  EXPECT_TRUE(UpdateFlow::IsDynChanged());
}

}  // namespace
}  // namespace shell
