#include "platform/assets/AssetDecoders.h"

#include <cmath>
#include <stdexcept>

#include "platform/assets/AssetData.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/Texture.h"
#include "platform/base/EngineLog.h"

namespace shell::AssetDecoders {
namespace {

constexpr uint32_t kMaxTextureSide = 16384;

Texture2D* SiblingTexture(AssetBundle& bundle, const std::string& name) {
  auto* tex = bundle.LoadAsset<Texture2D>(name);
  if (!tex) throw AssetDataError("texture '" + name + "' missing or unreadable");
  return tex;
}

Rect CheckedRect(Rect r, const Texture2D& tex) {
  for (float v : {r.x, r.y, r.width, r.height})
    if (!std::isfinite(v)) throw AssetDataError("bad sprite rectangle");
  if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0 || r.x + r.width > float(tex.width()) ||
      r.y + r.height > float(tex.height()))
    throw AssetDataError("sprite rectangle outside its texture");
  return r;
}

}  // namespace

AssetBundle::Decoded Texture(AssetBundle&, const AssetBundle::Entry& entry, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  uint32_t w = r.U32(), h = r.U32();
  uint8_t encoding = r.U8();
  r.Raw(3);
  if (w == 0 || h == 0 || w > kMaxTextureSide || h > kMaxTextureSide) throw AssetDataError("bad texture size");
  // Sizes are checked against the payload before any pixel memory is taken.
  std::unique_ptr<Texture2D> tex;
  if (encoding == 0) {
    if (r.remaining() != size_t(w) * h * 4) throw AssetDataError("pixel data of another size");
    tex = std::make_unique<Texture2D>(int(w), int(h));
    tex->LoadRawTextureData(r.Raw(r.remaining()));
  } else if (encoding == 1) {
    auto image = r.Raw(r.remaining());
    int iw = 0, ih = 0;
    if (!Texture2D::ReadImageSize(image, iw, ih)) throw AssetDataError("not a PNG or JPEG image");
    if (uint32_t(iw) != w || uint32_t(ih) != h) throw AssetDataError("image size differs");
    tex = std::make_unique<Texture2D>(1, 1);
    if (!tex->LoadImage(image)) throw AssetDataError("image does not decode");
  } else {
    throw AssetDataError("unknown texture encoding");
  }
  tex->SetName(entry.name);
  return {std::move(tex), {}};
}

AssetBundle::Decoded Sprite(AssetBundle& bundle, const AssetBundle::Entry&, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  std::string texName = r.String();
  Rect rect = r.Rectangle();
  Vector2 pivot = r.Vec2();
  r.F32();  // pixels per unit
  r.ExpectEnd();
  Texture2D* tex = SiblingTexture(bundle, texName);
  auto* sprite = shell::Sprite::Create(tex, CheckedRect(rect, *tex), pivot);
  return {std::unique_ptr<Object>(sprite), {tex}};
}

AssetBundle::Decoded SpriteAtlas(AssetBundle& bundle, const AssetBundle::Entry& entry, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  auto atlas = std::make_unique<shell::SpriteAtlas>();
  atlas->SetName(entry.name);
  AssetBundle::Decoded out;
  uint32_t n = r.Count(4 + 4 + 16 + 8 + 4);
  for (uint32_t i = 0; i < n; ++i) {
    shell::SpriteAtlas::Entry e;
    e.name = r.String();
    std::string texName = r.String();
    Rect rect = r.Rectangle();
    e.pivot = r.Vec2();
    r.F32();  // pixels per unit
    Texture2D* tex = SiblingTexture(bundle, texName);
    e.rect = CheckedRect(rect, *tex);
    e.texture = tex;
    if (std::find(out.uses.begin(), out.uses.end(), tex) == out.uses.end()) out.uses.push_back(tex);
    atlas->AddEntry(std::move(e));
  }
  r.ExpectEnd();
  out.object = std::move(atlas);
  return out;
}

AssetBundle::Decoded Material(AssetBundle& bundle, const AssetBundle::Entry& entry, std::span<const uint8_t> payload) {
  AssetDataReader r(payload);
  auto mat = std::make_unique<shell::Material>(r.String());
  mat->SetName(entry.name);
  AssetBundle::Decoded out;
  uint32_t n = r.Count(4 + 1 + 4);
  for (uint32_t i = 0; i < n; ++i) {
    std::string prop = r.String();
    switch (r.U8()) {
      case 0: mat->SetFloat(prop, r.F32()); break;
      case 1: mat->SetColor(prop, r.Rgba()); break;
      case 2: {
        Color v = r.Rgba();
        mat->properties().SetVector(prop, Vector3{v.r, v.g, v.b});
        break;
      }
      case 3: {
        std::string refBundle = r.String();
        std::string texName = r.String();
        auto* tex = dynamic_cast<Texture2D*>(bundle.ResolveReference(refBundle, texName, AssetKind::Texture));
        if (!tex)
          EngineLog::Write(LogType::Warning, "Material " + entry.name + ": texture " + refBundle + "/" + texName +
                                                 " of " + prop + " not found");
        else
          out.uses.push_back(tex);
        mat->SetTexture(prop, tex);
        break;
      }
      default: throw AssetDataError("bad material property type");
    }
  }
  r.ExpectEnd();
  out.object = std::move(mat);
  return out;
}

}  // namespace shell::AssetDecoders
