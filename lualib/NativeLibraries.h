#pragma once
// The native Lua libraries registered in every new environment, by the name under which
// `require` finds them, in registration order.
#include <lua.hpp>

#include <span>

namespace shell {

struct NativeLibrary {
  const char* name;
  lua_CFunction open;
};

std::span<const NativeLibrary> NativeLibraries();
// The further modules of those libraries that scripts require by their own names
// ("pb.io", "pb.slice", ...), registered after them.
std::span<const NativeLibrary> NativeSubmodules();

}  // namespace shell
