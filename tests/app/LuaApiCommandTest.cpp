// `lumora-shell lua-api` as binding authors run it: the generated stubs must be what a Lua
// language server reads without complaint, and --check says where they are not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

// Each row spoils one generated stub the way a binding could, and the check must name it.
TEST(LuaApiCommandTest, CheckNamesWhatALanguageServerWouldTripOver) {
  struct Row {
    const char* what;
    const char* appended;
    const char* reported;
  } rows[] = {
      {"a keyword as a parameter", "function Version.Retry(tips, repeat) end\n",
       "Version.lua: does not compile as Lua: Version.lua:"},
      {"an optional mark in the parameter list", "---@param f? string\nfunction Version.F(f?) end\n",
       "does not compile as Lua"},
      {"a callback's names in the list", "function Version:On(callback(name)) end\n", "does not compile as Lua"},
      {"a placeholder parameter", "---@param p1 string\nfunction Version.G(p1) end\n",
       "parameter 'p1' has no name (name it in the binding's doc text)"},
      {"a placeholder inside a callback type", "---@param cb fun(p2: integer)\nfunction Version.H(cb) end\n",
       "parameter 'p2' has no name"},
      {"an undefined type", "---@param ray Ray2\nfunction Version.I(ray) end\n", "type 'Ray2' is not defined"},
      {"an undefined type in a table type", "---@return table<string, Bundle9>\nfunction Version.J() end\n",
       "type 'Bundle9' is not defined"},
      {"a cut-off annotation", "---@return table<string,\nfunction Version.K() end\n", "annotation cannot be read"},
  };
  test::TempDir tmp;
  std::filesystem::path dir = tmp.path() / "api";
  ASSERT_EQ(test::RunCommand({test::ShellPath(), "lua-api", dir.string()}).status, 0);
  std::ifstream in(dir / "Version.lua");
  const std::string original((std::istreambuf_iterator<char>(in)), {});
  for (const Row& row : rows) {
    std::ofstream(dir / "Version.lua", std::ios::binary) << original << "\n" << row.appended;
    test::CommandResult r = test::RunCommand({test::ShellPath(), "lua-api", "--check", dir.string()});
    EXPECT_EQ(r.status, 1) << row.what;
    EXPECT_NE(r.err.find(row.reported), std::string::npos) << row.what << ":\n" << r.err;
    EXPECT_NE(r.err.find("problems in the stubs"), std::string::npos) << row.what;
  }
  std::ofstream(dir / "Version.lua", std::ios::binary) << original;
  // The stubs written by hand for the native modules are read the same way.
  std::ifstream lpeg(std::filesystem::path(LUMORA_SOURCE_DIR) / "docs" / "lua-api" / "lpeg.lua");
  std::ofstream(dir / "lpeg.lua", std::ios::binary)
      << lpeg.rdbuf() << "\n---@return lpeg.Nothing\nfunction lpeg.Q() end\n";
  test::CommandResult handWritten = test::RunCommand({test::ShellPath(), "lua-api", "--check", dir.string()});
  EXPECT_EQ(handWritten.status, 1);
  EXPECT_NE(handWritten.err.find("lpeg.lua:"), std::string::npos) << handWritten.err;
  EXPECT_NE(handWritten.err.find("type 'lpeg.Nothing' is not defined"), std::string::npos) << handWritten.err;
  std::filesystem::remove(dir / "lpeg.lua");

  // Writing the stubs again repairs the file, and the check of fresh stubs is silent.
  ASSERT_EQ(test::RunCommand({test::ShellPath(), "lua-api", dir.string()}).status, 0);
  test::CommandResult fresh = test::RunCommand({test::ShellPath(), "lua-api", "--check", dir.string()});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(fresh.err, "");
}

// The sample's editor set-up points at folders that exist.
TEST(LuaApiCommandTest, SampleLanguageServerSettingsNameRealFolders) {
  const std::filesystem::path sample = std::filesystem::path(LUMORA_SOURCE_DIR) / "sample";
  std::ifstream in(sample / ".luarc.json");
  nlohmann::json settings = nlohmann::json::parse(in);
  for (const auto& library : settings.at("workspace.library"))
    EXPECT_TRUE(std::filesystem::exists(sample / library.get<std::string>() / "Version.lua")) << library;
  for (const auto& pattern : settings.at("runtime.path")) {
    std::string p = pattern.get<std::string>();
    EXPECT_TRUE(std::filesystem::is_directory(sample / p.substr(0, p.find("?")))) << p;
  }
}

}  // namespace
}  // namespace shell
