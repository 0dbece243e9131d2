#include "platform/assets/AssetBundle.h"

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <fstream>
#include <mutex>

#include "platform/assets/AnimationClip.h"
#include "platform/assets/AnimatorController.h"
#include "platform/assets/AssetBundleBuilder.h"
#include "platform/assets/AssetBundleFormat.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Material.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/SkeletonData.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"
#include "tests/support/Bytes.h"

namespace shell {
namespace {

using test::ToBytes;

// Engine log errors written while alive.
class Errors {
 public:
  Errors() {
    id_ = EngineLog::AddHook([this](const std::string& c, const std::string&, LogType t) {
      std::lock_guard lock(m_);
      if (t == LogType::Error) lines_.push_back(c);
    });
  }
  ~Errors() { EngineLog::RemoveHook(id_); }
  std::vector<std::string> lines() {
    std::lock_guard lock(m_);
    return lines_;
  }
  bool Contains(std::string_view text) {
    for (auto& l : lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  int id_;
  std::mutex m_;
  std::vector<std::string> lines_;
};

void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TemplateNode SampleTemplate() {
  TemplateNode root;
  root.name = "Hero";
  root.localPosition = {1, 2, 3};
  root.components.push_back({"Marker", {{"speed", 2.5}, {"title", std::string("hi")}, {"on", true}}});
  TemplateNode arm;
  arm.name = "Arm";
  arm.layer = 5;
  arm.localScale = {2, 2, 2};
  arm.localRotation = Quaternion::Euler(0, 90, 0);
  arm.components.push_back({"Renderer", {{"mat", AssetReference{AssetKind::Material, "mats", "skin"}},
                                         {"tint", std::array<float, 4>{1, 0.5f, 0, 1}}}});
  TemplateNode hidden;
  hidden.name = "Hidden";
  hidden.active = false;
  arm.children.push_back(hidden);
  root.children.push_back(arm);
  return root;
}

std::vector<uint8_t> SampleBundle() {
  AssetBundleBuilder b;
  b.Add("readme", AssetKind::Text, ToBytes("hello bundle"));
  Mesh quad;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  quad.triangles = {0, 1, 2, 0, 2, 3};
  b.Add("quad", AssetKind::Mesh, quad.Encode());
  std::vector<uint8_t> pcm(4 * 400);  // 0.05 s of 16-bit stereo at 8 kHz
  b.Add("beep", AssetKind::AudioClip, AudioClip::MakeWav(2, 8000, 16, pcm));
  AnimationClip clip;
  clip.length = 2;
  clip.wrapMode = WrapMode::Loop;
  clip.curves.push_back({"Arm", "localPosition.x", {{0, 0}, {2, 10}}});
  b.Add("wave", AssetKind::AnimationClip, clip.Encode());
  AnimatorController ctl;
  ctl.parameters.push_back({"run", AnimatorController::ParameterType::Bool, 0});
  ctl.states = {{"idle", "wave", 1}, {"run", "wave", 2}};
  ctl.defaultState = 0;
  ctl.transitions.push_back({0, 1, "run", AnimatorController::ConditionMode::If, 0});
  b.Add("hero_ctl", AssetKind::AnimatorController, ctl.Encode());
  b.Add("hero_skel", AssetKind::SkeletonData, ToBytes("{\"bones\":[]}"));
  b.Add("hero", AssetKind::ObjectTemplate, ObjectTemplate::Encode(SampleTemplate()));
  b.Add("hero", AssetKind::Text, ToBytes("same name, other kind"));
  b.Add("empty", AssetKind::Text, {});
  return b.Build();
}

// Recomputes both checksums after a test edited the table, so that the checks behind them run.
void Reseal(std::vector<uint8_t>& b) {
  uint32_t tableSize = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(24, uint32_t(crc32(0, b.data() + 32, tableSize)));
  put(28, uint32_t(crc32(0, b.data(), 28)));
}

class AssetBundleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    AssetBundle::UnloadAllAssetBundles(true);
    AssetStore::UnloadUnusedAssets();
  }
  test::TempDir dir_;
};

TEST_F(AssetBundleTest, LoadsEveryKindByLowerCaseName) {
  AssetBundle* b = AssetBundle::LoadFromMemory(SampleBundle());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetAllAssetNames(),
            (std::vector<std::string>{"beep", "empty", "hero", "hero_ctl", "hero_skel", "quad", "readme", "wave"}));
  ASSERT_NE(b->LoadAsset<TextAsset>("empty"), nullptr);  // an empty payload is a valid asset
  EXPECT_TRUE(b->LoadAsset<TextAsset>("empty")->bytes().empty());

