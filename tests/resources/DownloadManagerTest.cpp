// Background downloads against a loopback HTTP server: priorities and the core limit, files
// moved into the document area only when size and digest match, failed attempts (HTTP 500, a
// connection reset mid-body, a wrong digest), manual-first preemption, stop and restart, and
// the script view through ResMgr.
#include "resources/DownloadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/LuaModule.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "platform/lua/LuaEnv.h"
#include "platform/scene/SceneObject.h"
#include "platform/web/Reachability.h"
#include "resources/ResMgr.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/ResourceAreas.h"

namespace shell::GameEngine::Download {
namespace {

struct LoopHost : Component {};

std::string Body(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
  return s;
}

class DownloadManagerTest : public ::testing::Test {
 protected:
  DownloadManagerTest()
      : areas_(test::PackageKind::Directory, {}),
        server_(test::HttpServerFixture::Kind::Http, [this](httplib::Server& s) { Routes(s); }) {}

  void SetUp() override {
    LuaModule::mainThreadId = LuaModule::CurrentThreadId();
    XLuaEvent::Clear();
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    host_ = SceneObject::Create("Main")->AddComponent<LoopHost>();
    TaskHosts::SetLauncher(host_);
  }
  void TearDown() override {
    ResMgr::ClearDownloadMgr();
    release_ = true;
    TaskHosts::SetLauncher(nullptr);
    Reachability::SetOverride(std::nullopt);
    XLuaEvent::Clear();
    LuaModule::mainThreadId = 0;
  }

  void Routes(httplib::Server& s) {
    s.Get(R"(/f/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_[req.matches[1]];
      res.set_content(files_.at(req.matches[1]), "application/octet-stream");
    });
    s.Get("/error", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_["error"];
      res.status = 500;
      res.set_content(files_.at("a"), "text/plain");  // the right size: only the status tells
    });
    // Announces the whole body, sends half of it and drops the connection.
    s.Get("/reset", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_["reset"];
      std::string body = files_.at("a");
      res.set_content_provider(body.size(), "application/octet-stream",
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(body.data(), body.size() / 2);
                                 return true;
                               });
    });
    // The first request gets half of the body and a dropped connection, with the file's
    // version as ETag ("novalidator": none). A range request then gets the rest as a partial
    // response ("resume"), the whole body as a plain 200 that ignores the range ("ignore"),
    // or, the file having a new version since ("changed"), the whole body because If-Range
    // names the old one.
    s.Get(R"(/cut/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::string body = files_.at("a");
      const std::string mode = req.matches[1];
      int n = ++hits_["cut"];
      {
        std::lock_guard lock(rangesMutex_);
        ranges_.push_back(req.get_header_value("Range"));
        ifRanges_.push_back(req.get_header_value("If-Range"));
      }
      const std::string etag = mode == "changed" && n > 1 ? "\"v2\"" : "\"v1\"";
      if (mode != "novalidator") res.set_header("ETag", etag);
      const bool stale = req.has_header("If-Range") && req.get_header_value("If-Range") != etag;
      if (n == 1) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset > 0) return false;
                                   return sink.write(body.data(), body.size() / 2);
                                 });
      } else if (req.has_header("Range") && (mode == "ignore" || stale)) {
        res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
          if (offset == 0) sink.write(body.data(), body.size());
          sink.done();
          return true;
        });
      } else {
        res.set_content(body, "application/octet-stream");  // the server answers a range with 206
      }
    });
    // Sends the body in twelve pieces, 100 ms apart.
    s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      std::string body = files_.at("c");
      res.set_content_provider(body.size(), "application/octet-stream",
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                 size_t piece = std::min(body.size() - offset, body.size() / 12 + 1);
                                 return sink.write(body.data() + offset, piece);
                               });
    });
    // Sends the first byte and then waits until the test releases it.
    s.Get(R"(/slow/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      ++hits_[req.matches[1]];
      std::string body = files_.at(req.matches[1]);
      res.set_content_provider(body.size(), "application/octet-stream",
                               [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) return sink.write(body.data(), 1);
                                 for (int i = 0; i < 1000 && !release_; ++i)
                                   std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 return sink.write(body.data() + offset, body.size() - offset);
                               });
    });
  }

  // A task record for /f/<name> (or another path) saved as <name>.bin.
  TaskInfo Info(const std::string& name, const std::string& path = {}) {
    TaskInfo t;
    t.saveName = "dl/" + name + ".bin";
    t.bundleName = "bundle_" + name;
    t.resUrl = server_.BaseUrl() + (path.empty() ? "/f/" + name : path);
    t.totalSize = static_cast<int64_t>(files_.at(name).size());
    t.errorCount = 1;
    t.callback = [this, name](bool ok) { results_.push_back(name + (ok ? ":ok" : ":fail")); };
    t.process = [this, name](const std::string& bundle, double percent) {
      EXPECT_EQ(bundle, "bundle_" + name);
      progress_[name].push_back(percent);
    };
    return t;
  }
  std::filesystem::path Doc(const std::string& rel) const { return areas_.doc() / rel; }
  bool Run(const std::function<bool()>& done, double seconds = 10) { return engine_.RunUntil(done, seconds); }
  DownloadManager& mgr() { return *ResMgr::_donwMgr; }

  test::Areas areas_;
  std::map<std::string, std::string> files_{
      {"a", Body(200000, 'a')}, {"b", Body(150000, 'b')}, {"c", Body(90000, 'c')}, {"d", Body(120000, 'd')},
      {"p", Body(20 * 1024, 'p')}, {"q", Body(20 * 1024, 'q')}};
  // Requests per file; every key exists before the server starts (the server threads only count).
  std::map<std::string, std::atomic<int>> hits_ = [] {
    std::map<std::string, std::atomic<int>> m;
    for (const char* k : {"a", "b", "c", "d", "p", "q", "error", "reset", "cut"}) m[k] = 0;
    return m;
  }();
  std::atomic<bool> release_{false};
  std::mutex rangesMutex_;
  std::vector<std::string> ranges_;    // Range header of each /cut request ("" for none)
  std::vector<std::string> ifRanges_;  // and its If-Range header
  test::RealTimeEngine engine_;
  test::HttpServerFixture server_;
  LoopHost* host_ = nullptr;
  std::vector<std::string> results_;
  std::map<std::string, std::vector<double>> progress_;
};

