// `lumora-shell dev` as a game programmer runs it: the sample packed, served on loopback
// and played; a saved change becomes the next version the gate offers and the running game
// restarts into it, a change that does not pack is shown with its file and line and the
// game keeps its version.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

class DevLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy(fs::path(LUMORA_SOURCE_DIR) / "sample", source_, fs::copy_options::recursive); }
  // What the development gate answers a client of `version`.
  nlohmann::json Gate(const std::string& version) const {
    int port = 0;
    std::ifstream in(work_ / "devserver.out");
    std::string line;
    std::getline(in, line);
    std::sscanf(line.c_str(), "devserver %d", &port);
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/auth/checkupdate", nlohmann::json{{"version", version}}.dump(), "application/json");
    return res ? nlohmann::json::parse(res->body, nullptr, false) : nlohmann::json();
  }
  // Replaces each `from` with its `to` in the sample's game script, in one save.
  void Edit(const std::vector<std::pair<std::string, std::string>>& changes) const {
    const fs::path file = source_ / "lua" / "main" / "Game" / "SampleGame.lua";
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const auto& [from, to] : changes) {
      size_t at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  void Edit(const std::string& from, const std::string& to) const { Edit({{from, to}}); }
  static auto Shows(const std::string& text) {
    return [text](const std::string& out) { return out.find(text) != std::string::npos; };
  }
  test::TempDir tmp_;
  fs::path source_ = tmp_.path() / "game";
  fs::path work_ = tmp_.path() / "work";
};

TEST_F(DevLoopTest, ASavedChangeIsTheNextVersionAndABrokenOneKeepsTheLast) {
  const std::string v0 = "1.0.1009008000", v1 = "1.0.1009008001", v2 = "1.0.1009008002";
  test::BackgroundProcess dev({test::ShellPath(), "dev", source_.string(), "--work", work_.string(), "--no-view"});
  ASSERT_TRUE(dev.WaitFor(Shows("sample: every step done"), std::chrono::seconds(60))) << dev.Err();
  EXPECT_TRUE(dev.WaitFor(Shows("sample: the game stays up for the dev loop"), std::chrono::seconds(5)));
  EXPECT_EQ(Gate(v0).value("updateType", ""), "0") << "the packed version is the one offered";
  EXPECT_EQ(Gate(v0).value("target", ""), v0);

  Edit("Welcome, commander", "Hello, commander");
  ASSERT_TRUE(dev.WaitFor(Shows("dev: version " + v1 + " packed in "), std::chrono::seconds(20))) << dev.Err();
  EXPECT_TRUE(dev.Err().find("Info    dev: changed lua/main/Game/SampleGame.lua\n") != std::string::npos) << dev.Err();
  nlohmann::json offer = Gate(v0);
  EXPECT_EQ(offer.value("updateType", ""), "3");
  EXPECT_EQ(offer.value("target", ""), v1);
  // The running game restarts into it: the game's own tear-down, the update from the
  // document area's version, the changed greeting.
  ASSERT_TRUE(dev.WaitFor(Shows("sample: entered the game again after the restart: running version " + v1),
                          std::chrono::seconds(60)))
      << dev.Err();
  EXPECT_NE(dev.Err().find("sample: version " + v1 + " is packed while " + v0 + " runs: leaving for the restart"),
            std::string::npos)
      << dev.Err();
  EXPECT_NE(dev.Err().find("sample: window Lobby/Main shown: Hello, commander"), std::string::npos) << dev.Err();

  // A syntax error: shown with the file and line of the source folder; nothing is offered.
  Edit("function Game.Begin()", "function Game.Begin(");
  const std::string error =
      "Error   dev: Lua syntax error: " + (source_ / "lua/main/Game/SampleGame.lua").string() + ":";
  ASSERT_TRUE(dev.WaitFor(Shows(error), std::chrono::seconds(20))) << dev.Err();
  EXPECT_TRUE(dev.WaitFor(Shows("(the game keeps version " + v1 + ")"), std::chrono::seconds(5))) << dev.Err();
  EXPECT_EQ(Gate(v0).value("target", ""), v1);
  {
    // The error is logged where the restart would be asked: none followed it.
    const std::string err = dev.Err();
    EXPECT_EQ(err.find("dev: restarting the game", err.find(error)), std::string::npos) << err;
  }

  // Mended, it is the next version (the broken try took no number). Its game loop fails
  // once: the error is shown with its file and line, and the game and the loop go on.
  Edit({{"function Game.Begin(", "function Game.Begin()"},
        {"function Game.Tick()\n",
         "function Game.Tick()\n  if not Game.faulted then Game.faulted = true error('a fault') end\n"}});
  ASSERT_TRUE(dev.WaitFor(Shows("dev: version " + v2 + " packed in "), std::chrono::seconds(20))) << dev.Err();
  EXPECT_EQ(Gate(v1).value("target", ""), v2);
  ASSERT_TRUE(dev.WaitFor(Shows("sample: entered the game again after the restart: running version " + v2),
                          std::chrono::seconds(60)))
      << dev.Err();
  const std::string out = dev.Err();
  const size_t fault =
      out.find("lua/main/Game/SampleGame.lua:", out.find("Error   LuaBehaviour Update of 'Game/GameLoop' failed: "));
  EXPECT_NE(out.find(": a fault", fault), std::string::npos) << out;
  EXPECT_NE(out.find("stack traceback:", fault), std::string::npos) << out;

  EXPECT_EQ(dev.Stop(SIGTERM), 0) << dev.Err();
  EXPECT_TRUE(Gate(v2).is_null()) << "the servers end with the shell";
  EXPECT_TRUE(fs::exists(work_ / "doc" / "logs")) << "the log file is written";
}

TEST_F(DevLoopTest, UsageErrors) {
  struct Row {
    std::vector<std::string> args;
    const char* says;
  } rows[] = {
      {{"dev"}, "dev needs the source folder"},
      {{"dev", tmp_.path().string()}, "is no source folder (it has no pack.json)"},
      {{"dev", source_.string(), "--app", "x"}, "--app is for run"},
      {{"dev", source_.string(), "--bogus"}, "unknown option '--bogus' for dev"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{test::ShellPath()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    test::CommandResult r = test::RunCommand(argv, std::chrono::seconds(20));
    EXPECT_EQ(r.status, 2) << row.says;
    EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
  }
  // A source folder that does not pack stops before anything runs.
  std::ofstream(source_ / "lua" / "main" / "Init.lua", std::ios::app) << "\nlocal = 1\n";
  test::CommandResult r =
      test::RunCommand({test::ShellPath(), "dev", source_.string(), "--work", work_.string(), "--no-view"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(
                "the source folder does not pack: Lua syntax error: " + (source_ / "lua/main/Init.lua").string() + ":"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace shell
