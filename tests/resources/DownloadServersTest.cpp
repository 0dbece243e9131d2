// Background downloads from the real servers: lumora-devserver with the faults it injects
// (HTTP 500, a reset mid-body, a damaged body, a slow link) and nginx, with a priority
// change while tasks run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "platform/scene/SceneObject.h"
#include "platform/web/Reachability.h"
#include "resources/DownloadManager.h"
#include "resources/ResMgr.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/NginxFixture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

namespace shell::GameEngine::Download {
namespace {

struct ServerHost : Component {};

class DownloadServersTest : public ::testing::Test {
 protected:
  DownloadServersTest() : areas_(test::PackageKind::Directory, {}) {
    for (int i = 0; i < 4; ++i) {
      std::string body(300000 + 1000 * i, '\0');
      for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<char>((k * 7 + i) % 251);
      const std::string name = "f" + std::to_string(i);
      files_[name] = body;
      test::WriteText(content_.path() / name, body);
    }
    test::WriteText(content_.path() / "release.txt", "update_type = 0\n");
  }
  void SetUp() override {
    LuaModule::mainThreadId = LuaModule::CurrentThreadId();
    XLuaEvent::Clear();
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    TaskHosts::SetLauncher(SceneObject::Create("Main")->AddComponent<ServerHost>());
  }
  void TearDown() override {
    ResMgr::ClearDownloadMgr();
    TaskHosts::SetLauncher(nullptr);
    Reachability::SetOverride(std::nullopt);
    XLuaEvent::Clear();
    LuaModule::mainThreadId = 0;
  }

  TaskInfo Info(const std::string& base, const std::string& name, int errorCount) {
    TaskInfo t;
    t.saveName = "dl/" + name;
    t.bundleName = name;
    t.resUrl = base + "/" + name;
    t.totalSize = static_cast<int64_t>(files_.at(name).size());
    t.md5 = Util::md5str(files_.at(name));
    t.errorCount = errorCount;
    t.callback = [this, name](bool ok) { results_.push_back(name + (ok ? ":ok" : ":fail")); };
    return t;
  }
  // The saved file's digest (files are compared by digest to keep failure output short).
  std::string Saved(const std::string& name) { return Util::md5str(test::ReadText(areas_.doc() / "dl" / name)); }
  std::string Digest(const std::string& name) { return Util::md5str(files_.at(name)); }

  test::Areas areas_;
  test::TempDir content_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> results_;
  test::RealTimeEngine engine_;
};

// Every file arrives whole from either server. With one download at a time the latest
// order starts first (f3, f2, f1, f0); f0 raised above all while f3 runs comes next.
TEST_F(DownloadServersTest, BothServersDeliverEveryFileAndAPriorityChangeTakesEffect) {
  test::DevServer dev(content_.path() / "release.txt", content_.path());
  test::NginxServer nginx(content_.path());
  std::vector<std::pair<std::string, std::string>> servers = {{"lumora-devserver", dev.Url()}};
  if (nginx.available()) servers.emplace_back("nginx", nginx.Url());
  for (const auto& [what, base] : servers) {
    SCOPED_TRACE(what);
    results_.clear();
    ResMgr::InitDownTask();
    ResMgr::SetTaskCore(1, 4);
    for (const char* n : {"f0", "f1", "f2", "f3"}) ResMgr::TaskEnqueue(Info(base, n, 1));
    ResMgr::TaskUpdateOrder("dl/f0", 1, false);
    ResMgr::TaskUpdateOrder("dl/f1", 2, false);
    ResMgr::TaskUpdateOrder("dl/f2", 3, false);
    ResMgr::TaskUpdateOrder("dl/f3", 4, false);
    // The loop starts f3 at once; no frame has run, so its end cannot have been taken up yet
    // (a fast server may already have sent it all) and f0 is raised while f3 runs.
    ResMgr::ReStartDown();
    ASSERT_EQ(ResMgr::_donwMgr->DowningNames(), std::vector<std::string>{"dl/f3"});
    ResMgr::TaskUpdateOrder("dl/f0", 10, false);
    ASSERT_TRUE(engine_.RunUntil([&] { return results_.size() == 4; }, 30));
    for (const char* n : {"f0", "f1", "f2", "f3"}) EXPECT_EQ(Saved(n), Digest(n)) << n;
    EXPECT_EQ(results_, (std::vector<std::string>{"f3:ok", "f0:ok", "f2:ok", "f1:ok"}));
    ResMgr::ClearDownloadMgr();
  }
}

struct FaultCase {
  const char* fault;
  long count;
  int errorCount;
  bool saved;  // the file ends up whole (a retry got through) or the old one stays
};

TEST_F(DownloadServersTest, InjectedFaultsAreRetriedOrFailWithoutTouchingTheOldFile) {
  test::DevServer dev(content_.path() / "release.txt", content_.path());
  const FaultCase cases[] = {
      // A digest mismatch counts twice against the budget (the receiver's report and the
      // status step), so one damaged body needs a budget of three to be retried.
      {"content-500", 1, 2, true},   {"reset-body", 1, 2, true}, {"corrupt-body", 1, 3, true},
      {"corrupt-body", 5, 1, false}, {"content-500", 5, 1, false}, {"slow", 400000, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + std::to_string(c.count) + ", budget " + std::to_string(c.errorCount));
    results_.clear();
    test::WriteText(areas_.doc() / "dl" / "f1", "old content");
    dev.Fault(c.fault, c.count, "f1");
    ResMgr::InitDownTask();
    ResMgr::SetTaskCore(1, 4);
    ResMgr::TaskEnqueue(Info(dev.Url(), "f1", c.errorCount));
    ResMgr::TaskUpdateOrder("dl/f1", 1, false);
    ResMgr::ReStartDown();
    ASSERT_TRUE(engine_.RunUntil([&] { return !results_.empty(); }, 30));
    EXPECT_EQ(results_, std::vector<std::string>{c.saved ? "f1:ok" : "f1:fail"});
    EXPECT_EQ(Saved("f1"), c.saved ? Digest("f1") : Util::md5str("old content"));
    ResMgr::ClearDownloadMgr();
    dev.Fault(c.fault, 0);
  }
}

}  // namespace
}  // namespace shell::GameEngine::Download