TEST_F(DownloadManagerTest, DownloadsByPriorityWithinTheCoreLimitAndSavesVerifiedFiles) {
  ResMgr::InitDownTask();
  ResMgr::SetTaskCore(2, 4);
  TaskInfo a = Info("a");
  a.md5 = Util::md5str(files_["a"]);
  ResMgr::TaskEnqueue(a);
  TaskInfo dup = Info("a", "/f/b");  // the same name again: the first record wins
  ResMgr::TaskEnqueue(dup);
  TaskInfo b = Info("b");
  b.totalSize = -1;  // taken from the response
  ResMgr::TaskEnqueue(b);
  ResMgr::TaskEnqueue(Info("c"));
  ResMgr::TaskEnqueue(Info("d"));  // never given an order: never starts
  ResMgr::TaskUpdateOrder("dl/a.bin", 1, false);
  ResMgr::TaskUpdateOrder("dl/b.bin", 3, false);
  ResMgr::TaskUpdateOrder("dl/c.bin", 2, false);
  ResMgr::TaskUpdateOrder("unknown", 5, false);  // ignored
  EXPECT_EQ(mgr().TaskCount(), 4u);

  std::vector<std::string> speeds;
  XLuaEvent::AddNotOnceEvent(DownloadManager::DOWN_SPEED_EVENT,
                             [&](const XLuaEvent::Args& args) { speeds.push_back(std::any_cast<std::string>(args.at(0))); });
  ResMgr::ReStartDown();
  size_t maxRunning = 0;
  ASSERT_TRUE(Run([&] {
    maxRunning = std::max(maxRunning, mgr().DowningCount());
    return results_.size() == 3;
  }));
  EXPECT_LE(maxRunning, 2u);
  EXPECT_EQ(results_.size(), 3u);
  for (const char* n : {"a", "b", "c"}) {
    EXPECT_EQ(test::ReadText(Doc(std::string("dl/") + n + ".bin")), files_[n]) << n;
    EXPECT_FALSE(std::filesystem::exists(Doc(std::string("DownloadTemp/dl/") + n + ".bin"))) << n;
    ASSERT_FALSE(progress_[n].empty()) << n;
    EXPECT_DOUBLE_EQ(progress_[n].back(), 1.0) << n;  // the last chunk always reaches the script
  }
  EXPECT_EQ(hits_["b"].load(), 1);  // the duplicate record for "a" never fetched b
  EXPECT_EQ(hits_["d"].load(), 0);
  EXPECT_FALSE(std::filesystem::exists(Doc("dl/d.bin")));
  EXPECT_EQ(mgr().TaskCount(), 1u);  // only d is left
  EXPECT_GE(mgr().BufferCount(), 1u);
  EXPECT_LE(mgr().BufferCount(), 2u);  // buffers are reused, one per running download
  for (const auto& s : speeds) EXPECT_NE(s.find("K/s"), std::string::npos) << s;
}

