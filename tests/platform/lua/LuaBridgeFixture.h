#pragma once
// A Lua environment for bridge tests: runs snippets, renders their results as text and
// checks that the Lua stack is balanced after every test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/lua/Lua.h"

namespace shell::test {

class LuaBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { env_ = std::make_unique<lua::LuaEnv>(); }
  void TearDown() override {
    if (env_ && !env_->Disposed()) {
      EXPECT_EQ(lua_gettop(env_->State()), 0) << "Lua stack not balanced";
    }
  }

  lua::LuaEnv& env() { return *env_; }
  lua_State* L() { return env_->State(); }

  // Runs `code` and joins tostring() of its results with ",".
  std::string Run(const std::string& code) {
    std::string out;
    for (const lua::LuaValue& v : env_->DoString(code)) {
      if (!out.empty()) out += ",";
      lua_State* s = L();
      v.Push(s);
      out += luaL_tolstring(s, -1, nullptr);
      lua_pop(s, 2);
    }
    EXPECT_EQ(lua_gettop(L()), 0);
    return out;
  }

  // Runs `code`, which must fail; returns the error message without traceback.
  std::string Fail(const std::string& code) {
    try {
      env_->DoString(code);
    } catch (const lua::Error& e) {
      EXPECT_EQ(lua_gettop(L()), 0);
      return e.message();
    }
    ADD_FAILURE() << "no error from: " << code;
    return {};
  }

  std::unique_ptr<lua::LuaEnv> env_;
};

}  // namespace shell::test
