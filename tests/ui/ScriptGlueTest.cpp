// The hand-written bindings of the UI glue keep the Lua stack balanced, on success and on
// bad arguments, and a window's script errors are logged rather than thrown into frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/LuaModule.h"
#include "platform/ui/UiFactory.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRoot.h"
#include "tests/support/LogCapture.h"
#include "ui/CustomGLoader.h"
#include "ui/FUIController.h"

namespace shell {
namespace {

using ::testing::HasSubstr;

class ScriptGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LuaModule::SetLuaFileProvider([](const std::string& path) -> std::vector<uint8_t> {
      std::string src;
      if (path == "UI/Pk/Win")
        src = "local W = {} function W.New(w) return setmetatable({}, {__index = W}) end "
              "function W.OnOpen(self, a) if a == 'boom' then error('open failed') end end return W";
      if (path == "HotUpdate/DynamicRes/DynamicRes") src = "return {LuaGetTexture2D = function(url) end}";
      return {src.begin(), src.end()};
    });
    LuaModule::Instance().InitEnv();
    UiPackage::AddPackage(R"({"id": "pk", "name": "Pk", "items": [
      {"id": "w", "name": "Win", "type": "component", "width": 10, "height": 10,
       "children": [{"type": "loader", "name": "_icon", "width": 10, "height": 10}]}]})",
                          nullptr);
    CustomGLoader::Register();
  }
  void TearDown() override {
    CustomGLoader::DisposeLuaTable();
    CustomGLoader::callbacks.clear();
    UiRoot::DisposeInstance();
    UiPackage::RemoveAllPackages();
    UiFactory::Clear();
    LuaModule::Instance().Shutdown();
    LuaModule::SetLuaFileProvider(nullptr);
  }
  lua_State* L() { return LuaModule::Instance().luaEnv()->State(); }
  std::string Run(const std::string& code) {
    int top = lua_gettop(L());
    std::string err;
    if (luaL_dostring(L(), code.c_str()) != LUA_OK) err = lua_tostring(L(), -1);
    lua_settop(L(), top);
    return err;
  }
};

TEST_F(ScriptGlueTest, RawBindingsBalanceTheStack) {
  EXPECT_EQ(Run("w = FUIController('Pk', 'Win', false) w:SetArgs(1, nil, 'x') w:Show()"), "");
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_THAT(Run("FUIController.SetArgs(5)"), HasSubstr("FUIController"));
  EXPECT_EQ(lua_gettop(L()), 0);
  EXPECT_EQ(Run("local icon = w._luaTable._icon icon.url = 'ext/a' "
                "local c = CustomGLoader.callbacks assert(#c['ext/a'] == 1 and c['ext/a'][1] == icon) "
                "assert(next(CustomGLoader.cached) == nil)"),
            "");
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptGlueTest, LoaderStateWrittenThroughTheViewsReachesTheLoader) {
  Texture2D pixels(4, 2);
  EXPECT_EQ(Run("w = FUIController('Pk', 'Win', false) w:Show() w._luaTable._icon.url = 'ext/a'"), "");
  ASSERT_EQ(CustomGLoader::callbacks["ext/a"].size(), 1u);
  CustomGLoader* icon = CustomGLoader::callbacks["ext/a"][0].Get();
  ASSERT_NE(icon, nullptr);
  // A texture cached by a script answers later loaders of that URL at once.
  auto tex = std::make_shared<UiTexture>(&pixels);
  CustomGLoader::cached["ext/seed"] = tex;
  EXPECT_EQ(Run("local t = CustomGLoader.cached['ext/seed'] CustomGLoader.cached['ext/b'] = t "
                "CustomGLoader.cached['ext/seed'] = nil"),
            "");
  EXPECT_EQ(CustomGLoader::cached.count("ext/seed"), 0u);
  ASSERT_EQ(CustomGLoader::cached.count("ext/b"), 1u);
  EXPECT_EQ(CustomGLoader::cached["ext/b"], tex) << "the same texture, not a copy";
  // Dropping the waiting list: the answer then completes nobody; a list put back is completed.
  EXPECT_EQ(Run("saved = CustomGLoader.callbacks['ext/a'] CustomGLoader.callbacks['ext/a'] = nil"), "");
  EXPECT_EQ(CustomGLoader::callbacks.count("ext/a"), 0u);
  CustomGLoader::OnGetTexutre2D("ext/a", &pixels);
  EXPECT_EQ(icon->texture(), nullptr);
  EXPECT_EQ(Run("CustomGLoader.callbacks['ext/a'] = saved"), "");
  ASSERT_EQ(CustomGLoader::callbacks["ext/a"].size(), 1u);
  EXPECT_EQ(CustomGLoader::callbacks["ext/a"][0].Get(), icon);
  CustomGLoader::OnGetTexutre2D("ext/a", &pixels);
  EXPECT_NE(icon->texture(), nullptr);
  EXPECT_THAT(Run("CustomGLoader.cached.x = 5"), HasSubstr("bad value for key 'x'"));
  EXPECT_THAT(Run("CustomGLoader.callbacks.x = {5}"), HasSubstr("element [1]"));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(ScriptGlueTest, WindowScriptErrorsAreLogged) {
  test::LogCapture log;
  EXPECT_EQ(Run("w = FUIController('Pk', 'Win', false) w:SetArgs('boom') w:Show()"), "");
  EXPECT_EQ(log.Matching("FUIController.OnOpen").size(), 1u);
  EXPECT_EQ(log.Matching("open failed").size(), 1u);
  EXPECT_THAT(Run("FUIController('Pk', 'Missing', false)"), HasSubstr("Missing"));
}

}  // namespace
}  // namespace shell
