// LuaModule: environment lifecycle, chunk and module execution, its failure table, the
// clean-up interval and the cached OnUpdate, disposal reports, native libraries.
#include "engine/LuaModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "engine/Log.h"
#include "lualib/NativeLibraries.h"
#include "platform/lua/Lua.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

namespace shell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

struct Dropped {
  static inline int live = 0;
  Dropped() { ++live; }
  ~Dropped() { --live; }
};

// A native holder of one script callback.
struct Holder {
  lua::LuaFunction fn;
};
Holder g_holder;

LUMORA_LUA_BINDING(TestLuaModuleHelpers) {
  lua::Class<Dropped>("Dropped").Constructor<>();
  lua::Class<Holder>("Holder").Static("Keep", [](lua::LuaFunction f) { g_holder.fn = std::move(f); });
}

std::map<std::string, std::string>& Modules() {
  static std::map<std::string, std::string> modules;
  return modules;
}

class LuaModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Modules().clear();
    LuaModule::SetLuaFileProvider([this](const std::string& name) {
      asked_.push_back(name);
      auto it = Modules().find(name);
      return it == Modules().end() ? std::vector<uint8_t>() : std::vector<uint8_t>(it->second.begin(), it->second.end());
    });
    m().InitEnv();
  }
  void TearDown() override {
    g_holder.fn.Reset();
    m().Shutdown();
    LuaModule::SetLuaFileProvider(nullptr);
  }
  static LuaModule& m() { return LuaModule::Instance(); }
  std::string Eval(const std::string& expr) {
    auto r = m().luaEnv()->DoString("return tostring(" + expr + ")");
    return r.at(0).As<std::string>();
  }
  std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const lua::Error& e) {
      return e.message();
    }
    return "no error";
  }

  VirtualEngine engine_{0.05};
  LogCapture log_;
  std::vector<std::string> asked_;
};

TEST_F(LuaModuleTest, InitEnvTwiceKeepsTheFirstEnvironmentAndThread) {
  lua::LuaEnv* first = m().luaEnv();
  int id = LuaModule::mainThreadId;
  EXPECT_NE(id, 0);
  EXPECT_TRUE(m().IsMainThread());
  std::thread([&] {
    EXPECT_FALSE(m().IsMainThread());
    m().InitEnv();
  }).join();
  EXPECT_EQ(m().luaEnv(), first);
  EXPECT_EQ(LuaModule::mainThreadId, id);
  EXPECT_EQ(Eval("LuaModule.Instance._luaEnv.Generation"), std::to_string(first->Generation()));
}

TEST_F(LuaModuleTest, NativeLibrariesRegisteredInOrderAndRequirable) {
  std::vector<std::string> names;
  for (const NativeLibrary& lib : NativeLibraries()) names.emplace_back(lib.name);
  EXPECT_THAT(names, ElementsAre("pb", "pbBuffer", "sqlite", "CJson", "lpeg"));
  EXPECT_EQ(Eval("require('pb').tohex(require('pbBuffer').new():pack('v', 300):result())"), "AC 02");
  EXPECT_EQ(Eval("tostring(require('pb').buffer == require('pbBuffer'))"), "true");
  EXPECT_EQ(Eval("require('CJson').encode({a = {1, 2}})"), "{\"a\":[1,2]}");
  EXPECT_EQ(Eval("require('lpeg').match(require('lpeg').R('09')^1, '123x')"), "4");
  EXPECT_EQ(Eval("type(require('pb').encode) .. type(require('pbBuffer').new)"), "functionfunction");
  EXPECT_THAT(asked_, ElementsAre()) << "native libraries are found before the custom loader";
}

