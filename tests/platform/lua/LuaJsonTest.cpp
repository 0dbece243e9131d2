// JSON trees handed to scripts: every kind of value, and trees deeper than the bound, which
// a caller may build without the bounded parser.
#include "platform/lua/LuaJson.h"

#include <gmock/gmock.h>

#include "tests/platform/lua/LuaBridgeFixture.h"

namespace shell::test {
namespace {

class LuaJsonTest : public LuaBridgeTest {
 protected:
  // `t` as the global "t", then the result of `code`.
  std::string With(const nlohmann::json& t, const std::string& code) {
    lua::JsonValue(L(), t).Push(L());
    lua_setglobal(L(), "t");
    return Run(code);
  }
};

nlohmann::json Nested(int levels) {
  nlohmann::json j = 7;
  for (int i = 0; i < levels; ++i) j = nlohmann::json::array({std::move(j)});
  return j;
}

TEST_F(LuaJsonTest, ValuesArriveAsTheirLuaKinds) {
  auto j = nlohmann::json::parse(R"({"s": "a\u0000b", "i": -3, "u": 18446744073709551615, "f": 0.5,
                                     "b": true, "n": null, "a": [1, {"k": "v"}], "e": {}})");
  EXPECT_EQ(With(j, "return #t.s, math.type(t.i), t.f, t.b, t.n, #t.a, t.a[2].k, next(t.e)"),
            "3,integer,0.5,true,nil,2,v,nil");
}

TEST_F(LuaJsonTest, DeepTreesRaiseWithTheStackAsItWas) {
  EXPECT_EQ(With(Nested(128), "local n = 0 while type(t) == 'table' do t, n = t[1], n + 1 end return n, t"), "128,7");
  for (int levels : {200, 1000, 100000}) {
    lua_pushinteger(L(), 1);
    EXPECT_THROW(lua::JsonValue(L(), Nested(levels)), std::runtime_error) << levels;
    EXPECT_EQ(lua_gettop(L()), 1);
    lua_pop(L(), 1);
  }
}

}  // namespace
}  // namespace shell::test
