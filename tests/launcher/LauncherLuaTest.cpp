// The launcher's classes as game scripts call them: a file task started from Lua against a
// loopback server (including a script that drops, stops or restarts its task from inside the
// progress callback), the downloader's queue, the pre-release downloader of the last check
// and the decile reports into a script's table.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "config/GameVersion.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/PreReleaseDownloader.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/TaskScheduler.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HostileServer.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::HostileServer;

class Host : public Component {};

class LauncherLuaTest : public test::LuaBridgeTest {
 protected:
  void SetUp() override {
    test::LuaBridgeTest::SetUp();
    host_ = SceneObject::Create("launcher")->AddComponent<Host>();
    TaskHosts::SetLauncher(host_);
  }
  void TearDown() override {
    TaskHosts::SetLauncher(nullptr);
    GameVersion::PreDownloader = nullptr;
    test::LuaBridgeTest::TearDown();
  }
  // Runs frames until the script's `job` is done.
  bool RunUntilDone() {
    return engine_.RunUntil([this] { return Run("return job.IsDone") == "true"; }, 10);
  }
  std::string Quote(const std::string& s) { return "'" + s + "'"; }

  test::Areas areas_{test::PackageKind::Directory, {{"version.txt", "1.0.1009008000"}}};
  test::RealTimeEngine engine_;
  HostileServer server_;
  Host* host_ = nullptr;
};

TEST_F(LauncherLuaTest, DownloadTaskFromScript) {
  const std::string content = "the listed content";
  struct Case {
    const char* name;
    HostileServer::Body body;
    std::string writeTo;  // below the document area unless absolute
    bool success;
    const char* error;  // the start of Error
  } cases[] = {
      {"arrives", HostileServer::Bytes(content), "Bundles/Android/a.txt", true, ""},
      {"other bytes", HostileServer::Bytes(std::string(content.size(), 'x')), "Bundles/Android/b.txt", false, ""},
      {"not found", HostileServer::Bytes("gone", 404), "Bundles/Android/c.txt", false, "HTTP/1.1 404"},
      {"past its size", HostileServer::Padded(content, 'x', 1 << 20, true), "Bundles/Android/d.txt", false,
       "the body is more than the listed 18 bytes"},
      {"outside the area", HostileServer::Bytes(content), (areas_.root() / "outside.txt").string(), false,
       "refused a path outside the document area"},
  };
  int row = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "/file" + std::to_string(++row);
    server_.Serve(path, c.body);
    const std::string writeTo = c.writeTo.starts_with("/") ? c.writeTo : (areas_.doc() / c.writeTo).string();
    test::LogCapture log;
    Run("local f = FileVersion() f.Name, f.MD5, f.Size, f.Url = 'x', " + Quote(Util::md5(content)) + ", " +
        std::to_string(content.size()) +
        ", 'http://127.0.0.1:1/nothing' "
        "task = DownloadTask(f, " +
        Quote(writeTo) +
        ") "
        "assert(task.RemoteFile.Name == 'x' and task.WriteTo == " +
        Quote(writeTo) +
        ") "
        "task.RemoteFile.Url = " +
        Quote(server_.Url() + path) +
        " "
        "steps = 0 job = task:Start(function(increment) steps = steps + increment end)");
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(Run("return task.Success"), c.success ? "true" : "false");
    const std::string error = Run("return task.Error");
    if (*c.error) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    } else {
      EXPECT_EQ(error, "");  // a file that arrived whole but wrong: the request had no error
    }
    if (std::string(c.error) != "refused a path outside the document area") {
      EXPECT_EQ(Run("return task.DownloadedSize, steps"), "18,18");
    }
    EXPECT_EQ(std::filesystem::exists(writeTo), c.success);
    if (c.success) {
      EXPECT_EQ(test::ReadText(writeTo), content);
    }
    if (std::string(c.name) == "other bytes") {
      EXPECT_TRUE(test::Logged(log, "md5 not match"));
    }
  }
}