  auto* text = b->LoadAsset<TextAsset>("ReadMe");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "hello bundle");
  EXPECT_EQ(text->name(), "readme");
  EXPECT_EQ(b->LoadAsset<TextAsset>("readme"), text);  // one object while loaded
  EXPECT_EQ(b->LoadAsset<TextAsset>("hero")->text(), "same name, other kind");
  EXPECT_EQ(b->LoadAsset<Mesh>("readme"), nullptr);  // wrong kind
  EXPECT_EQ(b->LoadAsset<TextAsset>("missing"), nullptr);

  auto* mesh = b->LoadAsset<Mesh>("quad");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->triangles, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));

  auto* clip = b->LoadAsset<AudioClip>("beep");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 8000);
  EXPECT_EQ(clip->samples(), 400);
  EXPECT_FLOAT_EQ(clip->length(), 0.05f);

  auto* anim = b->LoadAsset<AnimationClip>("wave");
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->wrapMode, WrapMode::Loop);
  EXPECT_FLOAT_EQ(AnimationClip::Evaluate(anim->curves.at(0), 0.5f), 2.5f);

  auto* ctl = b->LoadAsset<AnimatorController>("hero_ctl");
  ASSERT_NE(ctl, nullptr);
  EXPECT_EQ(ctl->states.at(1).name, "run");
  EXPECT_EQ(ctl->transitions.at(0).to, 1);

  auto* skel = b->LoadAsset<SkeletonData>("hero_skel");
  ASSERT_NE(skel, nullptr);
  EXPECT_EQ(skel->bytes(), ToBytes("{\"bones\":[]}"));

  auto* tmpl = b->LoadAsset<ObjectTemplate>("hero");
  ASSERT_NE(tmpl, nullptr);
  EXPECT_EQ(tmpl->root().children.at(0).components.at(0), SampleTemplate().children.at(0).components.at(0));
}

TEST_F(AssetBundleTest, OpensFromFileAtOffsetAndReadsAssetsOnDemand) {
  auto bytes = SampleBundle();
  std::vector<uint8_t> file(217, 0xAA);  // filler prefix
  file.insert(file.end(), bytes.begin(), bytes.end());
  auto path = dir_.path() / "b.bundle";
  WriteFile(path, file);

  {
    Errors errors;
    EXPECT_EQ(AssetBundle::LoadFromFile(path.string(), 216), nullptr);  // wrong offset
    EXPECT_EQ(AssetBundle::LoadFromFile(path.string(), 0), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile((dir_.path() / "none").string(), 0), nullptr);
    // Found by fuzzing: a name cut at a NUL byte opened the file named by its start, and
    // every such name opened the file once more for good.
    EXPECT_EQ(AssetBundle::LoadFromFile(path.string() + std::string("\0x", 2), 217), nullptr);
    EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + path.string() + std::string("\0!/assets/b", 11), 217), nullptr);
    EXPECT_EQ(errors.lines().size(), 5u);
  }

  AssetBundle* b = AssetBundle::LoadFromFile(path.string(), 217);
  ASSERT_NE(b, nullptr);
  // The payload of "readme" is read when it is loaded, not at opening: damage it on disk now.
  const AssetBundle::Entry* e = b->Find("readme", AssetKind::Text);
  ASSERT_NE(e, nullptr);
  uint64_t at = 217 + bundle_format::kHeaderSize;
  at += uint64_t(bytes[12]) | uint64_t(bytes[13]) << 8;  // table size (small)
  at += e->offset;
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(at));
    f.put('X');
  }
  Errors errors;
  EXPECT_EQ(b->LoadAsset<TextAsset>("readme"), nullptr);
  EXPECT_TRUE(errors.Contains("checksum mismatch"));
  EXPECT_NE(b->LoadAsset<Mesh>("quad"), nullptr);  // the rest is intact
}