// Progress below 100 % reaches scripts on every 15th chunk after the first 15, counted over
// all downloads of a fresh manager; the last chunk of each file at once. Chunks have the
// receive buffer's length (1 KiB here) whatever the pace of the frames.
TEST_F(DownloadManagerTest, ProgressFallsOnThe16thAnd31stChunkAcrossDownloadsAndAtTheEnd) {
  ResMgr::InitDownTask();
  ResMgr::SetTaskCore(1, 1);
  ResMgr::TaskEnqueue(Info("p"));
  ResMgr::TaskEnqueue(Info("q"));
  ResMgr::TaskUpdateOrder("dl/p.bin", 2, false);
  ResMgr::TaskUpdateOrder("dl/q.bin", 1, false);
  ResMgr::ReStartDown();
  ASSERT_TRUE(Run([&] { return results_.size() == 2; }));
  EXPECT_EQ(results_, (std::vector<std::string>{"p:ok", "q:ok"}));
  // p: chunks 1..19 below 100 % (the 16th is called), q: the counter goes on (31st = q's 12th).
  EXPECT_EQ(progress_["p"], (std::vector<double>{16.0 / 20, 1.0}));
  EXPECT_EQ(progress_["q"], (std::vector<double>{12.0 / 20, 1.0}));
}

TEST_F(DownloadManagerTest, ReportsTheSpeedOnTheEventBusOnceASecondAtMost) {
  std::vector<std::string> speeds;
  XLuaEvent::AddNotOnceEvent(DownloadManager::DOWN_SPEED_EVENT,
                             [&](const XLuaEvent::Args& args) { speeds.push_back(std::any_cast<std::string>(args.at(0))); });
  ResMgr::InitDownTask();
  ResMgr::SetTaskCore(1, 1);
  ResMgr::TaskEnqueue(Info("c", "/trickle"));
  ResMgr::TaskUpdateOrder("dl/c.bin", 1, false);
  auto start = std::chrono::steady_clock::now();
  ResMgr::ReStartDown();
  ASSERT_TRUE(Run([&] { return !results_.empty(); }));
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(results_, std::vector<std::string>{"c:ok"});
  // Over a second of data: at least one report, and at most one per full second.
  ASSERT_GE(speeds.size(), 1u);
  EXPECT_LE(speeds.size(), static_cast<size_t>(elapsed));
  double kbs = 0;
  char unit[8] = {};
  ASSERT_EQ(std::sscanf(speeds[0].c_str(), "%lf%7s", &kbs, unit), 2) << speeds[0];
  EXPECT_STREQ(unit, "K/s");
  EXPECT_NE(speeds[0].find('.'), std::string::npos) << speeds[0];  // one decimal
  EXPECT_GT(kbs, 0);
  EXPECT_LT(kbs, 90000.0 / 1024 * 2) << "the window spans the time since the start, not one chunk";
}

struct FailureCase {
  const char* name;
  const char* path;
  bool wrongDigest;
  int errorCount;
  int minHits;  // attempts before the failure callback
};

