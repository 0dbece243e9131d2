#include "platform/ui/UiRenderer.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasText.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiImage.h"
#include "platform/ui/UiPackage.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTextField.h"

namespace shell {

uint32_t UiPicture::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

namespace {

struct Clip {
  int x0, y0, x1, y1;  // pixels, x1/y1 exclusive
};

struct Painter {
  UiPicture& pic;
  float scale;

  // Blends a colour with coverage a (0..1) into one pixel.
  void Blend(int x, int y, float r, float g, float b, float a) {
    if (a <= 0) return;
    uint8_t* p = &pic.rgba[(size_t(y) * size_t(pic.width) + size_t(x)) * 4];
    auto to8 = [](float v) { return uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.f + 0.5f); };
    if (a >= 0.999f) {  // opaque source
      p[0] = to8(r);
      p[1] = to8(g);
      p[2] = to8(b);
      p[3] = 255;
      return;
    }
    if (p[3] == 255) {  // opaque destination: no alpha to divide by
      const float k = 1 - a;
      p[0] = to8(r * a + p[0] / 255.f * k);
      p[1] = to8(g * a + p[1] / 255.f * k);
      p[2] = to8(b * a + p[2] / 255.f * k);
      return;
    }
    float da = p[3] / 255.f;
    float oa = a + da * (1 - a);
    if (oa <= 0) return;
    auto mix = [&](uint8_t d, float sv) { return to8((sv * a + (d / 255.f) * da * (1 - a)) / oa); };
    p[0] = mix(p[0], r);
    p[1] = mix(p[1], g);
    p[2] = mix(p[2], b);
    p[3] = to8(oa);
  }

  static void Rgba(UiColor c, float& r, float& g, float& b, float& a) {
    r = ((c >> 24) & 0xff) / 255.f;
    g = ((c >> 16) & 0xff) / 255.f;
    b = ((c >> 8) & 0xff) / 255.f;
    a = (c & 0xff) / 255.f;
  }

  void FillRect(float x, float y, float w, float h, UiColor color, float alpha, const Clip& clip) {
    float r, g, b, a;
    Rgba(color, r, g, b, a);
    a *= alpha;
    int x0 = std::max(clip.x0, int(std::lround(x))), y0 = std::max(clip.y0, int(std::lround(y)));
    int x1 = std::min(clip.x1, int(std::lround(x + w))), y1 = std::min(clip.y1, int(std::lround(y + h)));
    for (int py = y0; py < y1; ++py)
      for (int px = x0; px < x1; ++px) Blend(px, py, r, g, b, a);
  }

  // Draws a texture stretched over a pixel rectangle, bilinear, tinted.
  void Blit(const Texture2D& tex, float x, float y, float w, float h, UiColor tint, float alpha, const Clip& clip) {
    if (w <= 0 || h <= 0 || tex.width() <= 0 || tex.height() <= 0) return;
    float tr, tg, tb, ta;
    Rgba(tint, tr, tg, tb, ta);
    ta *= alpha;
    const uint8_t* px = tex.rawPixels().data();
    const int tw = tex.width(), th = tex.height();
    int x0 = std::max(clip.x0, int(std::floor(x))), y0 = std::max(clip.y0, int(std::floor(y)));
    int x1 = std::min(clip.x1, int(std::ceil(x + w))), y1 = std::min(clip.y1, int(std::ceil(y + h)));
    if (x0 >= x1 || y0 >= y1) return;
    // Source columns and weights, once per blit.
    struct Col {
      int u0, u1;
      float fu;
    };
    std::vector<Col> cols(size_t(x1 - x0));
    for (int qx = x0; qx < x1; ++qx) {
      float u = std::clamp(((qx + 0.5f - x) / w) * tw - 0.5f, 0.f, float(tw - 1));
      int u0 = int(u);
      cols[size_t(qx - x0)] = {u0 * 4, std::min(u0 + 1, tw - 1) * 4, u - float(u0)};
    }
    const float k = 1.f / 255.f;
    for (int py = y0; py < y1; ++py) {
      float v = std::clamp(((py + 0.5f - y) / h) * th - 0.5f, 0.f, float(th - 1));
      int v0 = int(v), v1 = std::min(v0 + 1, th - 1);
      float fv = v - float(v0);
      // Texture rows are stored bottom first.
      const uint8_t* r0 = px + size_t(th - 1 - v0) * size_t(tw) * 4;
      const uint8_t* r1 = px + size_t(th - 1 - v1) * size_t(tw) * 4;
      for (int qx = x0; qx < x1; ++qx) {
        const Col& c = cols[size_t(qx - x0)];
        // Filtered with premultiplied colour, so transparent texels add no dark fringe.
        const uint8_t* t[4] = {r0 + c.u0, r0 + c.u1, r1 + c.u0, r1 + c.u1};
        const float w4[4] = {(1 - c.fu) * (1 - fv), c.fu * (1 - fv), (1 - c.fu) * fv, c.fu * fv};
        float o[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
          float a = t[i][3] * w4[i];
          o[0] += t[i][0] * a;
          o[1] += t[i][1] * a;
          o[2] += t[i][2] * a;
          o[3] += a;
        }
        if (o[3] <= 0) continue;
        const float inv = 1.f / o[3];
        Blend(qx, py, o[0] * inv * k * tr, o[1] * inv * k * tg, o[2] * inv * k * tb, o[3] * k * ta);
      }
    }
  }

