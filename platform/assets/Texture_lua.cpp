#include "platform/assets/Texture.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Texture2D) {
  // Textures are engine objects owned by their loaders; scripts receive them, never create them.
  lua::Class<Texture2D>("Texture2D", "A texture of RGBA pixels")
      .Property("width", [](const Texture2D& t) { return t.width(); })
      .Property("height", [](const Texture2D& t) { return t.height(); })
      .Property("name", [](const Texture2D& t) { return t.name(); }, [](Texture2D& t, std::string n) { t.SetName(std::move(n)); })
      .Method("LoadImage", [](Texture2D& t, std::span<const uint8_t> bytes) { return t.LoadImage(bytes); },
              "(bytes) Decodes a PNG or JPEG; false when the bytes are no image")
      .Method("EncodeToPNG", &Texture2D::EncodeToPNG)
      .Method("Apply", &Texture2D::Apply);
}

}  // namespace shell