TEST_F(DownloadManagerTest, FailedAttemptsAreRetriedReportedOnceAndNeverReplaceTheOldFile) {
  const FailureCase cases[] = {
      {"http 500", "/error", false, 1, 1},
      {"reset mid-body", "/reset", false, 1, 1},
      // The receiver's report and the status step both count: the budget of 2 ends at once.
      {"digest mismatch", "/f/a", true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results_.clear();
    test::WriteText(Doc("dl/a.bin"), "old content");
    int before = hits_[c.path == std::string("/f/a") ? "a" : c.path + 1];
    ResMgr::InitDownTask();
    ResMgr::SetTaskCore(1, 4);
    TaskInfo t = Info("a", c.path);
    t.errorCount = c.errorCount;
    if (c.wrongDigest) t.md5 = Util::md5str("something else");
    ResMgr::TaskEnqueue(t);
    ResMgr::TaskUpdateOrder(t.saveName, 1, false);
    ResMgr::ReStartDown();
    ASSERT_TRUE(Run([&] { return !results_.empty(); }));
    EXPECT_EQ(results_, std::vector<std::string>{"a:fail"});
    EXPECT_EQ(test::ReadText(Doc("dl/a.bin")), "old content");
    EXPECT_GE(hits_[c.path == std::string("/f/a") ? "a" : c.path + 1] - before, c.minHits);
    ResMgr::ClearDownloadMgr();
  }
}

TEST_F(DownloadManagerTest, AnInterruptedTransferResumesWithARangeRequestThatMustComeBackPartial) {
  for (const std::string mode : {"resume", "ignore", "changed", "novalidator"}) {
    SCOPED_TRACE(mode);
    results_.clear();
    hits_["cut"] = 0;
    ranges_.clear();
    ifRanges_.clear();
    std::filesystem::remove(Doc("dl/a.bin"));
    ResMgr::InitDownTask();
    ResMgr::SetTaskCore(1, 4);
    TaskInfo t = Info("a", "/cut/" + mode);
    t.errorCount = 10;
    t.md5 = Util::md5str(files_["a"]);
    ResMgr::TaskEnqueue(t);
    ResMgr::TaskUpdateOrder(t.saveName, 1, false);
    ResMgr::ReStartDown();
    ASSERT_TRUE(Run([&] { return !results_.empty(); }));
    EXPECT_EQ(results_, std::vector<std::string>{"a:ok"});
    EXPECT_EQ(test::ReadText(Doc("dl/a.bin")), files_["a"]);
    std::lock_guard lock(rangesMutex_);
    if (mode == "novalidator") {  // nothing names the version the kept part belongs to
      EXPECT_EQ(ranges_, (std::vector<std::string>{"", ""}));
      ResMgr::ClearDownloadMgr();
      continue;
    }
    ASSERT_EQ(ranges_.size(), mode == "resume" ? 2u : 3u);
    EXPECT_EQ(ranges_[0], "");
    EXPECT_EQ(ranges_[1].rfind("bytes=", 0), 0u) << ranges_[1];
    EXPECT_GT(std::stol(ranges_[1].substr(6)), 0);
    EXPECT_EQ(ifRanges_[1], "\"v1\"");
    if (mode != "resume") {
      EXPECT_EQ(ranges_[2], "");  // the joined file failed: from zero again
    }
    ResMgr::ClearDownloadMgr();
  }
}

TEST_F(DownloadManagerTest, ManualFirstPreemptsTheLeastAdvancedDownloadAndStopIgnoresResults) {
  files_["b"] = Body(files_["a"].size(), 'b');  // equal progress while both are held
  ResMgr::InitDownTask();
  ResMgr::SetTaskCore(2, 1);
  for (const char* n : {"a", "b"}) {
    TaskInfo t = Info(n, std::string("/slow/") + n);
    t.errorCount = 10;  // failed attempts stay silent here
    ResMgr::TaskEnqueue(t);
  }
  ResMgr::TaskEnqueue(Info("c"));
  ResMgr::TaskUpdateOrder("dl/a.bin", 5, false);
  ResMgr::TaskUpdateOrder("dl/b.bin", 4, false);
  // A manual-first request of order 0 never starts and holds back the regular tasks.
  ResMgr::TaskUpdateOrder("dl/c.bin", 0, true);
  ResMgr::ReStartDown();
  engine_.RunUntil([] { return false; }, 0.3);
  EXPECT_EQ(mgr().DowningCount(), 0u);
  ResMgr::TaskUpdateOrder("dl/c.bin", 1, false);  // now it may start, and the others after it
  ASSERT_TRUE(Run([&] { return !results_.empty(); }));
  EXPECT_EQ(results_, std::vector<std::string>{"c:ok"});
  // a and b, both held by the server after their first byte.
  ASSERT_TRUE(Run([&] {
    auto* a = mgr().FindTask("dl/a.bin");
    auto* b = mgr().FindTask("dl/b.bin");
    return mgr().DowningCount() == 2 && a && b && a->Progress() > 0 && b->Progress() > 0;
  }));

  // Both slots are busy at the first byte: the manual-first task takes the slot of b (lower
  // order at equal progress), which goes back to the queue.
  files_["c"] = Body(5000, 'x');
  ResMgr::TaskEnqueue(Info("c"));
  ResMgr::TaskUpdateOrder("dl/c.bin", 1, true);
  auto running = mgr().DowningNames();
  std::sort(running.begin(), running.end());
  EXPECT_EQ(running, (std::vector<std::string>{"dl/a.bin", "dl/c.bin"}));
  ASSERT_TRUE(Run([&] { return results_.size() == 2; }));
  EXPECT_EQ(test::ReadText(Doc("dl/c.bin")), files_["c"]);

  // Stopped: the held downloads end, but nothing is reported.
  ResMgr::StopDown();
  release_ = true;
  engine_.RunUntil([] { return false; }, 0.5);
  EXPECT_EQ(results_.size(), 2u);
  EXPECT_EQ(mgr().TaskCount(), 2u);
  // Restarted: the ended requests count as failed attempts and download again.
  int hitsA = hits_["a"];
  ResMgr::ReStartDown();
  ASSERT_TRUE(Run([&] { return results_.size() == 4; }));
  EXPECT_GT(hits_["a"], hitsA);
  EXPECT_EQ(test::ReadText(Doc("dl/a.bin")), files_["a"]);
  EXPECT_EQ(test::ReadText(Doc("dl/b.bin")), files_["b"]);
}

TEST_F(DownloadManagerTest, ScriptsDriveItThroughResMgr) {
  lua::LuaEnv env;
  env.Global().Set("base", server_.BaseUrl());
  env.DoString(R"(
    assert(ResMgr._donwMgr == nil)
    ok, err = pcall(ResMgr.TaskEnqueue, {})
    assert(not ok and err:find('InitDownTask'), err)
    ResMgr.InitDownTask()
    ResMgr.SetTaskCore(12, 64)
    local m = ResMgr._donwMgr
    assert(m._maxDownCore == 8 and m.Max_Buff_Size == 524288, m._maxDownCore .. ' ' .. m.Max_Buff_Size)
    ResMgr.SetTaskCore(2, 4)
    results, percents = {}, {}
    ResMgr.TaskEnqueue({ saveName = 'lua/c.bin', bundleName = 'c', resUrl = base .. '/f/c', md5 = '',
                         totalSize = -1, errorCount = 1,
                         callback = function(ok, extra) results[#results + 1] = tostring(ok) .. tostring(extra) end,
                         process = function(name, p) percents[#percents + 1] = name .. p end })
    ResMgr.TaskEnqueue({ saveName = 'lua/boom.bin', bundleName = 'boom', resUrl = base .. '/f/d', totalSize = -1,
                         errorCount = 1, callback = function() error('script fault') end })
    ResMgr.TaskUpdateOrder('lua/c.bin', 2, false)
    ResMgr.TaskUpdateOrder('lua/boom.bin', 1, false)
    ResMgr.ReStartDown()
    loaded = {}
    local got
    ResMgr.SetLuaLoadResFun(function(path, cb, done) got = { cb = cb, done = done } done(path .. '!') end)
    local own = function(s) loaded[#loaded + 1] = s end
    ResMgr.DownLoadResByLua('ui/x', own)
    assert(loaded[1] == 'ui/x!', tostring(loaded[1]))
    assert(got.cb == own, 'the stored function gets the script\'s own callback')
    assert(type(got.done) == 'function' and got.done ~= own, 'and a native function calling it')
  )");
  // The table empties when the last task ends; its script callback may come a frame later.
  ASSERT_TRUE(Run([&] { return mgr().TaskCount() == 0 && env.DoString("return results[1] ~= nil")[0].As<bool>(); }));
  auto r = env.DoString("return results[1], percents[#percents], ResMgr._donwMgr.TaskCount");
  EXPECT_EQ(r[0].As<std::string>(), "truenil");
  EXPECT_EQ(r[1].As<std::string>(), "c1.0");
  EXPECT_EQ(test::ReadText(Doc("lua/c.bin")), files_["c"]);
  EXPECT_EQ(test::ReadText(Doc("lua/boom.bin")), files_["d"]);  // a failing callback harms nothing
  env.DoString("ResMgr.ClearDownloadMgr() assert(ResMgr._donwMgr == nil)");
}

}  // namespace
}  // namespace shell::GameEngine::Download