  void DrawTexture(const std::shared_ptr<UiTexture>& t, float x, float y, float w, float h, UiColor tint, float alpha,
                   const Clip& clip) {
    if (!t) return;
    if (Texture2D* tex = t->native()) Blit(*tex, x, y, w, h, tint, alpha, clip);
  }

  void DrawText(UiTextField& field, float ox, float oy, float alpha, const Clip& clip) {
    for (const auto& line : field.lines()) {
      for (const auto& g : line.glyphs) {
        if (!g.imageUrl.empty()) {
          auto [pkg, item] = UiPackage::GetItemByURL(g.imageUrl);
          if (pkg && item)
            DrawTexture(pkg->GetTexture(*item), ox + g.x * scale, oy + (g.baseline - g.imageHeight) * scale,
                        g.imageWidth * scale, g.imageHeight * scale, 0xffffffff, alpha, clip);
          continue;
        }
        if (g.codepoint == ' ') continue;
        const auto& font = g.face;
        if (!font) continue;
        // Bold without a bold face (a registered regular font, a fallback): drawn twice.
        bool fauxBold = g.bold && font != FontManager::DefaultFont(true);
        const UiFont::Glyph& gl = font->GetGlyph(g.codepoint, g.size * scale);
        float r, gg, b, a;
        Rgba(g.color, r, gg, b, a);
        a *= alpha;
        int baseX = int(std::lround(ox + g.x * scale)) + gl.left;
        int baseY = int(std::lround(oy + g.baseline * scale)) + gl.top;
        for (int pass = 0; pass < (fauxBold ? 2 : 1); ++pass)
          for (int yy = 0; yy < gl.height; ++yy) {
            int py = baseY + yy;
            if (py < clip.y0 || py >= clip.y1) continue;
            for (int xx = 0; xx < gl.width; ++xx) {
              int px = baseX + xx + pass;
              if (px < clip.x0 || px >= clip.x1) continue;
              uint8_t cov = gl.coverage[size_t(yy) * size_t(gl.width) + size_t(xx)];
              if (cov) Blend(px, py, r, gg, b, a * cov / 255.f);
            }
          }
      }
    }
  }

