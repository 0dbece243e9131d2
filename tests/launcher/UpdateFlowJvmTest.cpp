// The update check and the hot update against lumora-devserver on loopback.
#include <gtest/gtest.h>

#include "config/GameVersion.h"
#include "launcher/DigestIndex.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/NginxFixture.h"

namespace shell {
namespace {

using test::Bdir;
using test::Files;
using test::LauncherWorld;
using test::Logged;

const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";
const Files kPackage = {{"a.txt", "alpha"}, {"b.txt", "bravo"}, {"sub/c.txt", "charlie"}};

// Every decision of the gate but the hot update and the staging, one row each.
TEST(UpdateCheck, GateDecisions) {
  struct Case {
    std::string type;
    const char* warning;
    bool entersGame;
  } cases[] = {
      {"0", "不需要更新", true},
      {"1", "强制更包", false},
      {"7", "Invalid UpdateType: 7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("updateType '" + c.type + "'");
    LauncherWorld world(v1, kPackage);
    world.Release("update_type = " + c.type + "\ntarget = " + v1 + "\ncountry = DE\n");
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntil([&] { return Logged(log, c.warning); }, 10));
    world.RunFor(0.3);
    EXPECT_EQ(world.InGame(), c.entersGame);
    EXPECT_EQ(world.server().Count("/auth/checkupdate"), 1);
    EXPECT_EQ(GameVersion::Country, "DE");
    EXPECT_EQ(GameVersion::RemoteVersion->String, v1);
    // The first start records the package version it reconciled the area with.
    EXPECT_EQ(world.DocText("transfered_version.txt"), v1);
    EXPECT_EQ(world.DocText("version.txt"), v1);
  }
}

// The funnel event 2002 is reported after the decision's action (without a network manager
// every report is logged as not sent, in call order).
TEST(UpdateCheck, CheckEndIsReportedAfterTheAction) {
  struct Case {
    const char* type;
    const char* action;
  } cases[] = {{"0", "gotoGame!!!!!!"}, {"1", "CheckUpdate: UpdateApp"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("updateType ") + c.type);
    LauncherWorld world(v1, kPackage);
    world.WithLoadingScreen(v1, kPackage);
    world.Release(std::string("update_type = ") + c.type + "\ntarget = " + v1 + "\n");
    test::LogCapture log;
    world.Launch(false);
    ASSERT_TRUE(world.RunUntil([&] { return Logged(log, c.action); }, 10));
    world.RunFor(0.2);
    const auto entries = log.Entries();
    auto at = [&](const std::string& text) {
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].condition.find(text) != std::string::npos) return static_cast<long>(i);
      return -1L;
    };
    ASSERT_GE(at("2002 not sent"), 0);
    EXPECT_GT(at("2002 not sent"), at(c.action));
  }
}

TEST(UpdateCheck, FirstRequestWaitsHalfASecondAndCarriesTheVersions) {
  LauncherWorld world(v1, kPackage);
  world.Launch();
  world.RunFor(0.35);
  EXPECT_EQ(world.server().Count("/auth/checkupdate"), 0);
  ASSERT_TRUE(world.RunUntilInGame());
  // The funnel reports are posted without waiting: give the last of them time to arrive.
  std::string log;
  for (int i = 0; i < 50; ++i) {
    log = world.server().Get("/_dev/log");
    if (log.find(R"(\"key\":\"prepare_first_launch_end)") != std::string::npos) break;
    world.RunFor(0.1);
  }
  EXPECT_NE(log.find(R"(\"version\":\")" + v1 + R"(\",\"pkg_version\":\")" + v1), std::string::npos) << log;
  // The funnel reached the recorder: launch, check begin and end, hand-over.
  for (const char* step : {"launchgame", "check_update_begin", "check_update_end", "prepare_first_launch_end"})
    EXPECT_NE(log.find(std::string(R"(\"key\":\")") + step), std::string::npos) << step;
}

TEST(UpdateCheck, GotoGameTwiceAddsOneGameRoot) {
  LauncherWorld world(v1, kPackage);
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame());
  Main::Instance->GotoGame();
  world.RunFor(0.1);
  EXPECT_EQ(world.rootObject()->GetComponents<KSGame>().size(), 1u);
}

