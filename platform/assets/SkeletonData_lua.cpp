#include "platform/assets/SkeletonData.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(SkeletonData) {
  lua::Class<SkeletonData>("SkeletonData", "Skeleton data of the 2D skeletal animation package")
      .Property("name", [](const SkeletonData& s) { return s.name(); })
      .Property("bytes", [](const SkeletonData& s) { return s.bytes(); });
}

}  // namespace shell