TEST_F(AssetBundleTest, OpensEntriesOfAZipPackageStoredOrCompressed) {
  auto bytes = SampleBundle();
  std::vector<uint8_t> filed(10, 0);
  filed.insert(filed.end(), bytes.begin(), bytes.end());
  auto pkg = dir_.path() / "app.apk";
  int err = 0;
  zip_t* z = zip_open(pkg.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const char* name : {"assets/Bundles/Android/stored", "assets/Bundles/Android/deflated"}) {
    zip_source_t* s = zip_source_buffer(z, filed.data(), filed.size(), 0);
    zip_int64_t idx = zip_file_add(z, name, s, ZIP_FL_OVERWRITE);
    ASSERT_GE(idx, 0);
    bool stored = std::string_view(name).ends_with("stored");
    zip_set_file_compression(z, zip_uint64_t(idx), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);

  for (const char* entry : {"stored", "deflated"}) {
    std::string url = "jar:file://" + pkg.string() + "!/assets/Bundles/Android/" + entry;
    AssetBundle* b = AssetBundle::LoadFromFile(url, 10);
    ASSERT_NE(b, nullptr) << entry;
    auto* t = b->LoadAsset<TextAsset>("readme");
    ASSERT_NE(t, nullptr) << entry;
    EXPECT_EQ(t->text(), "hello bundle");
  }
  Errors errors;
  EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + pkg.string() + "!/assets/none", 10), nullptr);
  EXPECT_EQ(AssetBundle::LoadFromFile("jar:file://" + pkg.string(), 0), nullptr);
  EXPECT_EQ(errors.lines().size(), 2u);
}

TEST_F(AssetBundleTest, RefusesEveryTruncationAndDamagedTables) {
  AssetBundleBuilder small;
  small.Add("a", AssetKind::Text, ToBytes("first"));
  small.Add("b", AssetKind::Text, ToBytes("second"));
  auto whole = small.Build();
  Errors errors;
  // Every strict prefix that cuts the header, table or data is refused, never read past.
  for (size_t n = 0; n < whole.size(); ++n) {
    AssetBundle* b = AssetBundle::LoadFromMemory(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)));
    EXPECT_EQ(b, nullptr) << "prefix " << n;
  }
  EXPECT_EQ(errors.lines().size(), whole.size());

  auto good = SampleBundle();
  // Edits behind valid checksums: each must be caught by its own check.
  uint32_t firstName = bundle_format::kHeaderSize + 2;  // first entry's name bytes
  size_t nameLen = good[bundle_format::kHeaderSize];
  size_t firstKind = firstName + nameLen;
  size_t firstOffset = firstKind + 2;
  size_t firstSize = firstOffset + 8;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    const char* reason;
  } cases[] = {
      {"upper-case name", [&](auto& b) { b[firstName] = 'B'; }, "lower case"},
      {"unknown kind", [&](auto& b) { b[firstKind] = 99; }, "unknown asset kind"},
      {"payload beyond data", [&](auto& b) { b[firstSize + 7] = 0x10; }, "outside the data"},
      {"offset beyond data", [&](auto& b) { b[firstOffset + 4] = 1; }, "outside the data"},
      {"zero name length", [&](auto& b) { b[bundle_format::kHeaderSize] = 0; }, "bad table"},
      {"count above table", [&](auto& b) { b[8] = 0xff; b[9] = 0xff; }, "impossible table size"},
      {"data size beyond file", [&](auto& b) { b[21] = 1; }, "truncated bundle"},
      {"version", [&](auto& b) { b[4] = 2; }, "unsupported version"},
      {"order", [&](auto& b) { b[firstName] = 'z'; }, "not sorted"},
  };
  for (auto& c : cases) {
    auto bad = good;
    c.edit(bad);
    Reseal(bad);
    Errors e;
    EXPECT_EQ(AssetBundle::LoadFromMemory(bad), nullptr) << c.what;
    EXPECT_TRUE(e.Contains(c.reason)) << c.what << ": " << (e.lines().empty() ? "" : e.lines()[0]);
  }
  // Without resealing, an edited table or header fails its checksum.
  for (size_t at : {size_t(firstName), size_t(9)}) {
    auto bad = good;
    bad[at] ^= 1;
    Errors e;
    EXPECT_EQ(AssetBundle::LoadFromMemory(bad), nullptr);
    EXPECT_TRUE(e.Contains("checksum mismatch"));
  }
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
}

