// The web view in what `lumora-shell` shows: a local in-app page opened by a game script is
// drawn into the screenshot at its margins with the page's own pixels (its picture, its
// background), and the terminal view names the page's title and address.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Texture.h"
#include "platform/webview/Browser.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace shell {
namespace {

const std::string kBuildDir = LUMORA_BINARY_DIR;

// The game script: opens the in-app notice page (not full screen) and ends after a few frames.
const char* kNoticeScript = R"(
local view = SceneObject("Notice"):AddComponent(Lumora.InGameWebView)
view.Url = "help/notice.html"
local frames = 0
function OnUpdate()
  frames = frames + 1
  if frames == 2 then view:OpenUrl(false) end
  if frames == 8 then Application.Quit(0) end
end
)";

class WebViewOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (Browser::FindBinary(why).empty()) GTEST_SKIP() << why;
    const auto app = tmp_.path() / "app";
    std::filesystem::create_directories(app / "help");
    std::ofstream(app / "shell.settings") << "screen.width = 800\nscreen.height = 600\n";
    std::ofstream(app / "help" / "notice.html")
        << "<html><head><title>Notice board</title><script src='notice.js'></script></head>"
           "<body style='margin:0;background:rgb(20,40,220)'><img src='notice.jpg' "
           "style='display:block'></body></html>";
    std::ofstream(app / "help" / "notice.js") << "addEventListener('load', () => LumoraBridge.send('shown'));";
    // A 100 x 50 red picture.
    std::vector<uint8_t> px;
    for (int i = 0; i < 100 * 50; ++i) px.insert(px.end(), {230, 20, 20});
    stbi_write_jpg((app / "help" / "notice.jpg").c_str(), 100, 50, 3, px.data(), 95);
    script_ = (tmp_.path() / "notice.lua").string();
    std::ofstream(script_) << kNoticeScript;
  }
  std::vector<std::string> ShellArgs(std::vector<std::string> extra) {
    std::vector<std::string> args{
        kBuildDir + "/app/lumora-shell", "lua",         "--app", (tmp_.path() / "app").string(), "--data",
        (tmp_.path() / "data").string(), "--log-level", "Debug"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(script_);
    return args;
  }
  test::TempDir tmp_;
  std::string script_;
};

int RunShell(std::vector<std::string> args, const std::string& output) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = 0;
  int st = -1;
  if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ) == 0) waitpid(pid, &st, 0);
  posix_spawn_file_actions_destroy(&fa);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string ReadOutput(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WebViewOutputTest, TheScreenshotHasThePageAtItsMargins) {
  const std::string shot = (tmp_.path() / "shot.png").string(), out = (tmp_.path() / "out.txt").string();
  ASSERT_EQ(RunShell(ShellArgs({"--screenshot", shot}), out), 0) << ReadOutput(out);
  const std::string log = ReadOutput(out);
  EXPECT_NE(log.find("CallFromJS[shown]"), std::string::npos) << log;
  EXPECT_NE(log.find("screenshot: web page file://"), std::string::npos) << log;
  EXPECT_NE(log.find("/help/notice.html at 0,80 (800x400)"), std::string::npos) << log;

  std::string bytes = ReadOutput(shot);
  Texture2D t(1, 1);
  ASSERT_TRUE(t.LoadImage(std::vector<uint8_t>(bytes.begin(), bytes.end())));
  ASSERT_EQ(t.width(), 800);
  ASSERT_EQ(t.height(), 600);
  auto at = [&](int x, int y) { return t.GetPixel(x, t.height() - 1 - y); };  // counted from the top
  auto red = [](Color32 c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  auto blue = [](Color32 c) { return c.b > 190 && c.r < 50 && c.g < 70; };
  // The page starts 80 px from the top and ends 120 px from the bottom: its picture at its
  // top left, its own background around it, the game's screen (black here) above and below.
  EXPECT_TRUE(red(at(2, 82)) && red(at(97, 127))) << "the picture";
  EXPECT_TRUE(blue(at(102, 82)) && blue(at(400, 300)) && blue(at(797, 477))) << "the page's background";
  for (auto [x, y] : {std::pair{400, 78}, std::pair{400, 482}, std::pair{5, 20}, std::pair{795, 590}})
    EXPECT_FALSE(red(at(x, y)) || blue(at(x, y))) << x << "," << y << " lies outside the page";
}

// In a terminal the live view lists the shown page.
TEST_F(WebViewOutputTest, TheTerminalViewNamesThePage) {
  std::vector<std::string> args = ShellArgs({"--view", "--seconds", "60"});
  // The script ends once the test has seen the page named (it leaves a file for it): a
  // browser starting on a loaded machine may take many seconds.
  const std::string quit = (tmp_.path() / "quit").string();
  std::ofstream(script_) << std::string(kNoticeScript)
                                .replace(std::string(kNoticeScript).find("frames == 8"), 11,
                                         "io.open('" + quit + "') ~= nil");
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  std::string seen;
  bool named = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    pollfd pf{master, POLLIN, 0};
    if (poll(&pf, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
    if (!named && seen.find("web page: Notice board <file://") != std::string::npos &&
        seen.find("/help/notice.html>") != std::string::npos) {
      named = true;
      std::ofstream{quit};
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0);
  EXPECT_NE(seen.find("web page: Notice board <file://"), std::string::npos) << seen;
  EXPECT_NE(seen.find("/help/notice.html>"), std::string::npos) << seen;
}

}  // namespace
}  // namespace shell
