// The "pb.io" module (binary reads and writes of files and the standard streams) and
// the "pb.conv" module (conversions between Lua numbers and the integers protobuf
// writes on the wire for them).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lualib/pb/PbLua.h"
#include "lualib/pb/PbModule.h"
#include "lualib/pb/PbWire.h"

namespace shell::pb {
namespace {

int IoFailure(lua_State* L, const char* what, const char* path) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s %s: %s", what, path, std::strerror(errno));
  return 2;
}

// read([path]) -> all bytes of the file, or of stdin without a path.
int IoRead(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  FILE* f = path ? std::fopen(path, "rb") : stdin;
  if (!f) return IoFailure(L, "cannot open", path);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    char* dst = luaL_prepbuffer(&b);
    size_t got = std::fread(dst, 1, LUAL_BUFFERSIZE, f);
    luaL_addsize(&b, got);
    if (got < LUAL_BUFFERSIZE) break;
  }
  bool failed = std::ferror(f) != 0;
  if (path)
    std::fclose(f);
  else
    std::clearerr(f);
  if (failed) return IoFailure(L, "cannot read", path ? path : "stdin");
  luaL_pushresult(&b);
  return 1;
}

// Writes the data arguments from idx on; false on a write error.
bool WriteArgs(lua_State* L, FILE* f, int idx) {
  int top = lua_gettop(L);
  while (idx <= top) {
    const char* p;
    size_t n;
    int used;
    if (lua_type(L, idx) == LUA_TNUMBER) {
      p = lua_tolstring(L, idx, &n);
      used = 1;
    } else {
      used = CheckData(L, idx, &p, &n);
    }
    if (n && std::fwrite(p, 1, n, f) != n) return false;
    idx += used;
  }
  return true;
}

// write(...) -> true: the arguments to stdout, unconverted.
int IoWrite(lua_State* L) {
  if (!WriteArgs(L, stdout, 1) || std::fflush(stdout) != 0) return IoFailure(L, "cannot write", "stdout");
  lua_pushboolean(L, 1);
  return 1;
}

// dump(path, ...) -> true: the arguments as the whole content of the file.
int IoDump(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  FILE* f = std::fopen(path, "wb");
  if (!f) return IoFailure(L, "cannot open", path);
  bool ok = WriteArgs(L, f, 2);
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return IoFailure(L, "cannot write", path);
  lua_pushboolean(L, 1);
  return 1;
}

const luaL_Reg kIoFuncs[] = {{"read", IoRead}, {"write", IoWrite}, {"dump", IoDump}, {nullptr, nullptr}};

// ---------------------------------------------------------------- conv

Int64Mode Mode(lua_State* L) { return static_cast<Context*>(lua_touserdata(L, lua_upvalueindex(1)))->opt.int64; }

// Results are the 64-bit wire integers (as the int64 option says) or 32-bit values.
int EncodeInt32(lua_State* L) {
  PushInt64(L, Mode(L), uint64_t(int64_t(int32_t(CheckInteger(L, 1)))), false);
  return 1;
}
int DecodeInt32(lua_State* L) {
  lua_pushinteger(L, int32_t(CheckInteger(L, 1)));
  return 1;
}
int EncodeUint32(lua_State* L) {
  lua_pushinteger(L, uint32_t(CheckInteger(L, 1)));
  return 1;
}
int DecodeUint32(lua_State* L) { return EncodeUint32(L); }
int EncodeSint32(lua_State* L) {
  lua_pushinteger(L, wire::ZigZag32(int32_t(CheckInteger(L, 1))));
  return 1;
}
int DecodeSint32(lua_State* L) {
  lua_pushinteger(L, wire::UnZigZag32(uint32_t(CheckInteger(L, 1))));
  return 1;
}
int EncodeSint64(lua_State* L) {
  PushInt64(L, Mode(L), wire::ZigZag64(int64_t(CheckInteger(L, 1))), false);
  return 1;
}
int DecodeSint64(lua_State* L) {
  PushInt64(L, Mode(L), uint64_t(wire::UnZigZag64(CheckInteger(L, 1))), true);
  return 1;
}
int EncodeFloat(lua_State* L) {
  lua_pushinteger(L, wire::FloatToBits(float(luaL_checknumber(L, 1))));
  return 1;
}
int DecodeFloat(lua_State* L) {
  lua_pushnumber(L, wire::BitsToFloat(uint32_t(CheckInteger(L, 1))));
  return 1;
}
int EncodeDouble(lua_State* L) {
  PushInt64(L, Mode(L), wire::DoubleToBits(luaL_checknumber(L, 1)), false);
  return 1;
}
int DecodeDouble(lua_State* L) {
  lua_pushnumber(L, wire::BitsToDouble(CheckInteger(L, 1)));
  return 1;
}

const luaL_Reg kConvFuncs[] = {
    {"encode_int32", EncodeInt32},
    {"decode_int32", DecodeInt32},
    {"encode_uint32", EncodeUint32},
    {"decode_uint32", DecodeUint32},
    {"encode_sint32", EncodeSint32},
    {"decode_sint32", DecodeSint32},
    {"encode_sint64", EncodeSint64},
    {"decode_sint64", DecodeSint64},
    {"encode_float", EncodeFloat},
    {"decode_float", DecodeFloat},
    {"encode_double", EncodeDouble},
    {"decode_double", DecodeDouble},
    {nullptr, nullptr},
};

}  // namespace
}  // namespace shell::pb

extern "C" int luaopen_pb_io(lua_State* L) {
  using namespace shell::pb;
  GetContext(L);
  luaL_newlib(L, kIoFuncs);
  return 1;
}

extern "C" int luaopen_pb_conv(lua_State* L) {
  using namespace shell::pb;
  GetContext(L);
  lua_createtable(L, 0, int(sizeof(kConvFuncs) / sizeof(kConvFuncs[0])));
  PushContext(L);
  luaL_setfuncs(L, kConvFuncs, 1);
  return 1;
}