// From inside its progress callback a script drops the task, stops it, starts it again,
// fails or destroys the component that runs it: nothing dangles, and a failing callback does
// not stop the download.
TEST_F(LauncherLuaTest, ProgressCallbackMayDropStopRestartOrFail) {
  const std::string content(300000, 'c');
  server_.Serve("/big", HostileServer::Bytes(content));
  struct Case {
    const char* name;
    const char* callback;
    std::optional<bool> arrives;  // a stop may come after the transfer has ended
  } cases[] = {
      {"drops the task", "task = nil collectgarbage() collectgarbage()", true},
      {"stops the task", "job:Stop()", std::nullopt},
      {"starts it again", "if not again then again = select(2, pcall(task.Start, task, function() end)) end", true},
      {"starts another for its file",
       "if not other then other = DownloadTask(task.RemoteFile, task.WriteTo) again = other:Start(function() end) end",
       true},
      {"fails", "error('boom')", true},
      {"destroys its host", "if job.host then SceneObject.Destroy(job.host.sceneObject) end", std::nullopt},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string writeTo = (areas_.doc() / ("Bundles/Android/big" + std::to_string(++row))).string();
    Run("again, other = nil, nil local f = FileVersion() f.Name, f.MD5, f.Size, f.Url = 'big', " +
        Quote(Util::md5(content)) + ", " + std::to_string(content.size()) + ", " + Quote(server_.Url() + "/big") +
        " task = DownloadTask(f, " + Quote(writeTo) +
        ") calls = 0 "
        "job = task:Start(function(increment) calls = calls + 1 " +
        c.callback + " end)");
    ASSERT_TRUE(RunUntilDone());
    engine_.RunUntil([] { return false; }, 0.2);
    EXPECT_GE(std::stoi(Run("return calls")), 1);
    if (c.arrives) {
      EXPECT_EQ(std::filesystem::exists(writeTo), *c.arrives);
    }
    if (std::string(c.name) == "starts it again") {
      EXPECT_NE(Run("return again").find("the task is running"), std::string::npos);
    }
    if (std::string(c.name) == "starts another for its file") {
      EXPECT_EQ(Run("return again.IsDone, other.Success, other.Error:match('^another download writes') ~= nil"),
                "true,false,true");
    }
  }
  EXPECT_EQ(TaskHosts::Launcher(), nullptr) << "the last row destroyed the host";
  Run("task, job, again, other = nil, nil, nil, nil collectgarbage()");
}

TEST_F(LauncherLuaTest, DownloaderFilesAreItsQueue) {
  Run("d = Downloader(5, '') "
      "for i, n in ipairs({'a', 'b'}) do local f = FileVersion() f.Name, f.Size = n, i d:AddTask(f) end");
  EXPECT_EQ(Run("return #d.Files, d.Files[1].Name, d.Files[2].Name, d.TotalSize"), "2,a,b,3");
  Run("local only = d.Files[2] d.Files = {only}");
  EXPECT_EQ(Run("return #d.Files, d.Files[1].Name"), "1,b");
  EXPECT_NE(Fail("d.Files = {1}").find("not a FileVersion"), std::string::npos);
}

// A downloader's script callbacks that fail are logged; the downloader still ends.
TEST_F(LauncherLuaTest, DownloaderCallbacksThatFailDoNotStallIt) {
  server_.Serve("/one", HostileServer::Bytes("one"));
  Run("d = Downloader(5, '') local f = FileVersion() f.Name, f.MD5, f.Size, f.Url = 'one', " + Quote(Util::md5("one")) +
      ", 3, " + Quote(server_.Url() + "/one") +
      " d:AddTask(f) d:OnFileDowloaded(function(name) error('downloaded ' .. name) end) "
      "d:OnFileProgress(function(name, fraction) error('progress') end) d:Start(false)");
  ASSERT_TRUE(engine_.RunUntil([this] { return Run("return d.FinishedCount") == "1"; }, 10));
  engine_.RunUntil([] { return false; }, 0.1);
  EXPECT_EQ(Run("return d.FinishedCount, d.TotalCount"), "1,1");
  EXPECT_EQ(test::ReadText(areas_.doc() / "Bundles/Android/one"), "one");
  Run("d = nil collectgarbage()");
}

