// The environment: function and table handles, callbacks and their release, disposal and
// its report, events, and the module searchers.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "platform/base/Event.h"
#include "platform/base/Settings.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/LogCapture.h"

namespace shell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A native holder of a script callback, like the event bus or a request.
struct Notifier {
  std::function<int(int)> callback;
  shell::Event<std::string> changed;
  void SetCallback(std::function<int(int)> fn) { callback = std::move(fn); }
  int Fire(int v) { return callback ? callback(v) : -1; }
  void Clear() { callback = nullptr; }
};
Notifier g_notifier;

LUMORA_LUA_BINDING(TestNotifier) {
  lua::Class<Notifier>("Notifier")
      .StaticProperty("Instance", [] { return &g_notifier; })
      .Method("SetCallback", &Notifier::SetCallback)
      .Method("Fire", &Notifier::Fire)
      .Method("Clear", &Notifier::Clear)
      .Event("Changed", &Notifier::changed);
}

class LuaBridgeEnvTest : public LuaBridgeTest {
 protected:
  void TearDown() override {
    g_notifier.Clear();
    g_notifier.changed.Clear();
    LuaBridgeTest::TearDown();
  }
};

TEST_F(LuaBridgeEnvTest, FunctionHandlesCallWithArgumentsAndResults) {
  Run("function add(a, b) return a + b, a .. '+' .. b end");
  auto add = env().Global().Get<lua::LuaFunction>("add");
  EXPECT_EQ(add.Call<int>(2, 3), 5);
  auto [sum, text] = add.Call<std::tuple<int, std::string>>(4, 5);
  EXPECT_EQ(sum, 9);
  EXPECT_EQ(text, "4+5");
  EXPECT_EQ(add.CallMulti(1, 1).size(), 2u);
  EXPECT_THROW(add.Call<bool>(1, 2), lua::Error) << "a number result is not a boolean";
  EXPECT_EQ(lua_gettop(L()), 0);
  // Values below the call stay where they are, whatever the call gives.
  lua_pushinteger(L(), 1);
  lua_pushstring(L(), "kept");
  EXPECT_EQ(add.Call<double>(1.5, 2), 3.5);
  EXPECT_THROW(add.Call<bool>(1, true), lua::Error) << "adding a boolean raises";
  EXPECT_THROW((add.Call<std::tuple<bool, bool>>(1, 2)), lua::Error);
  add.Call(3, 4);
  EXPECT_EQ(lua_gettop(L()), 2);
  EXPECT_STREQ(lua_tostring(L(), -1), "kept");
  lua_settop(L(), 0);
}

TEST_F(LuaBridgeEnvTest, LuaErrorsReachNativeCodeWithMessageAndTraceback) {
  Run("function boom(x) error('boom ' .. x) end");
  try {
    env().Global().Get<lua::LuaFunction>("boom").Call(7);
    FAIL() << "no error";
  } catch (const lua::Error& e) {
    EXPECT_THAT(e.message(), HasSubstr("boom 7"));
    EXPECT_THAT(e.traceback(), HasSubstr("stack traceback:"));
    EXPECT_THAT(e.traceback(), HasSubstr("in function 'boom'"));
  }
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaBridgeEnvTest, TableHandlesGetAndSetThroughMetamethods) {
  Run("base = {greet = function() return 'hi' end}; obj = setmetatable({}, {__index = base})");
  auto obj = env().Global().Get<lua::LuaTable>("obj");
  EXPECT_EQ(obj.Get<lua::LuaFunction>("greet").Call<std::string>(), "hi");
  EXPECT_FALSE(obj.Get<lua::LuaFunction>("missing").Valid());
  obj.Set("n", 5);
  obj.Set(1, "first");
  EXPECT_EQ(Run("return obj.n, obj[1]"), "5,first");
  EXPECT_EQ(obj.Length(), 1u);
  EXPECT_EQ(obj.Get<std::optional<int>>("none"), std::nullopt);
}

TEST_F(LuaBridgeEnvTest, CallbackHeldByNativeCodeIsCalledAndReported) {
  Run("Notifier.Instance:SetCallback(function(v) return v * 10 end)");
  EXPECT_EQ(g_notifier.Fire(4), 40);
  EXPECT_EQ(Run("return Notifier.Instance:Fire(2)"), "20");
  ASSERT_EQ(env().HeldFunctionCount(), 1u);
  EXPECT_THAT(env().HeldFunctions()[0], HasSubstr("[string \"chunk\"]:1"));
  EXPECT_THAT(env().HeldFunctions()[0], HasSubstr("held by 'Notifier.SetCallback'"));
  EXPECT_EQ(Run("return #require('lumora.bridge').HeldFunctions()"), "1");
  g_notifier.Clear();
  EXPECT_EQ(env().HeldFunctionCount(), 0u);
}

TEST_F(LuaBridgeEnvTest, DisposeFailsWhileNativeCodeHoldsFunctionsThenSucceeds) {
  Run("Notifier.Instance:SetCallback(function(v) return v end)");
  try {
    env().Dispose();
    FAIL() << "disposed while a callback is held";
  } catch (const lua::Error& e) {
    EXPECT_THAT(e.message(), HasSubstr("1 Lua functions are still referenced from native code"));
  }
  EXPECT_FALSE(env().Disposed());
  EXPECT_EQ(Run("return 1"), "1") << "the environment is intact";
  g_notifier.Clear();
  env().Dispose();
  EXPECT_TRUE(env().Disposed());
}

