// Util: scene, particle, texture, sprite and material helpers.
#include <gtest/gtest.h>

#include "engine/Util.h"
#include "platform/assets/Asset.h"
#include "platform/scene/ParticleSystem.h"
#include "tests/support/EngineHarness.h"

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
  EXPECT_TRUE(AssetStore::Holds(s));
  AssetStore::Unload(s);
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
  EXPECT_TRUE(AssetStore::Holds(copy));
  AssetStore::Unload(copy);
  EXPECT_EQ(Util::GetNewMat(nullptr), nullptr);
}

TEST(UtilScene, ChildPeerGetAddAndClearChild) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("root");
  SceneObject* a = SceneObject::Create("a");
  SceneObject* b = SceneObject::Create("b");
  SceneObject* c = SceneObject::Create("c");
  a->SetParent(root);
  b->SetParent(a);
  c->SetParent(root);
  EXPECT_EQ(Util::Child(root, "a/b"), b);
  EXPECT_EQ(Util::Child(root->transform(), "a/b"), b->transform());
  EXPECT_EQ(Util::Child(root, "a/x"), nullptr);
  EXPECT_EQ(Util::Child(static_cast<SceneObject*>(nullptr), "a"), nullptr);
  EXPECT_EQ(Util::Peer(a, "c"), c);
  EXPECT_EQ(Util::Peer(a->transform(), "c"), c->transform());
  EXPECT_EQ(Util::Peer(root, "a"), nullptr);  // a root has no parent

  ParticleSystem* first = b->AddComponent<ParticleSystem>();
  EXPECT_EQ(Util::Get<ParticleSystem>(root, "a/b"), first);
  EXPECT_EQ(Util::Get<ParticleSystem>(root, "c"), nullptr);
  Ref<ParticleSystem> old(first);
  ParticleSystem* fresh = Util::Add<ParticleSystem>(b);
  EXPECT_FALSE(old);  // the former component is gone
  EXPECT_EQ(b->GetComponents<ParticleSystem>(), std::vector<ParticleSystem*>{fresh});

  Ref<SceneObject> refA(a), refC(c);
  Util::ClearChild(root);
  ve.Step();
  EXPECT_FALSE(refA);
  EXPECT_FALSE(refC);
  EXPECT_EQ(root->childCount(), 0u);
}

TEST(UtilScene, ParticleSystemLength) {
  test::VirtualEngine ve;
  SceneObject* root = SceneObject::Create("fx");
  SceneObject* child = SceneObject::Create("spark");
  child->SetParent(root);
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(root->transform()), 0.0f);

  auto* a = root->AddComponent<ParticleSystem>();
  a->main = {2.0f, false, 0.5f, 1.0f};  // duration, loop, delay, lifetime
  auto* b = child->AddComponent<ParticleSystem>();
  b->main = {1.0f, false, 1.0f, 3.0f};
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(root->transform()), 4.0f);  // 1 + max(1, 3)
  b->emission.rateOverTimeMultiplier = 0.0f;                             // lifetime only
  b->main.startLifetime = 0.5f;
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(root->transform()), 2.5f);  // 0.5 + max(2, 1)
  b->main.loop = true;
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(root->transform()), -1.0f);
  b->emission.enabled = false;  // a looping system without emission does not count
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(root->transform()), 2.5f);
  EXPECT_FLOAT_EQ(Util::ParticleSystemLength(child->transform()), 0.0f);
}

}  // namespace
}  // namespace shell
