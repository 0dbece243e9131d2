// `lumora-shell run` on a game with a script error in a callback, as CI runs it: the game
// goes on as a player's client does, the error line names the script file and line with
// the traceback, and the run ends with its own status (or at the first error when asked).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/Command.h"
#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

constexpr int kScriptErrorStatus = 3;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The sample with a fault in its game loop's first call, packed, its gate a loopback
// development server that offers the in-app version (the game enters without an update).
class RunScriptErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path source = tmp_.path() / "game";
    fs::copy(fs::path(LUMORA_SOURCE_DIR) / "sample", source, fs::copy_options::recursive);
    const fs::path game = source / "lua" / "main" / "Game" / "SampleGame.lua";
    std::string text = ReadAll(game);
    const std::string tick = "function Game.Tick()\n";
    const size_t at = text.find(tick);
    ASSERT_NE(at, std::string::npos);
    faultLine_ = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    text.insert(
        at + tick.size(),
        "  if not Game.faulted then Game.faulted = true local t = nil t.x = 1 end\n"
        "  if Game.faulted ~= 'said' then Game.faulted = 'said' say('the game loop runs on after its fault') end\n");
    std::ofstream(game, std::ios::binary | std::ios::trunc) << text;

    test::PackResult pack = test::RunPack("'" + source.string() + "' --app '" + app_.string() + "'");
    ASSERT_EQ(pack.status, 0) << pack.output;
    const std::string version = nlohmann::json::parse(ReadAll(source / "pack.json")).at("version");
    test::WriteFile(tmp_.path() / "release.txt", "update_type = 0\ntarget = " + version + "\n");
    fs::create_directories(tmp_.path() / "content");
    gate_ = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
        test::ToolPath("lumora-devserver"), "--release", (tmp_.path() / "release.txt").string(), "--content",
        (tmp_.path() / "content").string(), "--seconds", "120"});
    ASSERT_TRUE(gate_->WaitFor([](const std::string& out) { return out.find("devserver ") != std::string::npos; }));
    int port = 0;
    std::sscanf(gate_->Out().c_str() + gate_->Out().find("devserver "), "devserver %d", &port);
    ASSERT_GT(port, 0) << gate_->Out();

    nlohmann::ordered_json config = nlohmann::ordered_json::parse(ReadAll(app_ / "config.json"));
    auto& stage = config["Develop"];
    for (const char* key : {"Gate", "ExamineGate", "Hotupdate", "WhiteHotupdate"})
      stage[key] = "http://127.0.0.1:" + std::to_string(port);
    stage["BackupGates"] = nlohmann::ordered_json::array();
    stage["BackupHotupdates"] = nlohmann::ordered_json::array();
    std::ofstream(app_ / "config.json", std::ios::binary | std::ios::trunc) << config.dump(2);
  }

  test::CommandResult Run(const std::string& doc, std::vector<std::string> more) const {
    std::vector<std::string> argv{test::ShellPath(), "run",      "--app",
                                  app_.string(),     "--data",   (tmp_.path() / doc).string(),
                                  "--fast",          "--no-view"};
    argv.insert(argv.end(), more.begin(), more.end());
    return test::RunCommand(argv);
  }

  test::TempDir tmp_;
  fs::path app_ = tmp_.path() / "app";
  std::unique_ptr<test::BackgroundProcess> gate_;
  int faultLine_ = 0;
};

TEST_F(RunScriptErrorTest, TheRunGoesOnAndEndsWithItsOwnStatus) {
  test::CommandResult r = Run("doc", {"--quit-in-game", "60"});
  EXPECT_EQ(r.status, kScriptErrorStatus) << r.err;
  // The error line: the script's file and line, the message, the traceback below.
  const std::string where = "lua/main/Game/SampleGame.lua:" + std::to_string(faultLine_) + ": attempt to index a nil";
  const size_t at = r.err.find(where);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stack traceback:", at), std::string::npos) << r.err;
  const std::string frame = "lua/main/Game/SampleGame.lua:" + std::to_string(faultLine_) + ": in function";
  EXPECT_NE(r.err.find(frame, r.err.find("stack traceback:", at)), std::string::npos)
      << "the traceback names the script's file and line: " << r.err;
  // The game went on: its loop ran again after the error, and nothing else failed.
  EXPECT_NE(r.err.find("sample: the game loop runs on after its fault", at), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("lumora-shell: 1 uncaught script error in this run"), std::string::npos) << r.err;

  // Stopping at the first error (left running, the game would end after 30 s with status 1:
  // its steps need a game server).
  test::CommandResult first = Run("doc-stop", {"--stop-on-script-error", "--seconds", "60"});
  EXPECT_EQ(first.status, kScriptErrorStatus) << first.err;
  EXPECT_NE(first.err.find(where), std::string::npos) << first.err;
}

}  // namespace
}  // namespace shell
