// What `lumora-shell` shows of the UI: the loading screen drawn to a PNG picture (checked
// by regions), a dialog in it, and a dialog answered unattended with --answer.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/Texture.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace shell {
namespace {

const std::string kBin = LUMORA_BINARY_DIR;

int Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int st = -1;
  if (posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ) == 0) waitpid(pid, &st, 0);
  posix_spawn_file_actions_destroy(&fa);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

const char* kScript = R"(
KResourceModule.Instance()
HULoading.Open()
HULoading.SetLoadingPercent(0.25, 1, 4)
HULoading.SetLoadingTip("download_files")
local frames, mode = 0, ...
function OnUpdate()
  frames = frames + 1
  if frames == 3 and mode == "dialog" then
    Log.Error("the network went down")
    HULoading.AlertRetry("Network is down", function() Application.Quit(5) end)
  end
end
)";

class UiOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = (tmp_.path() / "app").string();
    ASSERT_EQ(Spawn({kBin + "/tools/lumora-pack/lumora-pack", std::string(LUMORA_SOURCE_DIR) + "/sample", "--app", app_}), 0);
    script_ = (tmp_.path() / "screen.lua").string();
    std::ofstream(script_) << kScript;
  }
  int Shell(std::vector<std::string> extra, const std::string& mode = "") {
    std::vector<std::string> args{kBin + "/app/lumora-shell", "lua", "--fast", "--app", app_, "--data",
                                  (tmp_.path() / "data").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(script_);
    if (!mode.empty()) args.push_back(mode);
    return Spawn(args);
  }
  std::unique_ptr<Texture2D> Picture(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto t = std::make_unique<Texture2D>(1, 1);
    EXPECT_TRUE(t->LoadImage(bytes)) << file;
    return t;
  }
  // Pixel at (x, y) counted from the top, as the picture is seen.
  static Color32 At(const Texture2D& t, int x, int y) { return t.GetPixel(x, t.height() - 1 - y); }
  // Pixels in a rectangle (top-left origin) for which `pred` holds.
  template <class P>
  static int Count(const Texture2D& t, int x0, int y0, int x1, int y1, P pred) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(At(t, x, y)) ? 1 : 0;
    return n;
  }
  test::TempDir tmp_;
  std::string app_, script_;
};

TEST_F(UiOutputTest, ScreenshotShowsBackgroundBarBothLinesAndVersion) {
  std::string shot = (tmp_.path() / "shot.png").string();
  ASSERT_EQ(Shell({"--frames", "4", "--screenshot", shot}), 0);
  auto picture = Picture(shot);
  const Texture2D& t = *picture;
  ASSERT_EQ(t.width(), 1080);
  ASSERT_EQ(t.height(), 1920);
  Color32 bg = At(t, 540, 200);
  EXPECT_GT(int(bg.r) + bg.g + bg.b, 60) << "the background picture";
  // The bar (design x 90..990 at y 1662..1698) is filled a quarter: green, then the track.
  auto green = [](Color32 c) { return c.g > 180 && c.r < 120 && c.b < 140; };
  EXPECT_EQ(Count(t, 100, 1680, 300, 1694, green), 200 * 14);
  EXPECT_EQ(Count(t, 330, 1680, 980, 1694, green), 0);
  auto white = [](Color32 c) { return c.r > 220 && c.g > 220 && c.b > 220; };
  auto yellow = [](Color32 c) { return c.r > 220 && c.g > 200 && c.b > 120 && c.b < 190; };
  auto grey = [](Color32 c) { return c.r > 150 && c.r < 215 && c.r == c.g && c.g == c.b; };
  EXPECT_GT(Count(t, 90, 1575, 990, 1640, white), 200) << "the upper line";
  EXPECT_GT(Count(t, 60, 1725, 1020, 1830, yellow), 200) << "the tip line";
  EXPECT_GT(Count(t, 15, 1860, 1065, 1905, grey), 100) << "the version line";
}

TEST_F(UiOutputTest, DialogIsDrawnAndAnsweredByTitle) {
  std::string shot = (tmp_.path() / "dialog.png").string();
  ASSERT_EQ(Shell({"--frames", "10", "--screenshot", shot}, "dialog"), 0);
  auto picture = Picture(shot);
  const Texture2D& t = *picture;
  // Inside the dialog panel (design 120..960 x 660..1260, within its light border): slate.
  auto slate = [](Color32 c) { return c.b > c.r + 20 && c.b > 70 && c.r < 80; };
  EXPECT_GT(Count(t, 200, 712, 880, 752, slate), 680 * 40 * 9 / 10);
  // Its buttons' faces (orange) sit at y 1104..1212.
  auto orange = [](Color32 c) { return c.r > 220 && c.g > 140 && c.g < 200 && c.b < 80; };
  EXPECT_GT(Count(t, 190, 1110, 500, 1200, orange), 1000);

  // Unattended: --answer Retry presses the button a few seconds after it shows; its
  // callback ends the run with status 5 (without the answer the frame limit ends it with 0).
  EXPECT_EQ(Shell({"--seconds", "20", "--answer", "Retry"}, "dialog"), 5);
  EXPECT_EQ(Shell({"--frames", "40"}, "dialog"), 0);
}

// An answer the dialog cannot take says which buttons it has, and that it was never pressed.
TEST_F(UiOutputTest, AnswerWithAButtonTheDialogDoesNotHaveSaysSo) {
  test::CommandResult r = test::RunCommand({kBin + "/app/lumora-shell", "lua", "--fast", "--app", app_, "--data",
                                            (tmp_.path() / "data").string(), "--seconds", "5", "--answer", "Later",
                                            script_, "dialog"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--answer: the shown buttons are \"Contact GM\", \"Retry\"; none is \"Later\""),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("--answer: no button \"Later\" was pressed in this run"), std::string::npos) << r.err;
}

// In a terminal the live view replaces the log: the lines, the bar in block characters and
// the dialog's buttons, which number keys press.
TEST_F(UiOutputTest, TerminalViewShowsTheScreenAndAnswersWithKeys) {
  std::vector<std::string> args{kBin + "/app/lumora-shell", "lua", "--fast", "--view", "--seconds", "20", "--app", app_,
                                "--data", (tmp_.path() / "data").string(), script_, "dialog"};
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
  bool pressed = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    pollfd pf{master, POLLIN, 0};
    if (poll(&pf, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the child closed the terminal
    seen.append(buf, size_t(n));
    if (!pressed && seen.find("[2] Retry") != std::string::npos) {
      pressed = true;
      ASSERT_EQ(write(master, "2", 1), 1);
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  EXPECT_TRUE(pressed) << seen;
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 5) << "key 2 pressed Retry";
  EXPECT_NE(seen.find("downloading 25%"), std::string::npos);
  EXPECT_NE(seen.find("\u2588\u2588\u2591"), std::string::npos) << "the bar in block characters";
  EXPECT_NE(seen.find("Network is down"), std::string::npos);
  EXPECT_NE(seen.find("[3] Contact GM"), std::string::npos);
  EXPECT_EQ(seen.find("[Log]"), std::string::npos) << "no log lines on the view";
  EXPECT_EQ(seen.find("[ERROR]"), std::string::npos) << "nor the process console's error lines";
  EXPECT_NE(seen.find("error: the network went down"), std::string::npos) << "errors at the foot";
}

}  // namespace
}  // namespace shell
