// `lumora-shell lua` as script writers run it: exit statuses, messages, arguments.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace shell {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class LuaCommandTest : public ::testing::Test {
 protected:
  // Writes `code` to script.lua in a temp dir and runs it with `options` and `args`.
  Outcome RunScript(const std::string& code, std::vector<std::string> options = {}, std::vector<std::string> args = {}) {
    std::string script = (dir_.path() / "script.lua").string();
    std::ofstream(script) << code;
    std::vector<std::string> all{kShell, "lua", "--fast", "--data", (dir_.path() / "data").string()};
    all.insert(all.end(), options.begin(), options.end());
    all.push_back(script);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string outPath = (dir_.path() / "out.txt").string(), errPath = (dir_.path() / "err.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Outcome r;
    int rc = posix_spawn(&pid, kShell.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    std::ifstream out(outPath), err(errPath);
    r.out.assign(std::istreambuf_iterator<char>(out), {});
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
  }

  const std::string kShell = std::string(LUMORA_BINARY_DIR) + "/app/lumora-shell";
  test::TempDir dir_;
};

TEST_F(LuaCommandTest, ScriptRequiringTheLibrariesQuitsWithItsStatus) {
  Outcome r = RunScript(
      "local cjson, lpeg, sqlite = require('CJson'), require('lpeg'), require('sqlite')\n"
      "assert(cjson.encode({}) and lpeg.P('a') and sqlite.version())\n"
      "print(arg[0]:match('[^/]+$'), arg[1], arg[2], select('#', ...))\n"
      "Application.Quit(tonumber(arg[1]))\n",
      {}, {"5", "two words"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "script.lua\t5\ttwo words\t2\n");
}

TEST_F(LuaCommandTest, ExitStatuses) {
  struct Row {
    const char* code;
    std::vector<std::string> options;
    int status;
    const char* stderrHas;
  };
  const Row rows[] = {
      {"x = = 1", {}, 1, "script.lua:1: unexpected symbol near '='"},
      {"local t = nil; t.x = 1", {}, 1, "script.lua:1: attempt to index a nil value (local 't')"},
      {"function OnUpdate() if Time.frameCount == 3 then error('late failure') end end", {"--frames", "10"}, 1,
       "late failure"},
      {"-- no quit", {"--frames", "3"}, 0, ""},
      {"os.exit(4)", {}, 4, ""},
      {"function OnUpdate() if Time.frameCount == 2 then Application.Quit() end end", {"--frames", "10"}, 0, ""},
  };
  for (const Row& row : rows) {
    Outcome r = RunScript(row.code, row.options);
    EXPECT_EQ(r.status, row.status) << row.code << "\n" << r.err;
    EXPECT_NE(r.err.find(row.stderrHas), std::string::npos) << row.code << "\n" << r.err;
  }
}

TEST_F(LuaCommandTest, ErrorsShowATraceback) {
  Outcome r = RunScript("local function inner() error('deep') end\nlocal function outer() inner() end\nouter()\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("script.lua:1: deep"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stack traceback:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("in local 'outer'"), std::string::npos) << r.err;
}

// A module of the packed content fails: the error and its traceback name the module's source
// file and line as the programmer has it open, not only the module name.
TEST_F(LuaCommandTest, ModuleErrorsNameTheScriptFile) {
  const std::filesystem::path src = dir_.path() / "src";
  std::filesystem::copy(std::string(LUMORA_SOURCE_DIR) + "/sample", src, std::filesystem::copy_options::recursive);
  std::ofstream(src / "lua" / "main" / "Game" / "Broken.lua")
      << "local M = {}\nfunction M.Go()\n  local t = nil\n  return t.x\nend\nreturn M\n";
  const std::string app = (dir_.path() / "app").string();
  test::CommandResult pack = test::RunCommand({test::ToolPath("lumora-pack"), src.string(), "--app", app});
  ASSERT_EQ(pack.status, 0) << pack.err;
  Outcome r = RunScript("KResourceModule.Instance()\nrequire('Game/Broken').Go()\n", {"--app", app});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("lua/main/Game/Broken.lua:4: attempt to index a nil value (local 't')"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\tlua/main/Game/Broken.lua:4: in function 'Game/Broken.Go'"), std::string::npos) << r.err;
}

// What the console shows: --log-level holds lines written straight to the engine log to the
// level too, and --log-format compact gives one stamped line per message.
TEST_F(LuaCommandTest, ConsoleHoldsToTheLevelAndTheChosenForm) {
  const char* script =
      "Util.ClearEmoji('a direct engine line')\nLog.Info('an info line')\nLog.Warning('a warning line')\n"
      "Log.Error('an error line')\nApplication.Quit(0)\n";
  Outcome errors = RunScript(script, {"--log-level", "Error"});
  EXPECT_EQ(errors.status, 0) << errors.err;
  EXPECT_NE(errors.err.find("an error line"), std::string::npos) << errors.err;
  for (const char* hidden : {"a direct engine line", "an info line", "a warning line"})
    EXPECT_EQ(errors.err.find(hidden), std::string::npos) << hidden << "\n" << errors.err;

  Outcome compact = RunScript(script, {"--log-format", "compact"});
  EXPECT_EQ(compact.status, 0) << compact.err;
  const std::string t = R"(\d\d:\d\d:\d\d\.\d{4} )";
  for (const char* line : {"Info    a direct engine line", "Info    an info line", "Warning a warning line",
                           "Error   an error line"})
    EXPECT_TRUE(std::regex_search(compact.err, std::regex("(^|\n)" + t + line + "\n"))) << line << "\n" << compact.err;
  EXPECT_EQ(compact.err.find("====="), std::string::npos) << compact.err;
  EXPECT_EQ(compact.out.find("an error line"), std::string::npos) << "shown once";
}

// One SDK login, its record (with the signature) written to arg[1] and the log file's path to arg[2].
constexpr const char* kLogin = R"(
Log.IsLogFile = true
local record
Lumora.LumoraSDKEventHandler.Instance:add_OnLoginSuccess(function(msg) record = msg end)
Lumora.SDK.KiroSdkTool.Login(lumorasdk.LumoraSDK.GOOGLE)
local started = Time.realtimeSinceStartup
function OnUpdate()
  local frameStart = Time.realtimeSinceStartup
  while Time.realtimeSinceStartup - frameStart < 0.002 do end
  if record then
    local f = assert(io.open(arg[1], 'w')) f:write(record) f:close()
    f = assert(io.open(arg[2], 'w')) f:write(Log.GetLogPath()) f:close()
    Application.Quit(0)
  elseif Time.realtimeSinceStartup - started > 5 then
    error('no login answer within 5 seconds')
  end
end
)";

TEST_F(LuaCommandTest, ALoginUnderTheProductionStageLeavesNoTraceOfTheRecord) {
  struct Row {
    const char* stage;
    bool traced;  // the record shows in console and file
  };
  // The login brings up the SDK host's JVM in the shell, which handles SIGSEGV itself: a
  // sanitizer build of the shell needs the same options as the JVM tests.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan ? asan : "";
  setenv("ASAN_OPTIONS", "handle_segv=0:allow_user_segv_handler=1:detect_leaks=0", 1);
  struct Restore {
    const std::string& value;
    bool had;
    ~Restore() { had ? setenv("ASAN_OPTIONS", value.c_str(), 1) : unsetenv("ASAN_OPTIONS"); }
  } restore{saved, asan != nullptr};
  for (const Row& row : {Row{"Product", false}, Row{"Develop", true}}) {
    SCOPED_TRACE(row.stage);
    const auto app = dir_.path() / (std::string("app-") + row.stage);
    std::filesystem::create_directories(app);
    std::ofstream(app / "stage") << row.stage << "\n";
    const std::string recordPath = (dir_.path() / "record.txt").string(), logPathFile = (dir_.path() / "logpath.txt").string();
    Outcome r = RunScript(kLogin, {"--app", app.string(), "--log-level", "All"}, {recordPath, logPathFile});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream recordIn(recordPath), logPathIn(logPathFile);
    const std::string record{std::istreambuf_iterator<char>(recordIn), {}};
    const std::string logPath{std::istreambuf_iterator<char>(logPathIn), {}};
    const size_t at = record.find("\"m_sign\":\"");
    ASSERT_NE(at, std::string::npos) << record;
    const std::string sign = record.substr(at + 10, record.find('"', at + 10) - at - 10);
    ASSERT_GE(sign.size(), 16u) << record;
    std::ifstream fileIn(logPath);
    const std::string file{std::istreambuf_iterator<char>(fileIn), {}};
    for (const auto& [where, text] : {std::pair{"console", r.out + r.err}, std::pair{"log file", file}}) {
      SCOPED_TRACE(where);
      for (const std::string& trace : {sign, std::string("\"account_id\""), std::string("onKiroLoginSuccess")})
        EXPECT_EQ(text.find(trace) != std::string::npos, row.traced) << trace << "\n" << text;
    }
  }
}

// The heap cap turns a runaway script into a catchable memory error.
TEST_F(LuaCommandTest, HeapCapGivesAMemoryError) {
  const std::string code = R"(
    local ok, err = pcall(function()
      local t = {}
      for i = 1, 1000000 do t[i] = string.rep("x", 1000) .. i end
    end)
    collectgarbage()
    print(ok, err)
    Application.Quit(ok and 1 or 0)
  )";
  Outcome r = RunScript(code, {"--set", "lua.heap_limit_mb=64"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("not enough memory"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace shell
