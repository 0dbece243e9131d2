// Util: texture, sprite and material helpers.
#include <gtest/gtest.h>

#include "engine/Util.h"

namespace shell {
namespace {

TEST(UtilTexture, Tex2Base64ScalesTo150AndEncodesPng) {
  Texture2D tex(300, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) tex.SetPixel(x, y, x < 150 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 255});
  std::string b64 = Util::Tex2Base64(&tex);
  Bytes png = Util::FromBase64String(b64);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  Texture2D back(1, 1);
  ASSERT_TRUE(back.LoadImage(png));
  EXPECT_EQ(back.width(), 150);
  EXPECT_EQ(back.height(), 150);
  EXPECT_EQ(back.GetPixel(10, 75), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(back.GetPixel(140, 75), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(RenderTexture::active(), nullptr);  // restored
  EXPECT_THROW(Util::Tex2Base64(nullptr), std::invalid_argument);
}

TEST(UtilTexture, SpriteAndMaterialCopies) {
  Texture2D tex(64, 32);
  Sprite* s = Util::SpriteCreate(&tex, Rect{0, 0, 32, 32}, Vector2{0.5f, 0.5f});
  EXPECT_EQ(s->texture(), &tex);
  EXPECT_EQ(s->rect(), (Rect{0, 0, 32, 32}));
  Sprite::Destroy(s);
  EXPECT_THROW(Util::SpriteCreate(&tex, Rect{40, 0, 32, 32}, Vector2{}), std::invalid_argument);

  Material mat("UI/Default");
  mat.SetName("m");
  mat.SetFloat("_Alpha", 0.5f);
  mat.SetTexture("_MainTex", &tex);
  Material* copy = Util::GetNewMat(&mat);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetInstanceID(), mat.GetInstanceID());
  EXPECT_EQ(copy->shaderName(), "UI/Default");
  EXPECT_FLOAT_EQ(copy->GetFloat("_Alpha"), 0.5f);
  EXPECT_EQ(copy->GetTexture("_MainTex"), &tex);
  copy->SetFloat("_Alpha", 1.0f);
  EXPECT_FLOAT_EQ(mat.GetFloat("_Alpha"), 0.5f);  // independent
  delete copy;
  EXPECT_EQ(Util::GetNewMat(nullptr), nullptr);
}

}  // namespace
}  // namespace shell