TEST_F(AssetBundleTest, MalformedPayloadsAreLoggedAndGiveNull) {
  AssetBundleBuilder b;
  b.Add("mesh_index", AssetKind::Mesh, [] {
    Mesh m;
    m.vertices = {{0, 0, 0}};
    m.triangles = {0, 0, 1};
    return m.Encode();
  }());
  b.Add("mesh_short", AssetKind::Mesh, {1, 0, 0, 0, 0});
  b.Add("not_wav", AssetKind::AudioClip, ToBytes("RIFF\x04\0\0\0WAVE"));
  b.Add("float_wav", AssetKind::AudioClip, [] {
    auto w = AudioClip::MakeWav(1, 8000, 32, std::vector<uint8_t>(8));
    w[20] = 3;  // IEEE float, not PCM
    return w;
  }());
  b.Add("deep", AssetKind::ObjectTemplate, [] {
    TemplateNode root;
    TemplateNode* n = &root;
    for (int i = 0; i <= ObjectTemplate::kMaxDepth; ++i) n = &n->children.emplace_back();
    return ObjectTemplate::Encode(root);
  }());
  b.Add("huge_count", AssetKind::AnimationClip, [] {
    AssetDataWriter w;
    w.F32(1);
    w.F32(30);
    w.U8(0);
    w.U32(0xffffffff);
    return w.Take();
  }());
  b.Add("bad_state", AssetKind::AnimatorController, [] {
    AnimatorController c;
    c.states = {{"a", "", 1}};
    c.defaultState = 0;
    c.transitions.push_back({0, 7, "p", AnimatorController::ConditionMode::If, 0});
    return c.Encode();
  }());
  b.Add("bad_manifest", AssetKind::BuildManifest, [] {
    AssetDataWriter w;
    w.U32(1);
    w.String("a");
    w.U32(1);
    w.U32(5);  // index beyond the list
    w.U32(0);
    return w.Take();
  }());
  b.Add("huge_texture", AssetKind::Texture, [] {
    AssetDataWriter w;  // claims 16384 x 16384 pixels, holds four bytes
    w.U32(16384);
    w.U32(16384);
    w.U32(0);
    w.U32(0xffffffff);
    return w.Take();
  }());
  b.Add("not_png", AssetKind::Texture, [] {
    AssetDataWriter w;
    w.U32(2);
    w.U32(2);
    w.U8(1);
    w.Raw(std::vector<uint8_t>(3, 0));
    w.Raw(ToBytes("\x89PNG but not really"));
    return w.Take();
  }());
  AssetBundle* bundle = AssetBundle::LoadFromMemory(b.Build());
  ASSERT_NE(bundle, nullptr);
  for (auto& e : bundle->entries()) {
    Errors errors;
    EXPECT_EQ(bundle->LoadAsset(e.name, e.kind), nullptr) << e.name;
    EXPECT_TRUE(errors.Contains("malformed")) << e.name;
  }
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysLoadedAssets) {
  size_t before = AssetStore::LoadedCount();
  AssetBundle* a = AssetBundle::LoadFromMemory(SampleBundle(), "a");
  AssetBundle* b = AssetBundle::LoadFromMemory(SampleBundle(), "b");
  Ref<TextAsset> kept = a->LoadAsset<TextAsset>("readme");
  Ref<TextAsset> gone = b->LoadAsset<TextAsset>("readme");
  Ref<Mesh> inUse = a->LoadAsset<Mesh>("quad");
  Ref<AssetBundle> aRef = a;
  a->Unload(false);
  b->Unload(true);
  EXPECT_FALSE(aRef);
  EXPECT_TRUE(kept);
  EXPECT_FALSE(gone);
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);

  // Assets of closed bundles go with the next unused-asset sweep unless marked in use.
  AssetUse<Mesh> use(inUse.Get());
  EXPECT_EQ(AssetStore::UnloadUnusedAssets(), 1u);
  EXPECT_FALSE(kept);
  EXPECT_TRUE(inUse);
  AssetStore::Unload(inUse.Get());
  EXPECT_FALSE(use);  // an explicit unload wins over the mark
  EXPECT_EQ(AssetStore::LoadedCount(), before);
}

