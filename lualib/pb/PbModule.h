#pragma once
// Lua protobuf modules: "pb" (schema loading, encoding and decoding between Lua tables
// and the protobuf wire format, type information, options, hooks, state objects),
// "pb.buffer" (also the "pbBuffer" module: a byte buffer that packs wire-format
// values), "pb.slice" (a read cursor that unpacks them), "pb.conv" (wire integer
// conversions), "pb.io" (binary file and standard stream access) and "pb.unsafe"
// (raw addresses, and the state of the last successful load shared across Lua states).
// Each entry point pushes its module table; they may be opened in any order and share
// one set of options per lua_State. The `pb` table also carries the buffer and slice
// modules as `pb.buffer` and `pb.slice`.
// Wherever bytes are accepted, a light userdata address followed by a length is
// accepted too; the caller keeps those bytes valid during the call (and, for a slice
// made from them, while the slice reads them). Main thread of the lua_State only.
#include <lua.hpp>

extern "C" {
int luaopen_pb(lua_State* L);
int luaopen_pb_buffer(lua_State* L);
int luaopen_pb_slice(lua_State* L);
int luaopen_pb_conv(lua_State* L);
int luaopen_pb_io(lua_State* L);
int luaopen_pb_unsafe(lua_State* L);
}