// Frames paced as the shell runs them, with the wait between frames (where finished
// transfers are taken up) until `done` holds or `seconds` pass.
bool RunPaced(Engine& engine, const std::function<bool()>& done, double seconds = 10) {
  const double deadline = engine.clock().Now() + seconds;
  while (!done() && engine.clock().Now() < deadline) {
    const double start = engine.clock().Now();
    engine.Step();
    engine.IdleUntil(start + 1.0 / 35);
  }
  return done();
}

// A finished file is taken up between frames, where its script callback may drop the
// downloader, fail, or destroy the launcher component whose task runs it; the download
// still ends (or ends with its host) and nothing runs on a destroyed host.
TEST_F(LauncherLuaTest, DownloadedCallbackBetweenFramesMayDropFailOrDestroyItsHost) {
  server_.Serve("/one", HostileServer::Bytes("one"));
  struct Case {
    const char* name;
    const char* callback;
    bool hostSurvives;
  } cases[] = {
      {"drops the downloader", "d = nil collectgarbage() collectgarbage()", true},
      {"fails", "error('downloaded ' .. name)", true},
      {"destroys its host", "SceneObject.DestroyImmediate(SceneObject.Find('launcher'))", false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "one" + std::to_string(++row);
    Run("called = 0 d = Downloader(5, '') local f = FileVersion() f.Name, f.MD5, f.Size, f.Url = " +
        Quote(name) + ", " + Quote(Util::md5("one")) + ", 3, " + Quote(server_.Url() + "/one") +
        " d:AddTask(f) d:OnFileDowloaded(function(name) called = called + 1 " + c.callback +
        " end) d:Start(false)");
    ASSERT_TRUE(RunPaced(engine_.engine(), [this] { return Run("return called") == "1"; }));
    RunPaced(engine_.engine(), [] { return false; }, 0.3);
    EXPECT_EQ(Run("return called"), "1");
    EXPECT_EQ(test::ReadText(areas_.doc() / ("Bundles/Android/" + name)), "one");
    EXPECT_EQ(TaskHosts::Launcher() != nullptr, c.hostSurvives);
    EXPECT_EQ(engine_.engine().tasks().TaskCount(), 0u) << "every task of the download has ended";
  }
  Run("d = nil collectgarbage()");
}

TEST_F(LauncherLuaTest, PreDownloaderOfTheLastCheck) {
  EXPECT_EQ(Run("return GameVersion.PreDownloader"), "nil");
  GameVersion::PreDownloader = std::make_shared<PreReleaseDownloader>(std::string("1.0.1009008009"));
  EXPECT_EQ(Run("local p = GameVersion.PreDownloader "
                "return p.RemoteVersion.String, p:NeedDownloadPreRelease(Version('1.0.1009008000')), "
                "p.IsCurrentVersionFinished, PreReleaseDownloader.DirName"),
            "1.0.1009008009,true,false,PreReleaseUpdate");
  // The version is the downloader's own, and a script may replace the downloader.
  Run("GameVersion.PreDownloader.RemoteVersion.Fix = 1009008000");
  EXPECT_EQ(GameVersion::PreDownloader->RemoteVersion.Fix, 1009008000);
  Run("GameVersion.PreDownloader = PreReleaseDownloader('1.0.1009008010')");
  EXPECT_EQ(GameVersion::PreDownloader->RemoteVersion.String, "1.0.1009008010");
}

TEST_F(LauncherLuaTest, ReportProgressMarksTheScriptsTable) {
  test::LogCapture log;
  auto sent = [&] { return log.Matching("event custom_loss not sent").size(); };
  Run("marks = {} for _, f in ipairs({0.05, 0.15, 0.16, 1.0}) do HULoading.reportProgress(marks, f) end");
  EXPECT_EQ(sent(), 3u);
  EXPECT_EQ(Run("local keys = {} for k in pairs(marks) do keys[#keys + 1] = k end table.sort(keys) "
                "return table.concat(keys, ' '), marks[10]"),
            "0 10 100,true");
  Run("HULoading.reportProgress(marks, 1.7) fresh = {} HULoading.reportProgress(fresh, 1.7)");
  EXPECT_EQ(sent(), 4u);  // past the end: once 100 is marked nothing more; else reported, not marked
  EXPECT_EQ(Run("return next(fresh)"), "nil");
}

}  // namespace
}  // namespace shell