// Failed checks: three silent retries, then the login-failed dialog after the fourth; the
// counter restarts after the dialog.
TEST(UpdateCheck, RetriesThenGivesUp) {
  struct Case {
    const char* fault;
    int failures;
    bool entersGame;
    int checks;
  } cases[] = {
      {"gate-500", 3, true, 4},
      {"gate-bad-json", 3, true, 4},
      {"gate-down", 4, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " x" + std::to_string(c.failures));
    LauncherWorld world(v1, kPackage);
    world.server().Fault(c.fault, c.failures);
    test::LogCapture log;
    world.Launch();
    if (c.entersGame) {
      ASSERT_TRUE(world.RunUntilInGame(15));
    } else {
      world.RunFor(5.5);
      EXPECT_FALSE(world.InGame());
    }
    EXPECT_EQ(world.server().Count("/auth/checkupdate"), c.checks);
    EXPECT_EQ(GameVersion::retryCount, 0);
    // A failed transfer writes the network manager's failure line; an answer that is not
    // JSON arrived and is refused after it.
    const bool transportFails = std::string(c.fault) != "gate-bad-json";
    EXPECT_EQ(Logged(log, "NetworkManager post err, url: " + world.server().Url() + "/auth/checkupdate, code: "),
              transportFails);
    EXPECT_EQ(Logged(log, "Json Deserialize Failed"), !transportFails);
  }
}

// The hot update fetches only what differs from both the document area and the package,
// checks every digest, and writes the version files last.
TEST(HotUpdate, DownloadsChangedFilesAndEntersTheGame) {
  LauncherWorld world(v1, kPackage);
  const Files remote = {{"a.txt", "alpha"}, {"b.txt", "bravo 2"}, {"sub/c.txt", "charlie"}, {"d.txt", "delta"}};
  world.Publish(v2, remote);
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  world.server().Fault("corrupt-body", 1, "b.txt");  // arrives damaged once, is fetched again
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(20));
  EXPECT_TRUE(Logged(log, "正常热更"));
  EXPECT_TRUE(Logged(log, "md5 not match"));
  EXPECT_TRUE(Logged(log, "FinishHotUpdate1111111111111111111111111111111111111111111111111"));
  EXPECT_EQ(world.DocText(Bdir() + "b.txt"), "bravo 2");
  EXPECT_EQ(world.DocText(Bdir() + "d.txt"), "delta");
  EXPECT_FALSE(world.DocExists(Bdir() + "a.txt"));  // the package copy is current
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_EQ(test::Gunzip(world.DocText(Bdir() + "version_list")), test::ListText(remote));
  auto fetched = world.server().FileRequests();
  std::sort(fetched.begin(), fetched.end());
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(world.server().ContentRequests(fetched[0]), 2);  // the damaged copy and the good one
  EXPECT_NE(fetched[0].find("b.txt."), std::string::npos);
  EXPECT_NE(fetched[1].find("d.txt."), std::string::npos);
  EXPECT_EQ(GameVersion::LocalVersion->String, v2);
  // One summary line of the listed files and bytes (the damaged copy fetched again counts
  // once), after one progress line at each quarter of the bytes.
  const auto summary = log.Matching("Hot update finished: ");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_NE(summary[0].condition.find("Hot update finished: 2 files, 12 B in "), std::string::npos)
      << summary[0].condition;
  EXPECT_EQ(summary[0].condition.find("patch"), std::string::npos);
  const auto quarters = log.Matching("Hot update: ");
  ASSERT_EQ(quarters.size(), 3u);
  for (int q = 0; q < 3; ++q) {
    const std::string start = "Hot update: " + std::to_string(25 * (q + 1)) + " % (";
    EXPECT_NE(quarters[q].condition.find(start), std::string::npos) << quarters[q].condition;
  }
  EXPECT_NE(quarters[2].condition.find("of 12 B), "), std::string::npos) << quarters[2].condition;

  // A second start with the same answer finds everything present: no download, and the
  // digests come from the index instead of the files.
  const int64_t hashed = DigestIndex::HashedCount();
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(20));
  EXPECT_EQ(world.server().FileRequests().size(), 2u);
  EXPECT_TRUE(Logged(log, "download_files is up to date"));
  EXPECT_EQ(DigestIndex::HashedCount(), hashed);
}