TEST_F(LuaBridgeEnvTest, ForcedDisposeLeavesOldHandlesDeadAndHarmless) {
  Run("Notifier.Instance:SetCallback(function(v) return v end); t = {}");
  auto table = env().Global().Get<lua::LuaTable>("t");
  env().Dispose(/*force=*/true);
  EXPECT_FALSE(table.Valid());
  EXPECT_THROW(table.Get<int>("x"), lua::Error);
  EXPECT_THROW(g_notifier.Fire(1), lua::Error);
  env_ = std::make_unique<lua::LuaEnv>();  // a new environment, old handles still around
  EXPECT_THROW(g_notifier.Fire(1), lua::Error);
  g_notifier.Clear();  // releasing a dead handle touches nothing
  table.Reset();
  EXPECT_EQ(env().HeldFunctionCount(), 0u);
}

TEST_F(LuaBridgeEnvTest, DisposeRefusedWhileLuaRuns) {
  // A native function called from Lua must not close the state under it.
  lua_pushcfunction(L(), [](lua_State* S) -> int {
    bool refused = false;
    try {
      lua::LuaEnv::From(S)->Dispose(true);
    } catch (const lua::Error&) {
      refused = true;
    }
    lua_pushboolean(S, refused);
    return 1;
  });
  lua_setglobal(L(), "dispose");
  EXPECT_EQ(Run("return dispose()"), "true");
}

TEST_F(LuaBridgeEnvTest, EventsSubscribeAndUnsubscribeLuaFunctions) {
  Run(R"(
    seen = {}
    function a(s) seen[#seen + 1] = 'a' .. s end
    function b(s) seen[#seen + 1] = 'b' .. s end
    local n = Notifier.Instance
    n:add_Changed(a); n:add_Changed(b); n:add_Changed(a)
    n:remove_Changed(a)
  )");
  g_notifier.changed("1");
  EXPECT_EQ(Run("return table.concat(seen, ' ')"), "a1 b1");
  Run("Notifier.Instance:remove_Changed(b); Notifier.Instance:remove_Changed(b)");
  g_notifier.changed("2");
  EXPECT_EQ(Run("return table.concat(seen, ' ')"), "a1 b1 a2");
  env().Dispose(true);
  g_notifier.changed("3");  // handlers of a disposed environment are skipped
}

TEST_F(LuaBridgeEnvTest, ModuleSearchOrder) {
  std::vector<std::string> asked;
  lua_CFunction openNative = [](lua_State* S) -> int {
    lua_pushliteral(S, "native");
    return 1;
  };
  env().AddNativeLibrary("both", openNative);
  env().AddLoader([&](std::string& name) -> std::optional<std::vector<uint8_t>> {
    asked.push_back(name);
    if (name == "custom" || name == "both") {
      std::string code = "return 'custom:' .. ...";
      return std::vector<uint8_t>(code.begin(), code.end());
    }
    return std::nullopt;
  });
  EXPECT_EQ(Run("return (require('both'))"), "native") << "native libraries come first";
  EXPECT_EQ(Run("return (require('custom'))"), "custom:custom");
  EXPECT_EQ(Run("return type(require('lumora.bridge').IsNull)"), "function");
  EXPECT_THAT(asked, ElementsAre("custom", "lumora.bridge")) << "helper module found after the custom loader";
  EXPECT_THAT(Fail("require('nowhere')"), HasSubstr("module 'nowhere' not found"));
}

TEST_F(LuaBridgeEnvTest, LoaderErrorsBecomeLuaErrorsOfRequire) {
  env().AddLoader([](std::string& name) -> std::optional<std::vector<uint8_t>> {
    if (name == "broken") return std::vector<uint8_t>{'x', ' ', '='};
    if (name == "failing") throw std::runtime_error("bundle file missing");
    if (name == "renamed") {
      name = "Lua/renamed.lua";
      std::string code = "error('inside')";
      return std::vector<uint8_t>(code.begin(), code.end());
    }
    return std::nullopt;
  });
  EXPECT_THAT(Fail("require('broken')"), HasSubstr("error loading module 'broken' from custom loader"));
  EXPECT_THAT(Fail("require('failing')"), HasSubstr("bundle file missing"));
  EXPECT_THAT(Fail("require('renamed')"), HasSubstr("Lua/renamed.lua:1: inside")) << "chunk named by the loader";
}

TEST_F(LuaBridgeEnvTest, SearchPathFindsLooseModules) {
  auto dir = std::filesystem::path(LUMORA_BINARY_DIR) / "lua-bridge-test-modules";
  std::filesystem::create_directories(dir / "Net");
  {
    std::ofstream(dir / "Net" / "Network.lua") << "return {name = 'network'}";
  }
  env().AddSearchPath(dir);
  EXPECT_EQ(Run("return require('Net/Network').name"), "network");
  std::filesystem::remove_all(dir);
}

TEST(LuaEnvCollector, SettingChoosesTheCollectorOfNewEnvironments) {
  struct Case {
    const char* setting;  // nullptr: not set
    const char* mode;     // what collectgarbage() reports as the previous mode
    bool warns;
  };
  const Case cases[] = {
      {nullptr, "generational", false},
      {"generational", "generational", false},
      {"incremental", "incremental", false},
      {"compacting", "generational", true},
  };
  for (const Case& c : cases) {
    Settings::Set("lua.gc_mode", c.setting ? c.setting : "");
    if (!c.setting) Settings::Clear();
    LogCapture log;
    lua::LuaEnv env;
    auto results = env.DoString("return collectgarbage('incremental')");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].As<std::string>(), c.mode) << (c.setting ? c.setting : "(unset)");
    EXPECT_EQ(log.Matching("unknown lua.gc_mode").size(), c.warns ? 1u : 0u);
  }
  Settings::Clear();
}

}  // namespace
}  // namespace shell::test
