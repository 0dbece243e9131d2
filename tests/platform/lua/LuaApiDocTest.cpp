// The API reference's hand-written stubs of the native modules: kept by the generator and
// compared with what the modules export.
#include "platform/lua/LuaApiDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace shell::lua {
namespace {

const char* kConvStub = R"lua(---@meta pb.conv
-- Written by hand: a test stub.
---@class pb.conv
local conv = {}
function conv.encode_int32(v) end
function conv.decode_int32(v) end
function conv.encode_uint32(v) end
function conv.decode_uint32(v) end
function conv.encode_sint32(v) end
function conv.decode_sint32(v) end
function conv.encode_sint64(v) end
function conv.decode_sint64(v) end
function conv.encode_float(v) end
function conv.decode_float(v) end
function conv.encode_double(v) end
function conv.decode_double(v) end
return conv
)lua";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(LuaApiDocTest, NativeStubsAreComparedWithTheirModules) {
  EXPECT_EQ(CheckNativeStub(kConvStub), "");
  struct Case {
    const char* name;
    std::string stub;
    const char* problem;
  } cases[] = {
      {"a function missing", Replace(kConvStub, "function conv.decode_float(v) end\n", ""),
       "pb.conv function decode_float not declared"},
      {"a function too many",
       Replace(kConvStub, "function conv.decode_float(v) end\n",
               "function conv.decode_float(v) end\nfunction conv.encode_bool(v) end\n"),
       "pb.conv function encode_bool does not exist"},
      {"an object's method missing",
       "---@meta sqlite\n-- Written by hand: x\n---@class sqlite3.backup\nlocal B = {}\nfunction B:step(n) end\n"
       "function B:remaining() end\nfunction B:pagecount() end\n",
       "sqlite3.backup function finish not declared"},
      {"a constant missing",
       "---@meta sqlite\n-- Written by hand: x\n---@class sqlite\n---@field OK integer\nlocal s = {}\nreturn s\n",
       "sqlite field DONE not declared"},
      {"another module's name", "---@meta pbBuffer\n-- Written by hand: x\nlocal b = require \"pb.slice\"\nreturn b\n",
       "module pbBuffer is not the module pb.slice"},
      {"an unknown module", "---@meta nope\n-- Written by hand: x\n", "module nope not found"},
  };
  for (const Case& c : cases) {
    std::string problems = CheckNativeStub(c.stub);
    EXPECT_NE(problems.find(c.problem), std::string::npos) << c.name << ": " << problems;
  }
  EXPECT_EQ(CheckNativeStub("---@meta pbBuffer\n-- Written by hand: x\nlocal b = require \"pb.buffer\"\nreturn b\n"),
            "");
}

TEST(LuaApiDocTest, GeneratorKeepsNativeStubsAndReportsTheirDifferences) {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(::testing::TempDir()) / "lua_api_doc_test";
  fs::remove_all(dir);
  std::ostringstream first;
  WriteApiDocs(dir, false, first);
  std::ofstream(dir / "pb.conv.lua") << kConvStub;
  std::ofstream(dir / "stale.lua") << "---@meta\n-- Generated, but by nothing any more\n";
  std::ostringstream check;
  EXPECT_EQ(WriteApiDocs(dir, true, check), 1) << check.str();
  EXPECT_NE(check.str().find("stale: "), std::string::npos);
  std::ostringstream write;
  WriteApiDocs(dir, false, write);
  EXPECT_TRUE(fs::exists(dir / "pb.conv.lua")) << "a native stub is kept";
  EXPECT_FALSE(fs::exists(dir / "stale.lua"));
  std::ofstream(dir / "pb.conv.lua") << Replace(kConvStub, "function conv.decode_float(v) end\n", "");
  std::ostringstream again;
  EXPECT_EQ(WriteApiDocs(dir, true, again), 1);
  EXPECT_NE(again.str().find("native module stub"), std::string::npos) << again.str();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace shell::lua
