#include "platform/assets/Texture.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

namespace shell {
namespace {

void Append(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

TEST(Texture2D, PngRoundTripKeepsPixelsAndOrientation) {
  Texture2D tex(4, 3);
  tex.Fill({10, 20, 30, 255});
  tex.SetPixel(0, 0, {255, 0, 0, 128});  // bottom-left
  tex.SetPixel(3, 2, {0, 255, 0, 255});  // top-right
  std::vector<uint8_t> png = tex.EncodeToPNG();
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.width(), 4);
  EXPECT_EQ(back.height(), 3);
  EXPECT_EQ(back.rawPixels(), tex.rawPixels());

  Texture2D rgb(2, 2, TextureFormat::RGB24);
  rgb.SetPixel(1, 1, {1, 2, 3, 0});
  EXPECT_EQ(rgb.GetPixel(1, 1), (Color32{1, 2, 3, 255}));  // no alpha channel
}

TEST(Texture2D, DecodesJpegAndRejectsOtherBytes) {
  // A JPEG of a flat colour, written at run time.
  std::vector<uint8_t> rgb(16 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 200;
    rgb[i + 1] = 100;
    rgb[i + 2] = 50;
  }
  std::vector<uint8_t> jpeg;
  ASSERT_NE(stbi_write_jpg_to_func(Append, &jpeg, 16, 8, 3, rgb.data(), 95), 0);
  Texture2D tex(1, 1);
  ASSERT_TRUE(tex.LoadImage(jpeg));
  EXPECT_EQ(tex.width(), 16);
  EXPECT_EQ(tex.height(), 8);
  Color32 c = tex.GetPixel(5, 5);
  EXPECT_NEAR(c.r, 200, 4);
  EXPECT_NEAR(c.g, 100, 4);
  EXPECT_NEAR(c.b, 50, 4);

  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(tex.LoadImage(junk));
  EXPECT_EQ(tex.width(), 16);  // unchanged
  EXPECT_FALSE(tex.LoadImage({}));
}

TEST(RenderTexture, BlitScalesAndTemporaryTargetsArePooled) {
  Texture2D src(2, 1);
  src.SetPixel(0, 0, {0, 0, 0, 255});
  src.SetPixel(1, 0, {200, 200, 200, 255});
  RenderTexture* rt = RenderTexture::GetTemporary(8, 2);
  Graphics::Blit(src, *rt);
  EXPECT_EQ(rt->GetPixel(0, 0).r, 0);
  EXPECT_EQ(rt->GetPixel(7, 1).r, 200);
  EXPECT_GT(rt->GetPixel(4, 0).r, 0);  // interpolated
  EXPECT_LT(rt->GetPixel(4, 0).r, 200);
  RenderTexture::ReleaseTemporary(rt);
  EXPECT_EQ(RenderTexture::GetTemporary(8, 2), rt);  // reused
  RenderTexture::ReleaseTemporary(rt);

  Texture2D dst(2, 2);
  RenderTexture::SetActive(nullptr);
  EXPECT_THROW(dst.ReadPixels(Rect{0, 0, 2, 2}, 0, 0), std::logic_error);
  EXPECT_THROW(Texture2D(0, 5), std::invalid_argument);
}

}  // namespace
}  // namespace shell