TEST_F(AssetBundleTest, ManifestListsAllDependenciesDepthFirstOnce) {
  auto m = AssetBundleManifest::FromDirect({
      {"ui/main", {"ui/common", "atlas/icons"}},
      {"ui/common", {"atlas/icons", "fonts"}},
      {"atlas/icons", {}},
      {"fonts", {"ui/main"}},  // a cycle back to the start
  });
  EXPECT_EQ(m->GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common", "atlas/icons", "fonts"}));
  EXPECT_EQ(m->GetDirectDependencies("ui/main"), (std::vector<std::string>{"ui/common", "atlas/icons"}));
  EXPECT_EQ(m->GetAllDependencies("fonts"), (std::vector<std::string>{"ui/main", "ui/common", "atlas/icons"}));
  EXPECT_TRUE(m->GetAllDependencies("unknown").empty());
  EXPECT_THROW(AssetBundleManifest::FromDirect({{"a", {"b"}}}), std::invalid_argument);

  AssetBundleBuilder b;
  b.Add(AssetBundleManifest::kAssetName, AssetKind::BuildManifest, m->Encode());
  AssetBundle* bundle = AssetBundle::LoadFromMemory(b.Build());
  auto* loaded = bundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetAllAssetBundles(), m->GetAllAssetBundles());
  EXPECT_EQ(loaded->GetAllDependencies("ui/common"), m->GetAllDependencies("ui/common"));
}

TEST_F(AssetBundleTest, BuilderRejectsBadNamesAndIsOrderIndependent) {
  AssetBundleBuilder b;
  EXPECT_THROW(b.Add("", AssetKind::Text, {}), std::invalid_argument);
  EXPECT_THROW(b.Add("Upper", AssetKind::Text, {}), std::invalid_argument);
  b.Add("a", AssetKind::Text, ToBytes("1"));
  EXPECT_THROW(b.Add("a", AssetKind::Text, ToBytes("2")), std::invalid_argument);
  b.Add("a", AssetKind::SkeletonData, ToBytes("2"));
  b.Add("0", AssetKind::Text, ToBytes("3"));
  AssetBundleBuilder c;
  c.Add("0", AssetKind::Text, ToBytes("3"));
  c.Add("a", AssetKind::SkeletonData, ToBytes("2"));
  c.Add("a", AssetKind::Text, ToBytes("1"));
  EXPECT_EQ(b.Build(), c.Build());
}

std::vector<uint8_t> TextureRecord(uint32_t w, uint32_t h, uint8_t encoding, const std::vector<uint8_t>& data) {
  AssetDataWriter t;
  t.U32(w);
  t.U32(h);
  t.U8(encoding);
  t.Raw(std::vector<uint8_t>(3, 0));
  t.Raw(data);
  return t.Take();
}

std::vector<uint8_t> SpriteRecord(std::string_view texture, Rect rect) {
  AssetDataWriter w;
  w.String(texture);
  w.Rectangle(rect);
  w.Vec2({0.5f, 0.5f});
  w.F32(100);
  return w.Take();
}

