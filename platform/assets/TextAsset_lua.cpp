#include "platform/assets/TextAsset.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(TextAsset) {
  lua::Class<TextAsset>("TextAsset", "Bytes of a bundle with their text")
      .Property("name", [](const TextAsset& t) { return t.name(); })
      .Property("text", &TextAsset::text)
      .Property("bytes", [](const TextAsset& t) { return t.bytes(); });
}

}  // namespace shell
