// The content server and the gate as an attacker runs them, on loopback: names that leave
// the document area, lists replayed for another version, answers that are not versions,
// bodies and lists that never end, lists that cannot be used, and a full disk.
#include <gtest/gtest.h>

#include <random>

#include "config/GameVersion.h"
#include "launcher/HULoading.h"
#include "launcher/ListSignature.h"
#include "platform/base/Text.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/HostileServer.h"

namespace shell {
namespace {

using test::Bdir;
using test::Files;
using test::HostileServer;
using test::LauncherWorld;
using test::Logged;

const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";
const Files kPackage = {{"a.txt", "alpha"}, {"b.txt", "bravo"}};

std::string ListPath(const std::string& version) {
  return "/" + GameVersion::MajorDir(version) + "/" + Bdir() + "version_list." + version;
}
std::string FilePath(const std::string& version, const std::string& name, const std::string& content) {
  return "/" + GameVersion::MajorDir(version) + "/" + Bdir() + name + "." + Util::md5(content);
}
std::string Line(const std::string& name, const std::string& content) {
  return name + "|" + Util::md5(content) + "|" + std::to_string(content.size()) + "\n";
}

// A world whose content server is the hostile one, at v1, told to hot update to v2.
struct HostileWorld {
  explicit HostileWorld(bool loadingScreen = false) : world(v1, kPackage) {
    if (loadingScreen) world.WithLoadingScreen(v1, kPackage);
    world.UseContentServer(content.Url(), v1, kPackage);
    world.Release("update_type = 3\ntarget = " + v2 + "\n");
  }
  void List(const std::string& text) { content.Serve(ListPath(v2), HostileServer::Bytes(test::Gzip(text))); }
  void File(const std::string& name, const std::string& text) {
    content.Serve(FilePath(v2, name, text), HostileServer::Bytes(text));
  }
  HostileServer content;
  LauncherWorld world;
};

// A list name is a path below the bundle directory: names that climb out of it, absolute
// names, names with NUL or control characters, empty segments and overlong names are
// malformed lines; the valid entries of the same list are used.
TEST(HostileContent, ListNamesStayBelowTheBundleDirectory) {
  HostileWorld w;
  const auto root = w.world.doc().parent_path();
  const std::string evil = "evil";
  const std::string names[] = {
      "../../../escape.txt",
      (root / "absolute.txt").string(),
      "sub/../../../../escape2.txt",
      std::string("nul\0cut.txt", 11),
      "ctl\x01.txt",
      "a//b.txt",
      "./dot.txt",
      "dir/",
      std::string(300, 'n') + ".txt",
  };
  std::string list = Line("a.txt", "alpha 2");
  for (const auto& n : names) list += Line(n, evil);
  w.List(list);
  w.File("a.txt", "alpha 2");
  w.content.ServeSuffix("." + Util::md5(evil), HostileServer::Bytes(evil));
  test::LogCapture log;
  w.world.Launch();
  ASSERT_TRUE(w.world.RunUntilInGame(15));
  EXPECT_EQ(w.world.DocText(Bdir() + "a.txt"), "alpha 2");
  EXPECT_EQ(w.world.DocText("version.txt"), v2);
  for (const char* outside : {"escape.txt", "escape2.txt", "absolute.txt"})
    EXPECT_FALSE(std::filesystem::exists(root / outside)) << outside;
  for (const char* inside : {"nul", "a", "dot.txt", "dir"}) EXPECT_FALSE(w.world.DocExists(Bdir() + inside)) << inside;
  EXPECT_EQ(log.Matching("Invalid file info: ").size(), std::size(names));
  for (const auto& p : w.content.Paths()) EXPECT_EQ(p.find(Util::md5(evil)), std::string::npos) << p;
}

// A signed list is accepted only for the version the gate named: the content server cannot
// serve a release's correctly signed list under another version's address (replay, rollback).
TEST(HostileContent, SignedListIsBoundToItsVersion) {
  test::TempDir dir;
  const std::string cmd = "openssl genpkey -algorithm ed25519 -out " + (dir.path() / "key.pem").string() +
                          " 2>/dev/null && openssl pkey -in " + (dir.path() / "key.pem").string() +
                          " -pubout -outform DER | tail -c 32 | base64 > " + (dir.path() / "pub.txt").string();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string pub = std::string(text::Trim(test::ReadText(dir.path() / "pub.txt")));
  // The sample packed as its release does it (version 1.0.1009008000), signed.
  const std::string pack = std::string(LUMORA_BINARY_DIR) + "/tools/lumora-pack/lumora-pack " + LUMORA_SOURCE_DIR +
                           "/sample --app " + (dir.path() / "app").string() + " --server " +
                           (dir.path() / "tree").string() + " --sign " + (dir.path() / "key.pem").string() +
                           " >/dev/null";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  const auto released = dir.path() / "tree/1.0" / Bdir() / "version_list.1.0.1009008000";
  const std::string body = test::ReadText(released), sig = test::ReadText(released.string() + ".sig");

  const std::string older = "1.0.1009007000", newer = "1.0.1009008005";
  for (const std::string& target : {newer, std::string("1.0.1009007500")}) {
    SCOPED_TRACE(target);
    LauncherWorld world(older, kPackage);
    HostileServer content;
    world.UseContentServer(content.Url(), older, kPackage);
    content.Serve(ListPath(target), HostileServer::Bytes(body));
    content.Serve(ListPath(target) + ".sig", HostileServer::Bytes(sig));
    world.Release("update_type = 3\ntarget = " + target + "\n");
    Settings::Set(ListSignature::kPublicKeySetting, pub);
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "version list signature rejected"); }, 10));
    world.RunFor(0.3);
    EXPECT_FALSE(world.InGame());
    EXPECT_EQ(world.DocText("version.txt"), older);
    for (const auto& p : content.Paths()) EXPECT_NE(p.find("version_list"), std::string::npos) << "fetched " << p;
    Settings::Set(ListSignature::kPublicKeySetting, "");
  }
}

