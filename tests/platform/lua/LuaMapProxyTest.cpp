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

// A map of shared objects and one of arrays of them, as views of other value types.
struct Thing {
  int n = 0;
};
struct ObjectMapHolder {};
std::map<std::string, std::shared_ptr<Thing>>& Things() {
  static std::map<std::string, std::shared_ptr<Thing>> m;
  return m;
}
std::map<std::string, std::vector<std::shared_ptr<Thing>>>& Lists() {
  static std::map<std::string, std::vector<std::shared_ptr<Thing>>> m;
  return m;
}
template <class M>
std::shared_ptr<const lua::MapAccess> AccessOf(M& (*map)()) {
  using V = typename M::mapped_type;
  return lua::MakeMapAccess<V>(
      [map] {
        std::vector<std::string> keys;
        for (auto& [k, v] : map()) keys.push_back(k);
        return keys;
      },
      [map](const std::string& k) -> std::optional<V> {
        auto it = map().find(k);
        return it == map().end() ? std::nullopt : std::optional<V>(it->second);
      },
      [map](const std::string& k, std::optional<V> v) {
        if (v) map()[k] = std::move(*v);
        else map().erase(k);
      });
}

LUMORA_LUA_BINDING(TestObjectMapProxyHolder) {
  lua::Class<Thing>("Thing").Constructor([] { return std::make_shared<Thing>(); }).Field("n", &Thing::n);
  static const auto things = AccessOf(&Things);
  static const auto lists = AccessOf(&Lists);
  lua::Class<ObjectMapHolder>("ObjectMapHolder")
      .StaticProperty("things", [] { return lua::MapProxy<std::shared_ptr<Thing>>{things}; },
                      [](const lua::MapEntries<std::shared_ptr<Thing>>& e) {
                        Things() = {e.items.begin(), e.items.end()};
                      })
      .StaticProperty("lists", [] { return lua::MapProxy<std::vector<std::shared_ptr<Thing>>>{lists}; });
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
  // A table dressed up as a view, its marker naming some other userdata, is a plain table.
  EXPECT_EQ(Run("MapHolder.map = setmetatable({k = 'v'}, {__lumora_stringmap = Thing()}) return MapHolder.map.k"),
            "v");
  EXPECT_EQ(Run("ObjectMapHolder.things = setmetatable({}, {__lumora_map = Thing()}) "
                "local n = 0 for _ in pairs(ObjectMapHolder.things) do n = n + 1 end return n"),
            "0");
}

TEST_F(LuaMapProxyTest, ViewsOfObjectMapsReadWriteAndWalkTheNativeMap) {
  Things() = {{"a", std::make_shared<Thing>(Thing{1})}};
  Lists().clear();
  EXPECT_EQ(Run("local m = ObjectMapHolder.things local t = Thing() t.n = 2 m.b = t "
                "return m.a.n, m.b == t, m.b.n, m.c, m[3]"),
            "1,true,2,nil,nil");
  ASSERT_EQ(Things().size(), 2u);
  EXPECT_EQ(Things()["b"]->n, 2) << "the script's object itself is stored";
  Run("ObjectMapHolder.things.b.n = 7");
  EXPECT_EQ(Things()["b"]->n, 7);
  EXPECT_EQ(Run("local s = '' for k, v in pairs(ObjectMapHolder.things) do s = s .. k .. v.n end return s"), "a1b7");
  Run("ObjectMapHolder.things.a = nil");
  EXPECT_EQ(Things().count("a"), 0u);
  // Arrays of objects: a copy of the array each read, the array replaced on write.
  Run("local l = ObjectMapHolder.lists local t = ObjectMapHolder.things.b l.two = {t, t} l.one = {Thing()}");
  ASSERT_EQ(Lists()["two"].size(), 2u);
  EXPECT_EQ(Lists()["two"][1], Things()["b"]);
  EXPECT_EQ(Run("local l = ObjectMapHolder.lists.two l[3] = l[1] return #l, #ObjectMapHolder.lists.two"), "3,2");
  // A whole map from a plain table or from a view.
  EXPECT_EQ(Run("local t = Thing() ObjectMapHolder.things = {x = t} return ObjectMapHolder.things.x == t, "
                "ObjectMapHolder.things.b"),
            "true,nil");
  Run("ObjectMapHolder.things = ObjectMapHolder.things");
  EXPECT_EQ(Things().size(), 1u);
}

TEST_F(LuaMapProxyTest, ObjectViewsRefuseWhatTheMapCannotHold) {
  Things() = {{"a", std::make_shared<Thing>()}};
  Lists().clear();
  EXPECT_THAT(Fail("ObjectMapHolder.things[1] = Thing()"), HasSubstr("string keys only"));
  EXPECT_THAT(Fail("ObjectMapHolder.things.k = 5"), HasSubstr("bad value for key 'k' (Thing expected, got number)"));
  EXPECT_THAT(Fail("ObjectMapHolder.lists.k = {Thing(), 'x'}"), HasSubstr("element [2]"));
  EXPECT_THAT(Fail("ObjectMapHolder.lists.k = Thing()"), HasSubstr("table expected"));
  EXPECT_THAT(Fail("ObjectMapHolder.things = {k = 5}"), HasSubstr("field 'k'"));
  EXPECT_THAT(Fail("ObjectMapHolder.things = {Thing()}"), HasSubstr("string keys"));
  EXPECT_THAT(Fail("ObjectMapHolder.things = 'x'"), HasSubstr("table expected"));
  EXPECT_EQ(Things().size(), 1u);
  EXPECT_TRUE(Lists().empty());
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