// Without an answer from the content server the update never claims the new version.
TEST(HotUpdate, UnreachableListKeepsTrying) {
  LauncherWorld world(v1, kPackage);
  world.Release("update_type = 3\ntarget = " + v2 + "\n");  // nothing published
  test::LogCapture log;
  world.Launch();
  world.RunFor(3.0);
  EXPECT_FALSE(world.InGame());
  EXPECT_GE(log.Matching("Get remote version list failed: ").size(), 2u);
  EXPECT_EQ(world.DocText("version.txt"), v1);
  world.Publish(v2, {{"a.txt", "alpha 2"}});
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_EQ(world.DocText("version.txt"), v2);
}

// A large file whose transfer broke off halfway is completed with a range request for the
// rest, and the whole is still checked by its digest.
TEST(HotUpdate, ResumesAnInterruptedLargeFile) {
  LauncherWorld world(v1, kPackage);
  std::string big(600 * 1024, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
  world.Publish(v2, {{"big.bin", big}});
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  world.server().Fault("reset-body", 1, "big.bin");
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(20));
  EXPECT_TRUE(Logged(log, "resuming "));
  EXPECT_EQ(world.DocText(Bdir() + "big.bin"), big);
  auto fetched = world.server().FileRequests();
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(world.server().ContentRequests(fetched[0]), 2);
  EXPECT_FALSE(world.DocExists(Bdir() + "big.bin.part"));
}

// The same update from nginx serving the content tree.
TEST(HotUpdate, FromNginx) {
  LauncherWorld world(v1, kPackage);
  test::NginxServer nginx(world.content());
  if (!nginx.available()) GTEST_SKIP() << "no nginx at " << test::NginxServer::kBinary;
  world.UseContentServer(nginx.Url(), v1, kPackage);
  std::string big(1 << 20, 'n');
  big[12345] = '!';
  const Files remote = {{"a.txt", "alpha"}, {"b.txt", "bravo 2"}, {"big.bin", big}};
  world.Publish(v2, remote);
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  world.Launch();
  ASSERT_TRUE(world.RunUntilInGame(20));
  EXPECT_EQ(world.DocText(Bdir() + "b.txt"), "bravo 2");
  EXPECT_EQ(world.DocText(Bdir() + "big.bin"), big);
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_TRUE(world.server().FileRequests().empty());  // nothing came from the dev server
}

// Too little free space stops the download before any byte is fetched and says how much is
// needed; once space is there the same run goes on.
TEST(HotUpdate, WaitsForFreeSpace) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, {{"a.txt", std::string(5000, 'a')}, {"b.txt", "bravo"}});
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  Settings::Set("launcher.free_space_limit", "1000");
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "Not enough storage space: the update needs 5000 bytes, 1000 are free"); }, 10));
  world.RunFor(1.5);
  EXPECT_TRUE(world.server().FileRequests().empty());
  EXPECT_FALSE(world.InGame());
  Settings::Set("launcher.free_space_limit", "-1");
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_EQ(world.DocText("version.txt"), v2);
}

// A file that failed (here: damaged) is fetched again only once there is room for it.
TEST(HotUpdate, RetryPassWaitsForFreeSpace) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, {{"a.txt", std::string(5000, 'a')}});
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  world.server().Fault("corrupt-body", 1, "a.txt");
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "md5 not match"); }, 10));
  Settings::Set("launcher.free_space_limit", "100");
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "Not enough storage space: the update needs 5000 bytes, 100 are free"); }, 10));
  world.RunFor(1.2);
  EXPECT_EQ(world.server().ContentRequests(world.server().FileRequests().at(0)), 1);
  Settings::Set("launcher.free_space_limit", "-1");
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_EQ(world.DocText(Bdir() + "a.txt"), std::string(5000, 'a'));
}

}  // namespace
}  // namespace shell
