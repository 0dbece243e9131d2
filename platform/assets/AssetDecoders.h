#pragma once
// Decoders of the image-based asset kinds (textures, sprites, sprite atlases, materials)
// from bundle payloads (docs/BUNDLE_FORMAT.md). Each throws AssetDataError when malformed.
#include <span>

#include "platform/assets/AssetBundle.h"

namespace shell::AssetDecoders {

AssetBundle::Decoded Texture(AssetBundle& bundle, const AssetBundle::Entry& entry, std::span<const uint8_t> payload);
AssetBundle::Decoded Sprite(AssetBundle& bundle, const AssetBundle::Entry& entry, std::span<const uint8_t> payload);
AssetBundle::Decoded SpriteAtlas(AssetBundle& bundle, const AssetBundle::Entry& entry, std::span<const uint8_t> payload);
AssetBundle::Decoded Material(AssetBundle& bundle, const AssetBundle::Entry& entry, std::span<const uint8_t> payload);

}  // namespace shell::AssetDecoders
