#include "sdk/LumoraSDK.h"

#include "platform/host/DeviceFacts.h"

namespace shell::lumorasdk {

bool LumoraSDK::ISSupportASTC() {
  // The engine's ASTC formats of block sizes 4x4, 5x5, 6x6, 8x8, 10x10 and 12x12, in order.
  for (int format = 48; format <= 53; ++format)
    if (!DeviceFacts::SupportsTextureFormat(format)) return false;
  return true;
}

}  // namespace shell::lumorasdk