// A gate target that is not a version is an invalid answer: nothing is written, and a later
// launch still reaches the gate. A version file that cannot be read does not stop the launch.
TEST(HostileGate, TargetThatIsNotAVersionIsNeverWritten) {
  for (const std::string& target :
       std::vector<std::string>{"1.1", "1.0.1009008001x", "1.0.-1", "", "1.0.1009008001.7"}) {
    SCOPED_TRACE("target '" + target + "'");
    LauncherWorld world(v1, kPackage);
    if (!target.empty()) world.Publish(target, {{"a.txt", "alpha 2"}});
    world.Release("update_type = 3\ntarget = " + target + "\n");
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntil([&] { return world.server().Count("/auth/checkupdate") == 4; }, 10));
    world.RunFor(0.3);
    EXPECT_FALSE(world.InGame());
    EXPECT_TRUE(Logged(log, "Json Deserialize Failed"));
    EXPECT_FALSE(Logged(log, "正常热更"));
    EXPECT_EQ(world.DocText("version.txt"), v1);
    EXPECT_TRUE(world.server().FileRequests().empty());
    world.Release("update_type = 0\ntarget = " + v1 + "\n");
    world.Launch();
    ASSERT_TRUE(world.RunUntilInGame(10));
  }
}

TEST(HostileGate, UnreadableVersionFileFallsBackToThePackage) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> spoil;
  } cases[] = {
      {"two fields", [](const auto& doc) { test::WriteText(doc / "version.txt", "1.1"); }},
      {"not a number", [](const auto& doc) { test::WriteText(doc / "version.txt", "\xff\xfe garbage"); }},
      {"a directory", [](const auto& doc) { std::filesystem::create_directories(doc / "version.txt" / "x"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherWorld world(v1, kPackage);
    test::WriteText(world.doc() / "transfered_version.txt", v1);
    c.spoil(world.doc());
    world.Launch();
    ASSERT_TRUE(world.RunUntilInGame(10));
    EXPECT_EQ(world.server().Count("/auth/checkupdate"), 1);
  }
}

// The gate's decision is one of the four decimal values; anything else that is not a decimal
// number is an invalid answer, and a number outside them is the invalid decision.
TEST(HostileGate, UpdateTypeIsStrictlyDecimal) {
  struct Case {
    std::string type;
    const char* logged;
  } cases[] = {
      {"4294967299", "Json Deserialize Failed"}, {"", "Json Deserialize Failed"}, {"+3", "Json Deserialize Failed"},
      {"3.0", "Json Deserialize Failed"},        {"9", "Invalid UpdateType: 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("updateType '" + c.type + "'");
    LauncherWorld world(v1, kPackage);
    world.Publish(v2, {{"a.txt", "alpha 2"}});
    world.Release("update_type = " + c.type + "\ntarget = " + v2 + "\n");
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntil([&] { return Logged(log, c.logged); }, 10));
    world.RunFor(0.5);
    EXPECT_FALSE(world.InGame());
    EXPECT_FALSE(Logged(log, "正常热更"));
    EXPECT_EQ(world.DocText("version.txt"), v1);
  }
}

// A gate answer of 128 MB: refused once it passes a small limit, with the network manager's
// failure line, and no log line quotes more than an excerpt of it.
TEST(HostileGate, HugeAnswerIsCutOff) {
  LauncherWorld world(v1, kPackage);
  HostileServer gate;
  world.UseGateServer(gate.Url(), v1, kPackage);
  const std::string head = R"({"isWhiteDevice": "false", "updateType": "0", "target": ")" + v1 + R"(", "x": ")";
  gate.Serve("/auth/checkupdate", HostileServer::Padded(head, 'x', 32u << 20));
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return gate.Requests("/auth/checkupdate") == 4; }, 30));
  world.RunFor(0.5);
  EXPECT_FALSE(world.InGame());
  EXPECT_TRUE(Logged(log, "NetworkManager post err, url: " + gate.Url() + "/auth/checkupdate"));
  EXPECT_LT(gate.Sent("/auth/checkupdate"), 4 * (16u << 20)) << "the answers were read on";
  for (const auto& e : log.Entries()) EXPECT_LT(e.condition.size(), 4096u) << e.condition.substr(0, 200);
}