  void Draw(UiObject& o, float ox, float oy, float alpha, Clip clip) {
    if (!o.visible() || o.alpha() <= 0) return;
    alpha *= o.alpha();
    const float x = ox + o.x() * scale, y = oy + o.y() * scale;
    const float w = o.width() * scale, h = o.height() * scale;
    switch (o.kind()) {
      case UiKind::Image: {
        auto& img = static_cast<UiImage&>(o);
        if (img.texture) DrawTexture(img.texture, x, y, w, h, img.color, alpha, clip);
        else FillRect(x, y, w, h, img.color, alpha, clip);
        return;
      }
      case UiKind::Loader: {
        auto& l = static_cast<UiLoader&>(o);
        const auto& t = l.texture();
        if (!t || t->width() <= 0) return;
        float dw = w, dh = h, dx = x, dy = y;
        if (l.fill == UiFill::None) {
          dw = float(t->width()) * scale;
          dh = float(t->height()) * scale;
        } else if (l.fill == UiFill::Scale) {
          float s = std::min(w / float(t->width()), h / float(t->height()));
          dw = float(t->width()) * s;
          dh = float(t->height()) * s;
          dx = x + (w - dw) / 2;
          dy = y + (h - dh) / 2;
        }
        Clip c{std::max(clip.x0, int(std::floor(x))), std::max(clip.y0, int(std::floor(y))),
               std::min(clip.x1, int(std::ceil(x + w))), std::min(clip.y1, int(std::ceil(y + h)))};
        DrawTexture(t, dx, dy, dw, dh, l.color, alpha, c);
        return;
      }
      case UiKind::Text:
      case UiKind::RichText:
      case UiKind::TextInput:
        DrawText(static_cast<UiTextField&>(o), x, y, alpha, clip);
        return;
      default:
        break;
    }
    if (auto* c = dynamic_cast<UiComponent*>(&o)) {
      if (c->clipChildren)
        clip = Clip{std::max(clip.x0, int(std::floor(x))), std::max(clip.y0, int(std::floor(y))),
                    std::min(clip.x1, int(std::ceil(x + w))), std::min(clip.y1, int(std::ceil(y + h)))};
      if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
      for (size_t i = 0; i < c->numChildren(); ++i) Draw(*c->GetChildAt(i), x, y, alpha, clip);
    }
  }
};

}  // namespace

void UiRenderer::Draw(UiObject& object, UiPicture& picture, float scale) {
  Painter p{picture, scale};
  p.Draw(object, 0, 0, 1, Clip{0, 0, picture.width, picture.height});
}

UiPicture UiRenderer::Render(UiRoot& root, uint32_t background) {
  UiPicture pic;
  pic.width = root.screenWidth();
  pic.height = root.screenHeight();
  pic.rgba.resize(size_t(pic.width) * size_t(pic.height) * 4);
  for (size_t i = 0; i < pic.rgba.size(); i += 4) {
    pic.rgba[i] = uint8_t(background >> 24);
    pic.rgba[i + 1] = uint8_t(background >> 16);
    pic.rgba[i + 2] = uint8_t(background >> 8);
    pic.rgba[i + 3] = uint8_t(background);
  }
  Draw(root, pic, root.contentScaleFactor());
  DrawCanvases(pic);
  return pic;
}

void UiRenderer::DrawCanvases(UiPicture& picture) {
  for (Canvas* canvas : Canvas::OverlayCanvases()) {
    // The canvas's elements in hierarchy order, those of inactive objects left out.
    std::vector<SceneObject*> pending{canvas->sceneObject()};
    std::vector<Ref<CanvasText>> texts;
    while (!pending.empty()) {
      SceneObject* o = pending.back();
      pending.pop_back();
      if (!o->activeInHierarchy()) continue;
      for (CanvasText* t : o->GetComponents<CanvasText>())
        if (t->enabled()) texts.emplace_back(t);
      for (size_t i = o->childCount(); i-- > 0;) pending.push_back(o->GetChild(i));
    }
    for (const auto& t : texts)
      if (CanvasText* text = t.Get()) text->Draw(picture);
  }
}

bool UiRenderer::WritePng(const UiPicture& picture, const std::filesystem::path& path) {
  if (picture.width <= 0 || picture.height <= 0) return false;
  return stbi_write_png(path.c_str(), picture.width, picture.height, 4, picture.rgba.data(), picture.width * 4) != 0;
}

}  // namespace shell
