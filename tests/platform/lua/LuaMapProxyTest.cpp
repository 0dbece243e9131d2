// Live map views and JSON conversions of the bridge, with their failure cases.
#include <gmock/gmock.h>

#include <map>
#include <nlohmann/json.hpp>

#include "platform/lua/LuaJson.h"
#include "platform/lua/LuaMapProxy.h"
#include "tests/platform/lua/LuaBridgeFixture.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

std::map<std::string, std::string>& Native() {
  static std::map<std::string, std::string> m;
  return m;
}

struct MapHolder {};

LUMORA_LUA_BINDING(TestMapProxyHolder) {
  static const auto access = std::make_shared<const lua::StringMapAccess>(lua::StringMapAccess{
      [] { return std::vector<std::pair<std::string, std::string>>(Native().begin(), Native().end()); },
      [](const std::string& k) -> std::optional<std::string> {
        auto it = Native().find(k);
        return it == Native().end() ? std::nullopt : std::optional<std::string>(it->second);
      },
      [](const std::string& k, const std::optional<std::string>& v) {
        if (v) Native()[k] = *v;
        else Native().erase(k);
      }});
  lua::Class<MapHolder>("MapHolder").StaticProperty(
      "map", [] { return lua::StringMapProxy{access}; },
      [](const lua::StringMapEntries& e) { Native() = {e.items.begin(), e.items.end()}; });
}

class LuaMapProxyTest : public LuaBridgeTest {
 protected:
  void SetUp() override {
    LuaBridgeTest::SetUp();
    Native() = {{"a", "1"}, {"b", "2"}};
  }
};

TEST_F(LuaMapProxyTest, ReadsWritesAndWalksTheNativeMap) {
  EXPECT_EQ(Run("local m = MapHolder.map m.c = 3 m.a = nil return m.b, m.c, m.a, m[1]"), "2,3,nil,nil");
  EXPECT_EQ(Native(), (std::map<std::string, std::string>{{"b", "2"}, {"c", "3"}}));
  EXPECT_EQ(Run("local s = '' for k, v in pairs(MapHolder.map) do s = s .. k .. v end return s"), "b2c3");
  // A walk sees the entries as they were when it started, even when the loop writes.
  EXPECT_EQ(Run("local m, n = MapHolder.map, 0 for k in pairs(m) do n = n + 1 m[k .. 'x'] = 'y' end return n"), "2");
  EXPECT_EQ(Native().size(), 4u);
  Native()["native"] = "seen";
  EXPECT_EQ(Run("return MapHolder.map.native"), "seen") << "a view never goes stale";
  EXPECT_EQ(Run("MapHolder.map = {only = 'one'} return MapHolder.map.only, MapHolder.map.b"), "one,nil");
  EXPECT_EQ(Run("MapHolder.map = MapHolder.map return MapHolder.map.only"), "one");
}

TEST_F(LuaMapProxyTest, RefusesWhatTheMapCannotHold) {
  EXPECT_THAT(Fail("MapHolder.map[1] = 'x'"), HasSubstr("string keys only"));
  EXPECT_THAT(Fail("MapHolder.map.k = {}"), HasSubstr("string value expected, got table"));
  EXPECT_THAT(Fail("MapHolder.map = {k = {}}"), HasSubstr("table of strings expected"));
  EXPECT_THAT(Fail("MapHolder.map = 5"), HasSubstr("table expected"));
  EXPECT_EQ(Native().size(), 2u);
}

TEST_F(LuaMapProxyTest, JsonConversionsCapTheNesting) {
  nlohmann::json deep = 1;
  for (int i = 0; i < 150; ++i) deep = nlohmann::json::array({deep});
  EXPECT_THROW(lua::JsonValue(L(), deep), lua::Error);
  EXPECT_EQ(lua_gettop(L()), 0) << "a refused tree leaves the stack as it was";
  lua::LuaValue ok = lua::JsonValue(L(), nlohmann::json::parse(R"({"a": [1, 2.5, "x", true, null], "b": {}})"));
  env().Global().Set("j", ok);
  EXPECT_EQ(Run("return j.a[1], j.a[2], j.a[3], j.a[4], j.a[5], type(j.b)"), "1,2.5,x,true,nil,table");

  env().DoString("loop = {} loop.self = loop");
  lua_getglobal(L(), "loop");
  EXPECT_THROW(lua::LuaToJson<nlohmann::json>(L(), -1), lua::Error) << "a table that contains itself";
  lua_settop(L(), 0);
  env().DoString("t = {list = {1, 'two'}, map = {k = false}, empty = {}}");
  lua_getglobal(L(), "t");
  nlohmann::json j = lua::LuaToJson<nlohmann::json>(L(), -1);
  lua_settop(L(), 0);
  EXPECT_EQ(j, nlohmann::json::parse(R"({"list": [1, "two"], "map": {"k": false}, "empty": {}})"));
  env().DoString("bad = {[true] = 1}");
  lua_getglobal(L(), "bad");
  EXPECT_THROW(lua::LuaToJson<nlohmann::json>(L(), -1), lua::Error);
  lua_settop(L(), 0);
}

}  // namespace
}  // namespace shell::test