TEST_F(LuaModuleTest, SqliteWorksOnARealDatabaseFile) {
  TempDir dir;
  std::string file = (dir.path() / "game.db").string();
  m().luaEnv()->Global().Set("dbfile", file);
  auto r = m().luaEnv()->DoString(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open(dbfile)
    assert(db:exec("CREATE TABLE hero (id INTEGER PRIMARY KEY, name TEXT, level INTEGER)") == sqlite.OK)
    local ins = db:prepare("INSERT INTO hero (name, level) VALUES (?, ?)")
    for _, h in ipairs({{"ann", 3}, {"bo", 7}}) do
      ins:bind_values(h[1], h[2]); assert(ins:step() == sqlite.DONE); ins:reset()
    end
    ins:finalize()
    local out = {}
    for row in db:nrows("SELECT name, level FROM hero ORDER BY id") do out[#out + 1] = row.name .. row.level end
    for row in db:rows("SELECT name FROM hero ORDER BY id") do out[#out + 1] = row[1] end
    for name, level in db:urows("SELECT name, level FROM hero ORDER BY id") do out[#out + 1] = name .. "=" .. level end
    local bad = db:exec("INSERT INTO nowhere VALUES (1)")
    db:close()
    return table.concat(out, " "), bad == sqlite.ERROR
  )lua");
  EXPECT_EQ(r.at(0).As<std::string>(), "ann3 bo7 ann bo ann=3 bo=7");
  EXPECT_TRUE(r.at(1).As<bool>());
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(LuaModuleTest, OperationsRunChunksAndModules) {
  Modules()["Init"] = "initialized = (initialized or 0) + 1";
  Modules()["Game/Hero"] =
      "local Hero = {}; Hero.__index = Hero\n"
      "function Hero.New(target) return setmetatable({target = target}, Hero) end\n"
      "return Hero";
  Modules()["Game/Plain"] = "return {New = function() return 42 end}";

  m().DoFile("'Init'");
  EXPECT_EQ(Eval("initialized"), "1");
  EXPECT_EQ(m().CallScript("Init").As<bool>(), true) << "a module returning nothing gives true";
  EXPECT_EQ(Eval("initialized"), "1") << "required once";
  EXPECT_EQ(m().Import("Game/Hero").Type(), LUA_TTABLE);

  lua::LuaTable hero = m().CreateByNew("Game/Hero", lua::LuaValue());
  ASSERT_TRUE(hero.Valid());
  EXPECT_EQ(hero.Get<lua::LuaValue>("target").Type(), LUA_TNIL);
  EXPECT_FALSE(m().CreateByNew("Game/Plain", lua::LuaValue()).Valid()) << "New not returning a table";

  std::string code = "return 1, 'two'";
  lua::LuaValue ret;
  EXPECT_TRUE(m().ExecuteScript("list.lua", std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()), ret));
  EXPECT_EQ(ret.As<lua::LuaTable>().Length(), 2u);
  EXPECT_EQ(Eval("select(2, LuaModule.Instance:ExecuteScript('one.lua', 'return 5'))"), "5");

  m().luaEnv()->DoString("Net = {calls = {}}; function Net.OnConnect(a, b) Net.calls[#Net.calls + 1] = a .. b end");
  m().LuaCall("Net", "OnConnect", 1, "x");
  m().LuaCall("Net", "Missing");
  EXPECT_EQ(Eval("#Net.calls .. Net.calls[1]"), "11x");
  EXPECT_EQ(m().GetLuaTable("").Get<lua::LuaValue>("Net").Type(), LUA_TTABLE);
  EXPECT_FALSE(m().GetLuaTable("initialized").Valid()) << "a global that is not a table";
  EXPECT_EQ(LuaModule::GetScriptPath("a/b"), "a/b");
}

TEST_F(LuaModuleTest, FailureTable) {
  Modules()["Broken"] = "error('broken module')";
  struct Row {
    const char* situation;
    std::function<void()> action;
    const char* thrown;  // null: must not throw
    const char* logged;  // null: nothing expected
  };
  const Row rows[] = {
      {"error inside DoString", [] { m().DoString("error('swallowed')"); }, nullptr, "swallowed"},
      {"error inside DoFile", [] { m().DoFile("'Broken'"); }, "broken module", nullptr},
      {"DoFile with an unquoted name", [] { m().DoFile("Init"); }, "[string \"chunk\"]:1: <eof> expected near 'Init'",
       nullptr},
      {"error inside CallScript", [] { m().CallScript("Broken"); }, "broken module", nullptr},
      {"module not found", [] { m().CallScript("Absent/Module"); }, "module 'Absent/Module' not found", nullptr},
      {"name with a quote stays a name", [] { m().CallScript("x') os.exit(3) --"); }, "not found", nullptr},
      {"error inside ExecuteScript",
       [] {
         std::string c = "error('exec')";
         m().ExecuteScript("exec.lua", std::span(reinterpret_cast<const uint8_t*>(c.data()), c.size()));
       },
       "exec.lua\"]:1: exec", nullptr},
      {"CreateByNew of a module without a table", [] { m().CreateByNew("Init", lua::LuaValue()); }, "does not return a table",
       nullptr},
      {"LuaCall on a missing table", [] { m().LuaCall("Nope", "F"); }, nullptr, "luaTable not exist ,Nope"},
      {"LuaCall with arguments on a missing table", [] { m().LuaCall("Nope", "F", 1); }, nullptr,
       "luaTable not exist  ,Nope"},
  };
  Modules()["Init"] = "return nil";
  for (const Row& r : rows) {
    log_.Clear();
    std::string error = ErrorOf(r.action);
    if (r.thrown) {
      EXPECT_THAT(error, HasSubstr(r.thrown)) << r.situation;
    } else {
      EXPECT_EQ(error, "no error") << r.situation;
    }
    if (r.logged) {
      EXPECT_FALSE(log_.Matching(r.logged).empty()) << r.situation;
    }
  }
  EXPECT_EQ(lua_gettop(m().luaEnv()->State()), 0);

  m().Shutdown();
  log_.Clear();
  Log::SetLogLevel(LogLevel::Debug);
  EXPECT_FALSE(m().CallScript("Init").Valid());
  m().DoFile("'Init'");
  m().DoString("x = 1");
  m().OnUpdate();
  m().SetMaxCheckPerTick(5);
  Log::SetLogLevel(LogLevel::Info);
  EXPECT_FALSE(log_.Matching("_luaEnv is null").empty());
  EXPECT_FALSE(log_.Matching("Lua env is null!").empty());
}

TEST_F(LuaModuleTest, CleanUpTickRunsOnlyAfterTheIntervalAndReleasesAtMostTheCount) {
  int before = Dropped::live;
  m().luaEnv()->DoString("for i = 1, 40 do Dropped() end");
  m().luaEnv()->FullGc();
  ASSERT_EQ(m().luaEnv()->PendingReleaseCount(), 40u);
  engine_.Step();  // t = 0.05
  m().OnUpdate();
  EXPECT_EQ(Dropped::live, before + 40) << "0.05 s is not more than the interval";
  engine_.Step();  // t = 0.10: exactly the interval, still not more
  m().OnUpdate();
  EXPECT_EQ(Dropped::live, before + 40);
  engine_.Step();  // t = 0.15
  m().OnUpdate();
  EXPECT_EQ(Dropped::live, before + 10) << "one tick releases at most 30";
  engine_.Step();  // t = 0.20: 0.05 after the last tick
  m().OnUpdate();
  EXPECT_EQ(Dropped::live, before + 10);
  engine_.Step(2);
  m().OnUpdate();
  EXPECT_EQ(Dropped::live, before);
}

TEST_F(LuaModuleTest, OnUpdateIsFetchedOncePerEnvironmentAndNeverReachesADisposedOne) {
  m().luaEnv()->DoString("calls = 0");
  m().OnUpdate();  // no global OnUpdate yet: remembered as absent
  m().luaEnv()->DoString("function OnUpdate() calls = calls + 1 end");
  m().OnUpdate();
  EXPECT_EQ(Eval("calls"), "0") << "defined after the first fetch";
  LuaModule::ReCreate();
  m().luaEnv()->DoString("calls = 0; function OnUpdate() calls = calls + 1 end");
  m().OnUpdate();
  m().OnUpdate();
  EXPECT_EQ(Eval("calls"), "2") << "the new environment's OnUpdate";
  m().luaEnv()->DoString("function OnUpdate() calls = calls + 100 end");
  m().OnUpdate();
  EXPECT_EQ(Eval("calls"), "3") << "still the cached function";
}

TEST_F(LuaModuleTest, DisposeEnvReportsHeldFunctionsAndKeepsTheEnvironment) {
  m().luaEnv()->DoString("function OnUpdate() end");
  m().OnUpdate();
  m().luaEnv()->DoString("Holder.Keep(function() end)");
  m().DisposeEnv();
  ASSERT_NE(m().luaEnv(), nullptr) << "kept while native code holds a function";
  EXPECT_FALSE(log_.Matching("Lua functions still referenced from native code: 1").empty());
  EXPECT_FALSE(log_.Matching("held by 'Holder.Keep'").empty());
  g_holder.fn.Reset();
  m().DisposeEnv();
  EXPECT_EQ(m().luaEnv(), nullptr) << "the cached OnUpdate does not block disposal";
  m().OnUpdate();
}

TEST_F(LuaModuleTest, ReCreateReleasesCallbacksOfTheOldEnvironment) {
  m().luaEnv()->DoString("Holder.Keep(function() return 1 end)");
  ASSERT_TRUE(g_holder.fn.Valid());
  LuaModule::ReCreate();
  EXPECT_FALSE(g_holder.fn.Valid());
  EXPECT_THROW(g_holder.fn.Call(), lua::Error);
  EXPECT_EQ(m().luaEnv()->HeldFunctionCount(), 0u);
  EXPECT_FALSE(log_.Matching("ReCreate releases 1 Lua functions").empty());
  EXPECT_THAT(ErrorOf([] { m().luaEnv()->DoString("LuaModule.ReCreate()"); }),
              HasSubstr("cannot be disposed while Lua code runs"));
}

TEST_F(LuaModuleTest, CustomLoaderAsksTheProviderAndFallsBackToTheBridge) {
  Modules()["Net/Network"] = "return {name = 'net'}";
  EXPECT_EQ(Eval("require('Net/Network').name"), "net");
  EXPECT_EQ(Eval("type(require('lumora.bridge').HeldFunctions)"), "function");
  EXPECT_THAT(asked_, ElementsAre("Net/Network", "lumora.bridge"));
  std::string name = "Missing";
  EXPECT_EQ(LuaModule::CustomLoader(name), std::nullopt) << "an empty result lets later searchers try";
  EXPECT_EQ(Eval("select(2, LuaModule.CustomLoader('Net/Network'))"), "Net/Network");
}

TEST_F(LuaModuleTest, ScriptLogLinesAreFormattedAndErrorsCarryTheScriptPosition) {
  m().luaEnv()->DoString("Log.Info('plain {0}')\nLog.Info('hero {0} has {1,3}', 'ann', 7)\n\nLog.Error('bad {0}', {})",
                         "@scripts/hero.lua");
  EXPECT_FALSE(log_.Matching("plain {0}").empty()) << "without arguments the text is unchanged";
  EXPECT_FALSE(log_.Matching("hero ann has   7").empty());
  auto errors = log_.Matching("[ERROR]bad table: ");
  ASSERT_FALSE(errors.empty());
  EXPECT_THAT(errors[0].condition, HasSubstr("scripts/hero.lua:4\t"));
  EXPECT_EQ(ErrorOf([] { m().luaEnv()->DoString("Log.Assert(0)"); }), "Assert");
  EXPECT_FALSE(log_.Matching("Assertion Failed!").empty());
  EXPECT_THAT(ErrorOf([] { m().luaEnv()->DoString("Log.Info('{1}', 'only one')"); }),
              HasSubstr("[string \"chunk\"]:1: format index beyond the argument list"));
  Log::SetLogLevel(LogLevel::Info);
  EXPECT_EQ(Eval("Log.LogLevel == LogLevel.Info"), "true");
  m().luaEnv()->DoString("Log.LogLevel = LogLevel.Error");
  EXPECT_EQ(Log::GetLogLevel(), LogLevel::Error);
  Log::SetLogLevel(LogLevel::Info);
}

// The stack forms name the script's frames, not the binding's native ones.
TEST_F(LuaModuleTest, ScriptStackErrorsNameScriptFrames) {
  m().luaEnv()->DoString("local function inner() Log.LogErrorWithStack('deep', 3) end\n"
                         "local function outer()\n  inner()\nend\n"
                         "outer()\nLog.LogErrorWithStack('here', 2)\nLog.LogErrorWithStack('clamped', 99)",
                         "@scripts/stack.lua");
  auto deep = log_.Matching("[ERROR]deep");
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_THAT(deep[0].condition, HasSubstr("scripts/stack.lua:3\touter")) << "depth 3: the caller's caller";
  auto here = log_.Matching("[ERROR]here");
  ASSERT_EQ(here.size(), 1u);
  EXPECT_THAT(here[0].condition, HasSubstr("scripts/stack.lua:6\tmain chunk"));
  auto clamped = log_.Matching("[ERROR]clamped");
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_THAT(clamped[0].condition, Not(HasSubstr(".h:"))) << "no native frame";

  m().luaEnv()->DoString("local ok, e = pcall(error, 'boom', 0)\nLog.LogException(e)\n"
                         "Log.LogException({InnerException = 'cause'})",
                         "@scripts/exc.lua");
  auto exc = log_.Matching("[ERROR]Exception: boom , stack traceback:");
  ASSERT_EQ(exc.size(), 1u) << "the error, then the script's traceback";
  EXPECT_THAT(exc[0].condition, HasSubstr("scripts/exc.lua:2"));
  EXPECT_EQ(log_.Matching(" InnerException: cause , ").size(), 1u);
  EXPECT_THAT(ErrorOf([] { m().luaEnv()->DoString("Log.LogErrorWithStack('x')"); }), HasSubstr("bad argument #2"));
}

// HasScript answers for the in-app area, packaged as a directory or as a zip package, and
// only for relative paths inside it.
class LuaModuleHasScript : public ::testing::TestWithParam<PackageKind> {};

TEST_P(LuaModuleHasScript, AnswersForTheInAppAreaOnly) {
  Areas areas(GetParam(), {{"Lua/Init.lua", "return 1"}, {"Lua/Net/Network.lua", "return 2"}});
  areas.Doc("Lua/DocOnly.lua", "return 3");
  LuaModule::Instance().InitEnv();
  LogCapture log;
  const std::string inside = (areas.app() / "Lua/Init.lua").string();
  const struct {
    std::string path;
    bool exists;
  } rows[] = {
      {"Lua/Init.lua", true},
      {"Lua/Net/Network.lua", true},
      {"Lua/Missing.lua", false},
      {"Lua/DocOnly.lua", false},  // the document area is not the package
      {"/etc/passwd", false},
      {"../app/Lua/Init.lua", false},
      {"Lua/../../app/Lua/Init.lua", false},
      {inside, false},  // absolute, even when it points into the area
  };
  for (const auto& r : rows) EXPECT_EQ(LuaModule::Instance().HasScript(r.path), r.exists) << r.path;
  auto seen = LuaModule::Instance().luaEnv()->DoString(
      "local m = LuaModule.Instance return m:HasScript('Lua/Net/Network.lua'), m:HasScript('/etc/passwd')");
  EXPECT_TRUE(seen.at(0).As<bool>());
  EXPECT_FALSE(seen.at(1).As<bool>());
  EXPECT_TRUE(LoggedError(log, "refused a path outside its area: /etc/passwd"));
  LuaModule::Instance().Shutdown();
}

INSTANTIATE_TEST_SUITE_P(Packages, LuaModuleHasScript, ::testing::Values(PackageKind::Directory, PackageKind::Zip),
                         PackageKindName);

}  // namespace
}  // namespace shell::test
