#include "lualib/NativeLibraries.h"

#include "lualib/pb/PbModule.h"
#include "lualib/sqlite/SqliteModule.h"

// Debian's lua-cjson and lua-lpeg headers declare these without C linkage.
extern "C" int luaopen_cjson(lua_State* L);
extern "C" int luaopen_lpeg(lua_State* L);

namespace shell {

std::span<const NativeLibrary> NativeLibraries() {
  static const NativeLibrary kLibraries[] = {
      {"pb", &luaopen_pb},       {"pbBuffer", &luaopen_pb_buffer}, {"sqlite", &luaopen_lsqlite3},
      {"CJson", &luaopen_cjson}, {"lpeg", &luaopen_lpeg},
  };
  return kLibraries;
}

std::span<const NativeLibrary> NativeSubmodules() {
  static const NativeLibrary kSubmodules[] = {
      {"pb.buffer", &luaopen_pb_buffer}, {"pb.slice", &luaopen_pb_slice},   {"pb.conv", &luaopen_pb_conv},
      {"pb.io", &luaopen_pb_io},         {"pb.unsafe", &luaopen_pb_unsafe}, {"lsqlite3", &luaopen_lsqlite3},
  };
  return kSubmodules;
}

}  // namespace shell
