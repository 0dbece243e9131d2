// kill -9 at random moments of a hot update: the document area never claims a version its
// files do not match, and the next start converges to the target.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/launcher/LauncherFixture.h"

namespace shell {
namespace {

using test::Bdir;

const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";

pid_t StartShell(const std::filesystem::path& app, const std::filesystem::path& doc, const char* out = "/dev/null") {
  std::string exe = std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell";
  std::vector<std::string> args = {exe,   "run",       "--app", app.string(), "--data", doc.string(),
                                   "--log-level", "Info", "--seconds", "30", "--quit-in-game", "2"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

// The sample content packed as the installed version and as a larger next version whose
// many bundles take a while over a slow link, and whose large bundles the installed version
// already has come as patches.
TEST(CrashConsistency, KilledTwentyTimesThenConverges) {
  test::TempDir dir;
  const auto root = dir.path();
  const std::string pack = std::string(LUMORA_BINARY_DIR) + "/tools/lumora-pack/lumora-pack";
  const std::string sample = std::string(LUMORA_SOURCE_DIR) + "/sample";
  std::mt19937 rng(1234);
  ASSERT_EQ(Shell("cp -r " + sample + " " + (root / "src1").string()), 0);
  std::string packJson = test::ReadText(root / "src1/pack.json");
  packJson.replace(packJson.find("\"rules\": ["), 10,
                   "\"rules\": [{\"Dir\": \"Large\", \"Strategy\": \"SingleFile\"}, ");
  test::WriteText(root / "src1/pack.json", packJson);
  std::vector<std::string> large(3, std::string(2 << 20, 'x'));
  for (auto& content : large)
    for (auto& ch : content) ch = static_cast<char>('a' + rng() % 26);
  for (size_t i = 0; i < large.size(); ++i)
    test::WriteText(root / ("src1/assets/Large/l" + std::to_string(i) + ".txt"), large[i]);
  ASSERT_EQ(Shell(pack + " " + (root / "src1").string() + " --app " + (root / "app").string() + " --server " +
                (root / "content").string() + " >/dev/null"),
            0);
  ASSERT_EQ(Shell("cp -r " + (root / "src1").string() + " " + (root / "src2").string()), 0);
  packJson.replace(packJson.find(v1), v1.size(), v2);
  packJson.replace(packJson.find("\"rules\": ["), 10, "\"rules\": [{\"Dir\": \"Big\", \"Strategy\": \"SingleFile\"}, ");
  test::WriteText(root / "src2/pack.json", packJson);
  for (size_t i = 0; i < large.size(); ++i) {
    large[i].replace(large[i].size() / 2, 5000, std::string(5000, 'z'));
    test::WriteText(root / ("src2/assets/Large/l" + std::to_string(i) + ".txt"), large[i]);
  }
  for (int i = 0; i < 30; ++i) {
    std::string content(30000 + rng() % 30000, 'x');
    for (auto& ch : content) ch = static_cast<char>('a' + rng() % 26);
    test::WriteText(root / ("src2/assets/Big/b" + std::to_string(i) + ".txt"), content);
  }
  ASSERT_EQ(Shell(pack + " " + (root / "src2").string() + " --app " + (root / "app2").string() + " --server " +
                (root / "content").string() + " >/dev/null"),
            0);
  test::WriteText(root / "release.txt", "update_type = 3\ntarget = " + v2 + "\n");
  test::DevServer server(root / "release.txt", root / "content");
  std::string config = test::ReadText(root / "app/config.json");
  for (size_t pos; (pos = config.find("http://127.0.0.1:18080")) != std::string::npos;) config.replace(pos, 22, server.Url());
  for (size_t pos; (pos = config.find("http://127.0.0.1:18081")) != std::string::npos;) config.replace(pos, 22, server.Url());
  test::WriteText(root / "app/config.json", config);
  const auto app = root / "app", doc = root / "doc";
  const std::string remoteList = test::Gunzip(test::ReadText(root / ("app2/" + Bdir() + "version_list")));

  // Whether every file the document list names matches its digest while the area claims v2.
  auto consistent = [&]() -> ::testing::AssertionResult {
    if (test::ReadText(doc / "version.txt") != v2) return ::testing::AssertionSuccess();
    const FileVersionMap list = FileVersionList::parse("", test::Gunzip(test::ReadText(doc / (Bdir() + "version_list"))));
    for (const auto& f : list.entries()) {
      const auto live = doc / (Bdir() + f.Name);
      const auto packaged = app / (Bdir() + f.Name);
      std::string md5 = Util::md5(test::ReadText(std::filesystem::exists(live) ? live : packaged));
      if (md5 != f.MD5) return ::testing::AssertionFailure() << f.Name << " does not match the list of " << v2;
    }
    return ::testing::AssertionSuccess();
  };

  server.Fault("slow", 200000);
  // Killed while a patch is being applied: its result file exists and is not yet in place.
  // A killed start leaves that file; the next start removes it before it fetches again.
  auto applying = [&] {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(doc / "PatchTemp", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".out") return true;
    return false;
  };
  for (size_t kill = 0; kill < large.size(); ++kill) {
    bool stale = applying(), seen = false;
    pid_t pid = StartShell(app, doc);
    for (int i = 0; i < 200000 && !seen; ++i) {
      stale = stale && applying();
      seen = !stale && applying();
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "no patch was applied before kill " << kill;
    ASSERT_TRUE(consistent()) << "after the kill during patch application " << kill;
  }
  std::uniform_int_distribution<int> moment(100, 1600);
  for (int kill = 0; kill < 20; ++kill) {
    pid_t pid = StartShell(app, doc);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(consistent()) << "after kill " << kill;
  }
  server.Fault("slow", 0);
  pid_t pid = StartShell(app, doc);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadText(doc / "version.txt"), v2);
  EXPECT_EQ(test::Gunzip(test::ReadText(doc / (Bdir() + "version_list"))), remoteList);
  EXPECT_TRUE(consistent());
  for (size_t i = 0; i < large.size(); ++i)
    EXPECT_NE(test::ReadText(doc / (Bdir() + "large/l" + std::to_string(i))).find(large[i]), std::string::npos) << i;
}

}  // namespace
}  // namespace shell
