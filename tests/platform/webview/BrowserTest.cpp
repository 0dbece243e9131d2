// The browser process: start-up failures reach the views' error handlers while the game goes
// on, and no browser outlives its user (Shutdown, or a process that is killed).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/platform/webview/WebViewFixture.h"
#include "tests/support/ChildProcess.h"

namespace shell {
namespace {

using test::WebEvents;

// Processes of the process group `group` that still run (not yet ended).
std::vector<pid_t> Running(pid_t group) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
    if (pgrp == group && state != 'Z' && state != 'X') out.push_back(pid_t(std::stol(name)));
  }
  return out;
}

bool NoneRunning(pid_t group, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!Running(group).empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A stand-in browser: a script that does what `body` says with the pipe it is given.
std::filesystem::path FakeBrowser(const std::filesystem::path& dir, const std::string& name, const std::string& body) {
  const std::filesystem::path p = dir / name;
  std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
  ::chmod(p.c_str(), 0755);
  return p;
}

// No browser, one that ends at once, one that never answers: each is an error for the view,
// the frames go on, and a later load tries again.
TEST(Browser, StartFailuresReachTheErrorHandler) {
  test::RealTimeEngine engine;
  test::TempDir tmp;
  Application::SetPaths(tmp.path(), tmp.path());
  WebEvents ev;
  WebView* view = SceneObject::Create("v")->AddComponent<WebView>();
  view->Init(test::Recording(ev));
  Settings::Set(Browser::kStartTimeoutSetting, "1");
  struct Case {
    std::string browser;
    std::string error;
  } cases[] = {
      {(tmp.path() / "no-such-browser").string(), "is not an executable file"},
      {"no-such-browser-on-path", "is not an executable file"},
      {FakeBrowser(tmp.path(), "ends", "exit 3").string(), "(exit status 3)"},
      {FakeBrowser(tmp.path(), "mute", "exec sleep 30").string(), "the browser did not answer within 1 s (signal 9)"},
  };
  for (const Case& c : cases) {
    ev.list.clear();
    Settings::Set(Browser::kBinarySetting, c.browser);
    view->Load("http://127.0.0.1:1/");
    const int64_t frames = engine.engine().frameCount();
    ASSERT_TRUE(engine.RunUntil([&] { return ev.Has("error", c.error); }, 10)) << c.browser << "\n" << ev.Dump();
    EXPECT_EQ(ev.list.size(), 1u) << ev.Dump();
    EXPECT_FALSE(Browser::Instance().running()) << c.browser;
    if (c.browser.ends_with("mute")) {
      EXPECT_GT(engine.engine().frameCount(), frames + 20) << "frames went on while waiting";
    }
  }
  Browser::Shutdown();
  Settings::Clear();
  Application::SetPaths({}, {});
}

class BrowserLifetime : public test::WebViewFixture {};

TEST_F(BrowserLifetime, StartsOnTheFirstLoadAndShutdownEndsItWithItsProfile) {
  WebEvents ev;
  WebView* view = NewView(ev);
  view->SetMargins({0, 80, 0, 120});
  view->SetVisible(false);
  engine_.RunUntil([] { return false; }, 0.2);
  EXPECT_FALSE(Browser::Instance().running()) << "no browser before a page is loaded";
  const std::string url = Page("/p.html", "<title>p</title>");
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "loaded", url));
  const pid_t pid = Browser::Instance().pid();
  const std::filesystem::path profile = Browser::Instance().profileDir();
  EXPECT_TRUE(std::filesystem::exists(profile / "profile"));
  EXPECT_GE(Running(pid).size(), 2u) << "the browser and its helpers share its group";
  // A second view uses the same browser.
  WebEvents ev2;
  WebView* second = NewView(ev2);
  second->Load(url);
  ASSERT_TRUE(UntilEvent(ev2, "loaded", url));
  EXPECT_EQ(Browser::Instance().pid(), pid);

  Browser::Shutdown();
  EXPECT_TRUE(NoneRunning(pid, 5)) << "no helper outlives the browser";
  EXPECT_FALSE(std::filesystem::exists(profile));
  EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
  // The views go on with a new browser.
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "loaded", url)) << ev.Dump();
  EXPECT_NE(Browser::Instance().pid(), pid);
}

// The child: starts a browser with a page, writes its process id, and is killed.
TEST(BrowserChild, LoadAndDie) {
  const char* pidFile = std::getenv("LUMORA_BROWSER_PID_FILE");
  if (!pidFile) GTEST_SKIP() << "started only as the child of the test below";
  test::RealTimeEngine engine;
  test::TempDir tmp;
  Application::SetPaths(tmp.path(), tmp.path());
  std::ofstream(tmp.path() / "p.html") << "<title>p</title>";
  WebEvents ev;
  WebView* view = SceneObject::Create("v")->AddComponent<WebView>();
  view->Init(test::Recording(ev));
  view->Load("file://" + (tmp.path() / "p.html").string());
  ASSERT_TRUE(engine.RunUntil([&] { return ev.Has("loaded", "p.html"); }, 20)) << ev.Dump();
  std::ofstream(pidFile) << Browser::Instance().pid() << "\n" << Browser::Instance().profileDir().string() << "\n";
  ::raise(SIGKILL);
}

TEST_F(BrowserLifetime, NoBrowserOutlivesAKilledProcess) {
  // Profiles go to a temporary directory of this test's own: the browsers of tests running
  // beside it clean stale profiles of their temporary directory when they start.
  const std::filesystem::path temp = tmp_.path() / "tmp";
  std::filesystem::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  const std::filesystem::path pidFile = tmp_.path() / "browser.pid";
  test::ChildResult child = test::RunTestInChild(
      "BrowserChild.LoadAndDie", {"LUMORA_BROWSER_PID_FILE=" + pidFile.string(), "TMPDIR=" + temp.string()});
  ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.status;
  std::ifstream in(pidFile);
  pid_t browser = 0;
  std::string profile;
  ASSERT_TRUE(in >> browser >> profile) << "the child started a browser";
  ASSERT_GT(browser, 0);
  EXPECT_TRUE(NoneRunning(browser, 10)) << "the browser read the end of its pipe and ended, with its helpers";
  // A killed process cannot remove the profile it made: the next browser start does. A
  // profile of a process that still runs (this one's, made by hand here) stays.
  ASSERT_NE(profile.find(Browser::kProfilePrefix), std::string::npos) << profile;
  EXPECT_TRUE(std::filesystem::exists(profile));
  const std::filesystem::path live =
      std::filesystem::temp_directory_path() / (std::string(Browser::kProfilePrefix) + "live");
  std::filesystem::create_directories(live);
  std::ofstream(live / "owner") << ::getppid() << "\n";
  WebEvents ev;
  WebView* view = NewView(ev);
  view->Load(Page("/p.html", "<title>p</title>"));
  ASSERT_TRUE(UntilEvent(ev, "loaded", "/p.html"));
  EXPECT_FALSE(std::filesystem::exists(profile)) << "the stale profile was removed";
  EXPECT_TRUE(std::filesystem::exists(live));
  std::filesystem::remove_all(live);
}

}  // namespace
}  // namespace shell