TEST_F(AssetBundleTest, TexturesSpritesAtlasesAndMaterials) {
  // A 2x2 raw page (bottom row first) and a PNG made from it.
  std::vector<uint8_t> raw = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
  Texture2D src(2, 2);
  ASSERT_TRUE(src.LoadRawTextureData(raw));
  AssetBundleBuilder other;
  other.Add("shared", AssetKind::Texture, TextureRecord(2, 2, 1, src.EncodeToPNG()));
  AssetBundle* otherBundle = AssetBundle::LoadFromMemory(other.Build(), "other");
  AssetBundle::SetReferenceResolver([&](const std::string& bundle, const std::string& name, AssetKind kind) {
    return bundle == "other" ? otherBundle->LoadAsset(name, kind) : nullptr;
  });

  AssetBundleBuilder b;
  b.Add("page", AssetKind::Texture, TextureRecord(2, 2, 0, raw));
  b.Add("btn", AssetKind::Sprite, SpriteRecord("page", {1, 0, 1, 2}));
  b.Add("outside", AssetKind::Sprite, SpriteRecord("page", {1, 1, 2, 1}));
  AssetDataWriter atlas;
  atlas.U32(1);
  atlas.String("Close");
  atlas.String("page");
  atlas.Rectangle({0, 0, 1, 1});
  atlas.Vec2({0, 0});
  atlas.F32(100);
  b.Add("ui_common", AssetKind::SpriteAtlas, atlas.Take());
  AssetDataWriter mat;
  mat.String("Sprites/Default");
  mat.U32(3);
  mat.String("_Cutoff");
  mat.U8(0);
  mat.F32(0.25f);
  mat.String("_MainTex");
  mat.U8(3);
  mat.String("");
  mat.String("page");
  mat.String("_Detail");
  mat.U8(3);
  mat.String("other");
  mat.String("shared");
  b.Add("skin", AssetKind::Material, mat.Take());
  AssetBundle* bundle = AssetBundle::LoadFromMemory(b.Build());
  ASSERT_NE(bundle, nullptr);

  auto* page = bundle->LoadAsset<Texture2D>("page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetPixel(1, 0), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(page->GetPixel(1, 1), (Color32{9, 9, 9, 255}));
  auto* shared = otherBundle->LoadAsset<Texture2D>("shared");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->rawPixels(), raw);  // the PNG round trip keeps texture space

  auto* btn = bundle->LoadAsset<Sprite>("btn");
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->texture(), page);
  EXPECT_EQ(btn->rect(), (Rect{1, 0, 1, 2}));
  {
    Errors errors;
    EXPECT_EQ(bundle->LoadAsset<Sprite>("outside"), nullptr);
    EXPECT_TRUE(errors.Contains("outside its texture"));
  }

  auto* ui = bundle->LoadAsset<SpriteAtlas>("ui_common");
  ASSERT_NE(ui, nullptr);
  Sprite* close = ui->GetSprite("Close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->texture(), page);
  EXPECT_EQ(ui->GetSprite("close"), nullptr);  // sprite names are exact

  auto* skin = bundle->LoadAsset<Material>("skin");
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->shaderName(), "Sprites/Default");
  EXPECT_FLOAT_EQ(skin->GetFloat("_Cutoff"), 0.25f);
  EXPECT_EQ(skin->GetTexture("_MainTex"), page);
  EXPECT_EQ(skin->GetTexture("_Detail"), shared);

  // Closed bundles leave their assets usable; users keep what they use through the sweep.
  Ref<Texture2D> pageRef = page;
  Ref<Sprite> closeRef = close;
  Ref<Material> skinRef = skin;
  bundle->Unload(false);
  otherBundle->Unload(false);
  AssetStore::AddUse(close);
  AssetStore::UnloadUnusedAssets();
  EXPECT_TRUE(closeRef);
  EXPECT_TRUE(pageRef);  // kept by the sprite in use
  EXPECT_FALSE(skinRef);
  AssetStore::RemoveUse(close);
  AssetStore::UnloadUnusedAssets();
  EXPECT_FALSE(closeRef);
  EXPECT_FALSE(pageRef);
  AssetBundle::SetReferenceResolver(nullptr);
}

TEST_F(AssetBundleTest, TemplateInstantiatesAnIndependentHierarchy) {
  test::VirtualEngine ve;
  int factoryCalls = 0;
  ObjectTemplate::RegisterComponentType("Marker", [&](SceneObject& target, const ComponentRecord& r) {
    ++factoryCalls;
    EXPECT_EQ(std::get<double>(*r.Find("speed")), 2.5);
    target.AddComponent<ComponentData>(r);
  });
  AssetBundle* b = AssetBundle::LoadFromMemory(SampleBundle());
  auto* tmpl = b->LoadAsset<ObjectTemplate>("hero");
  ASSERT_NE(tmpl, nullptr);

  SceneObject* parent = SceneObject::Create("Parent");
  parent->transform()->SetLocalPosition({10, 0, 0});
  SceneObject* one = tmpl->Instantiate(parent);
  SceneObject* two = tmpl->Instantiate();
  EXPECT_EQ(factoryCalls, 2);
  ASSERT_NE(one, two);
  EXPECT_EQ(one->parent(), parent);
  EXPECT_EQ(one->name(), "Hero");
  EXPECT_EQ(one->transform()->localPosition(), (Vector3{1, 2, 3}));
  EXPECT_EQ(one->transform()->position(), (Vector3{11, 2, 3}));
  SceneObject* arm = one->Find("Arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->layer(), 5);
  EXPECT_EQ(arm->transform()->localScale(), (Vector3{2, 2, 2}));
  EXPECT_TRUE(arm->transform()->localRotation().ApproxEquals(Quaternion::Euler(0, 90, 0)));
  auto* renderer = arm->GetComponent<ComponentData>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->type(), "Renderer");
  EXPECT_EQ(std::get<AssetReference>(*renderer->Find("mat")).name, "skin");
  SceneObject* hidden = one->Find("Arm/Hidden");
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_TRUE(one->activeInHierarchy());
  EXPECT_TRUE(arm->activeInHierarchy());

  arm->SetName("Changed");
  EXPECT_NE(two->Find("Arm"), nullptr);  // instances share nothing
  EXPECT_EQ(tmpl->root().children[0].name, "Arm");
  ObjectTemplate::RegisterComponentType("Marker", nullptr);
}

}  // namespace
}  // namespace shell
