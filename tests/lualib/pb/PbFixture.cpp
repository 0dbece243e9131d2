/*
 * Gives each pb test a Lua state of its own with the modules preloaded and a prelude of Lua
 * helpers, and wraps the protoc command line so that tests can compare against it. SetUp builds
 * the state that Run, Fail and SetGlobal then work on, and unexpected outcomes become test
 * failures. The protoc wrappers hand data over in files with fixed names in one directory per
 * process, so a later call overwrites the files of an earlier one.
 */
#include "tests/lualib/pb/PbFixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lualib/pb/PbModule.h"

namespace shell::test {

namespace {

// dump sorts the keys so that equal text means equal content: { b = 1, a = 2 } gives
// {["a"]=2,["b"]=1}. An integer 1 and a float 1.0 print differently. seen holds only the tables on
// the current path, so a table used in two fields is printed twice and only a real cycle gives
// <cycle>.
const char* kPrelude = R"lua(
pb = require "pb"
buffer = require "pbBuffer"
slice = require "pb.slice"

local function key_order(a, b)
  local ta, tb = type(a), type(b)
  if ta ~= tb then return ta < tb end
  if ta == "number" or ta == "string" then return a < b end
  return tostring(a) < tostring(b)
end

function dump(v, seen)
  local t = type(v)
  if t == "string" then return string.format("%q", v) end
  if t ~= "table" then return tostring(v) end
  seen = seen or {}
  if seen[v] then return "<cycle>" end
  seen[v] = true
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, key_order)
  local parts = {}
  for _, k in ipairs(keys) do
    parts[#parts + 1] = "[" .. dump(k, seen) .. "]=" .. dump(v[k], seen)
  end
  seen[v] = nil
  return "{" .. table.concat(parts, ",") .. "}"
end

function eq(got, want, what)
  local g, w = dump(got), dump(want)
  if g ~= w then
    error((what and what .. ": " or "") .. "\n  want " .. w .. "\n   got " .. g, 2)
  end
end

function fixture(name)
  local f = assert(io.open(FIXTURES .. "/" .. name, "rb"))
  local s = f:read("a")
  f:close()
  return s
end
)lua";

std::string PbTempDir() {
  // The static makes the directory once; the process id keeps test processes running side by side
  // apart.
  static std::string dir = [] {
    auto p = std::filesystem::temp_directory_path() / ("lumora-pbtest-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command; fails the test when it does not exit with 0.
void Sh(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  // ASSERT_EQ needs a void function, which is why the wrappers that return strings run their
  // commands through here. It leaves Sh alone: the caller still goes on to ReadAll.
  ASSERT_EQ(rc, 0) << cmd;
}

}  // namespace

std::string PbFixtureDir() { return std::string(LUMORA_SOURCE_DIR) + "/tests/lualib/pb/protos"; }

namespace {

// A fixture name or an absolute .proto path, and the include directory to use with it.
struct ProtoFile {
  std::string path, dir;
  explicit ProtoFile(const std::string& file) {
    path = file[0] == '/' ? file : PbFixtureDir() + "/" + file;
    dir = std::filesystem::path(path).parent_path().string();
  }
};

}  // namespace

std::string CompileProto(const std::string& file, bool includeImports) {
  ProtoFile f(file);
  std::string out = PbTempDir() + "/out.pb";
  Sh("protoc -I" + Quote(f.dir) + (includeImports ? " --include_imports" : "") + " -o " + Quote(out) + " " +
     Quote(f.path));
  return ReadAll(out);
}

std::string ProtocEncode(const std::string& file, const std::string& type, const std::string& text) {
  std::string in = PbTempDir() + "/encode.txt", out = PbTempDir() + "/encode.bin";
  WriteAll(in, text);
  ProtoFile f(file);
  Sh("protoc -I" + Quote(f.dir) + " --encode=" + type + " " + Quote(f.path) + " < " + Quote(in) + " > " + Quote(out));
  return ReadAll(out);
}

std::string ProtocDecode(const std::string& file, const std::string& type, const std::string& bytes) {
  std::string in = PbTempDir() + "/decode.bin", out = PbTempDir() + "/decode.txt";
  WriteAll(in, bytes);
  ProtoFile f(file);
  Sh("protoc -I" + Quote(f.dir) + " --decode=" + type + " " + Quote(f.path) + " < " + Quote(in) + " > " + Quote(out));
  return ReadAll(out);
}

void PbLuaTest::SetUp() {
  L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  // require calls these openers on first use, so they must be in place before the prelude runs.
  lua_pushcfunction(L, luaopen_pb);
  lua_setfield(L, -2, "pb");
  lua_pushcfunction(L, luaopen_pb_buffer);
  lua_setfield(L, -2, "pbBuffer");
  lua_pushcfunction(L, luaopen_pb_slice);
  lua_setfield(L, -2, "pb.slice");
  lua_pushcfunction(L, luaopen_pb_unsafe);
  lua_setfield(L, -2, "pb.unsafe");
  lua_pop(L, 2);
  lua_pushstring(L, PbFixtureDir().c_str());
  lua_setglobal(L, "FIXTURES");
  ASSERT_EQ(luaL_dostring(L, kPrelude), LUA_OK) << lua_tostring(L, -1);
  ASSERT_EQ(lua_gettop(L), 0);
}

void PbLuaTest::TearDown() {
  // L is null here when luaL_newstate failed or when the test closed the state itself.
  if (L) lua_close(L);
  L = nullptr;
}

std::string PbLuaTest::Run(const std::string& code) {
  int top = lua_gettop(L);
  std::string result;
  // A failed load, a failed call and a successful call with one result each leave exactly one
  // value, so the single pop below serves all three.
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
    ADD_FAILURE() << "Lua error: " << lua_tostring(L, -1) << "\nin:\n" << code;
  } else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    size_t n;
    const char* s = lua_tolstring(L, -1, &n);
    result.assign(s, n);
  }
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), top) << "unbalanced stack after:\n" << code;
  return result;
}

std::string PbLuaTest::Fail(const std::string& code) {
  int top = lua_gettop(L);
  std::string message;
  // Loading is checked apart from calling, so that a syntax error in the test does not pass for
  // the expected error.
  if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK) {
    ADD_FAILURE() << "does not compile: " << lua_tostring(L, -1);
  } else if (lua_pcall(L, 0, 0, 0) == LUA_OK) {
    ADD_FAILURE() << "expected an error from:\n" << code;
    // Success leaves nothing on the stack; the nil gives the common pop something to take.
    lua_pushnil(L);
  } else if (const char* s = lua_tostring(L, -1)) {
    message = s;
  }
  lua_pop(L, 1);
  EXPECT_EQ(lua_gettop(L), top) << "unbalanced stack after:\n" << code;
  return message;
}

void PbLuaTest::SetGlobal(const char* name, const std::string& bytes) {
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, name);
}

}  // namespace shell::test
