#pragma once
// Lua protobuf modules: "pb" (schema loading, encoding and decoding between Lua tables
// and the protobuf wire format, type information, options, hooks), "pb.buffer" (the
// "pbBuffer" module: a byte buffer that packs wire-format values) and "pb.slice"
// (a read cursor that unpacks them). Each entry point pushes its module table; they
// may be opened in any order and share one set of options per lua_State. The
// `pb` table also carries the other two as `pb.buffer` and `pb.slice`.
// Wherever bytes are accepted, a light userdata address followed by a length is
// accepted too; the caller keeps those bytes valid during the call (and, for a slice
// made from them, while the slice reads them). Main thread of the lua_State only.
#include <lua.hpp>

extern "C" {
int luaopen_pb(lua_State* L);
int luaopen_pb_buffer(lua_State* L);
int luaopen_pb_slice(lua_State* L);
}