// List bodies past the list limit, lists that inflate past the text limit, files that grow
// past their listed size: each is a failed attempt, stopped at once.
TEST(HostileContent, ListBombsStopAtTheirLimits) {
  std::mt19937 random(7);
  std::string noise;
  while (noise.size() < 300000) noise += "junk" + std::to_string(random()) + "\n";
  struct Case {
    const char* name;
    const char* setting;
    std::function<std::string()> body;  // gzip bytes of the list
    const char* complaint;
  } cases[] = {
      {"body past the list limit", "launcher.list_max_bytes",
       [&] { return test::Gzip(Line("a.txt", "alpha 2") + noise); }, "exceeds the limit of 65536 bytes"},
      {"inflates past the text limit", "launcher.list_max_text_bytes",
       [&] { return test::Gzip(Line("a.txt", "alpha 2") + std::string(64u << 20, '\n')); },
       "inflates past 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostileWorld w;
    Settings::Set(c.setting, "65536");
    w.content.Serve(ListPath(v2), HostileServer::Bytes(c.body()));
    w.File("a.txt", "alpha 2");
    test::LogCapture log;
    w.world.Launch();
    ASSERT_TRUE(w.world.RunUntil([&] { return Logged(log, c.complaint); }, 10));
    w.world.RunFor(0.3);
    EXPECT_FALSE(w.world.InGame());
    EXPECT_EQ(w.world.DocText("version.txt"), v1);
    EXPECT_EQ(w.content.Requests(FilePath(v2, "a.txt", "alpha 2")), 0);
    Settings::Set(c.setting, "");
  }
}

TEST(HostileContent, DownloadIsBoundedByItsListedSize) {
  const std::string good(358, 'g');
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "with a length");
    HostileWorld w;
    w.List(Line("big.bin", good));
    const std::string path = FilePath(v2, "big.bin", good);
    w.content.Serve(path, {HostileServer::Padded(good, 'x', 128u << 20, chunked), HostileServer::Bytes(good)});
    test::LogCapture log;
    w.world.Launch();
    ASSERT_TRUE(w.world.RunUntilInGame(20));
    EXPECT_EQ(w.world.DocText(Bdir() + "big.bin"), good);
    EXPECT_EQ(w.content.Requests(path), 2);
    EXPECT_LT(w.content.Sent(path), 64u << 20) << "the oversized body was read on";
    EXPECT_TRUE(Logged(log, "more than the listed 358 bytes"));
  }
}

