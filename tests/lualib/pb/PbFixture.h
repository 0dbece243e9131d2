#pragma once
// Fixture for the "pb" module tests: a bare lua_State with the standard libraries,
// "pb", "pbBuffer" and "pb.slice" in package.preload, and Lua helpers `dump(v)`
// (canonical text of a value, tables with sorted keys) and `eq(got, want[, what])`.
// Every Run/Fail checks that the C stack is left balanced. Also drives `protoc`
// for the cross-checks.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace shell::test {

class PbLuaTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a chunk that must succeed; returns its first result as text ("" if none).
  std::string Run(const std::string& code);
  // Runs a chunk that must raise; returns the error message.
  std::string Fail(const std::string& code);
  // Sets a global string (binary safe).
  void SetGlobal(const char* name, const std::string& bytes);

  lua_State* L = nullptr;
};

// Directory of the .proto fixtures. The protoc helpers take a file name there or an
// absolute path (its directory is the include path).
std::string PbFixtureDir();
// `protoc --include_imports -o` of a .proto file; the descriptor set bytes.
std::string CompileProto(const std::string& file, bool includeImports = true);
// `protoc --encode=type` of text format input; the binary message.
std::string ProtocEncode(const std::string& file, const std::string& type, const std::string& text);
// `protoc --decode=type` of binary input; the text format output.
std::string ProtocDecode(const std::string& file, const std::string& type, const std::string& bytes);

}  // namespace shell::test