// A list without a single valid entry cannot be used: nothing is stamped.
TEST(HostileContent, ListWithoutValidEntriesIsRefused) {
  for (const std::string& text : {std::string(), std::string("<html><body>502 Bad Gateway</body></html>\n")}) {
    SCOPED_TRACE("'" + text + "'");
    HostileWorld w;
    w.List(text);
    test::LogCapture log;
    w.world.Launch();
    ASSERT_TRUE(w.world.RunUntil([&] { return Logged(log, "version list has no valid entry"); }, 10));
    w.world.RunFor(0.3);
    EXPECT_FALSE(w.world.InGame());
    EXPECT_EQ(w.world.DocText("version.txt"), v1);
    EXPECT_FALSE(w.world.DocExists(Bdir() + "version_list"));
  }
}

// The version moves only after its list is safely written; the update goes on once it can be.
TEST(HotUpdateSave, VersionMovesOnlyAfterItsList) {
  LauncherWorld world(v1, kPackage);
  world.Publish(v2, {{"a.txt", "alpha 2"}});
  world.Release("update_type = 3\ntarget = " + v2 + "\n");
  // The list cannot replace what lies at its path.
  std::filesystem::create_directories(world.doc() / (Bdir() + "version_list") / "in-the-way");
  test::LogCapture log;
  world.Launch();
  ASSERT_TRUE(world.RunUntil([&] { return Logged(log, "cannot save the version list"); }, 15));
  world.RunFor(1.5);
  EXPECT_FALSE(world.InGame());
  EXPECT_EQ(world.DocText("version.txt"), v1);
  std::filesystem::remove_all(world.doc() / (Bdir() + "version_list"));
  ASSERT_TRUE(world.RunUntilInGame(10));
  EXPECT_EQ(world.DocText("version.txt"), v2);
  EXPECT_EQ(test::Gunzip(world.DocText(Bdir() + "version_list")), Line("a.txt", "alpha 2"));
}

// A long text in a dialog is cut to a bounded length.
TEST(LoadingScreen, DialogTextIsBounded) {
  LauncherWorld world(v1, kPackage);
  world.WithLoadingScreen(v1, kPackage);
  world.Launch();
  ASSERT_TRUE(world.RunUntil([] { return HULoading::ins != nullptr; }, 10));
  HULoading::AlertRetry(std::string(1 << 16, 'x'), nullptr);
  UI_Alert* alert = world.Dialog();
  ASSERT_NE(alert, nullptr);
  const std::string shown = alert->m_content->text();
  EXPECT_LE(shown.size(), 1024u);
  EXPECT_EQ(shown.substr(0, 100), std::string(100, 'x'));
  EXPECT_TRUE(shown.ends_with("\xE2\x80\xA6"));  // an ellipsis says it was cut
}

// With the document area full, the retry dialog shows what is needed; the launcher checks
// again every second by itself and goes on once space is there, and Retry checks at once.
TEST(HotUpdateSpace, FullDiskRecoversByItselfAndOnRetry) {
  for (bool pressRetry : {false, true}) {
    SCOPED_TRACE(pressRetry ? "Retry" : "by itself");
    LauncherWorld world(v1, kPackage);
    world.WithLoadingScreen(v1, kPackage);
    world.Publish(v2, {{"a.txt", std::string(5000, 'a')}});
    world.Release("update_type = 3\ntarget = " + v2 + "\n");
    Settings::Set("launcher.free_space_limit", "1000");
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntil([&] { return world.Dialog() != nullptr; }, 10));
    EXPECT_NE(world.Dialog()->m_content->text().find("5000 bytes"), std::string::npos);
    if (pressRetry) {
      world.PressLeft();  // still full: the dialog comes back
      world.RunFor(0.3);
      ASSERT_NE(world.Dialog(), nullptr);
      Settings::Set("launcher.free_space_limit", "-1");
      world.PressLeft();
    } else {
      world.RunFor(2.2);
      EXPECT_GE(log.Matching("Not enough storage space").size(), 2u);
      Settings::Set("launcher.free_space_limit", "-1");
    }
    ASSERT_TRUE(world.RunUntilInGame(10));
    EXPECT_EQ(world.Dialog(), nullptr);
    EXPECT_EQ(world.DocText("version.txt"), v2);
  }
}

}  // namespace
}  // namespace shell
