// Typed asset access and release through ResMgr over a real in-app area.
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/ScreenBuffer.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/lua/LuaEnv.h"
#include "platform/assets/Texture.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "platform/ui/TranslationSource.h"
#include "resources/ResMgr.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/Bytes.h"

namespace shell {
namespace {

using test::ToBytes;

std::vector<uint8_t> RawTexture(uint32_t w, uint32_t h, Color32 fill) {
  AssetDataWriter t;
  t.U32(w);
  t.U32(h);
  t.U8(0);
  t.Raw(std::vector<uint8_t>(3, 0));
  for (uint32_t i = 0; i < w * h; ++i) t.Raw(std::vector<uint8_t>{fill.r, fill.g, fill.b, fill.a});
  return t.Take();
}

std::vector<uint8_t> Atlas(std::initializer_list<const char*> sprites) {
  AssetDataWriter a;
  a.U32(uint32_t(sprites.size()));
  float x = 0;
  for (const char* s : sprites) {
    a.String(s);
    a.String("ui_common");
    a.Rectangle({x, 0, 2, 2});
    a.Vec2({0.5f, 0.5f});
    a.F32(100);
    x += 2;
  }
  return a.Take();
}

std::map<std::string, std::string> Content(test::BundleSet& set) {
  set.Rules(R"([{"Dir": "Prefabs", "Strategy": "LastDir"}, {"Dir": "Atlas", "Strategy": "SingleFile"},
                {"Dir": "Tex", "Strategy": "SingleFile"}, {"Dir": "DynamicRes", "Strategy": "LastDir"},
                {"Dir": "i18n", "Strategy": "OneBundle"}, {"Dir": "Empty", "Strategy": "OneBundle"}])");
  AssetBundleBuilder prefabs;
  TemplateNode hero;
  hero.name = "Hero";
  hero.children.emplace_back().name = "Arm";
  prefabs.Add("hero", AssetKind::ObjectTemplate, ObjectTemplate::Encode(hero));
  prefabs.Add("notes", AssetKind::Text, ToBytes("some notes"));
  set.Bundle("prefabs", prefabs, {"tex/loading"});
  AssetBundleBuilder atlas;
  atlas.Add("ui_common", AssetKind::Texture, RawTexture(8, 2, {1, 2, 3, 255}));
  atlas.Add("ui_common", AssetKind::SpriteAtlas, Atlas({"btn", "close"}));
  set.Bundle("atlas/ui_common", atlas);
  AssetBundleBuilder tex;
  tex.Add("loading", AssetKind::Texture, RawTexture(4, 4, {9, 9, 9, 255}));
  set.Bundle("tex/loading", tex);
  AssetBundleBuilder dyn;
  dyn.Add("portrait", AssetKind::Texture, RawTexture(2, 2, {7, 7, 7, 255}));
  set.Bundle("dynamicres/hero", dyn);
  AssetBundleBuilder i18n;
  i18n.Add("i18n_en", AssetKind::Text,
           ToBytes("<?xml version=\"1.0\"?><resources><string name=\"title\">Hello &amp; welcome</string></resources>"));
  set.Bundle("i18n", i18n);
  set.Bundle("empty", AssetBundleBuilder());
  auto files = set.Files();
  files["version.txt"] = "1.0.0";
  files["stage"] = "Develop";
  return files;
}

template <class T>
int AssetCount(const std::string& path) {
  auto& d = LoadedSAssets::Dict<T>();
  auto it = d.Loaded.find(path);
  return it == d.Loaded.end() ? -1 : it->second->RefCount;
}

int BundleCount(const std::string& bundle) {
  const RefInfo* r = ResMgr::GetRefInfo(bundle);
  return r ? r->RefCount : -1;
}

class AssetRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResMgr::SetTimerSource([this] { return timer_; });
    ResMgr::PreloadManifest();
  }
  void TearDown() override {
    ResMgr::DisposeAll();
    LoadedSAssets::Clean<SkeletonData>();
    mgr().bundleReleaseMap.clear();
    mgr().bundleSelfReleaseMap.clear();
    mgr().I18nList.clear();
    ResMgr::SetTimerSource(nullptr);
    TranslationSource::Clear();
  }
  ResMgr& mgr() { return ResMgr::Instance(); }

  test::VirtualEngine engine_;
  test::BundleSet set_{5};
  test::Areas areas_{test::PackageKind::Directory, Content(set_)};
  float timer_ = 0;
};

TEST_F(AssetRegistryTest, TemplateLoadedTwiceIsCountedTwiceAndReleasedToClosing) {
  ObjectTemplate* a = mgr().GetPrefab("Prefabs/Hero.prefab");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(mgr().GetPrefab("Prefabs/Hero.prefab"), a);
  EXPECT_EQ(AssetCount<ObjectTemplate>("Prefabs/Hero.prefab"), 2);
  EXPECT_EQ(BundleCount("prefabs"), 2);
  EXPECT_EQ(BundleCount("tex/loading"), 1);  // its dependency, retained once

  SceneObject* instance = mgr().Instantiate("Prefabs/Hero.prefab");
  ASSERT_NE(instance, nullptr);
  EXPECT_NE(instance->Find("Arm"), nullptr);
  EXPECT_EQ(AssetCount<ObjectTemplate>("Prefabs/Hero.prefab"), 3);
  EXPECT_TRUE(mgr().Release(a));

  Ref<ObjectTemplate> ref = a;
  EXPECT_TRUE(mgr().Release(a));
  EXPECT_EQ(AssetCount<ObjectTemplate>("Prefabs/Hero.prefab"), 1);
  EXPECT_TRUE(mgr().Release(a));
  EXPECT_FALSE(LoadedSAssets::Contains<ObjectTemplate>("Prefabs/Hero.prefab"));
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("prefabs"));
  EXPECT_EQ(BundleCount("prefabs"), -1);
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("tex/loading"));  // released by the walk
  EXPECT_FALSE(ref);  // closed with its bundle
  EXPECT_TRUE(instance->Find("Arm"));  // instances are the scene's
}

TEST_F(AssetRegistryTest, ReleasingWhatTheRegistryNeverLoadedChangesNothing) {
  EXPECT_EQ(mgr().GetText("Prefabs/notes.txt"), "some notes");
  AssetBundle* b = ResMgr::GetRelPathBundle("prefabs");
  ASSERT_NE(b, nullptr);
  auto* direct = b->LoadAsset<ObjectTemplate>("hero");
  EXPECT_FALSE(mgr().Release(direct));
  EXPECT_FALSE(mgr().Release(static_cast<Texture2D*>(nullptr)));
  EXPECT_EQ(BundleCount("prefabs"), 1);
  EXPECT_EQ(AssetCount<TextAsset>("Prefabs/notes.txt"), 1);
}

TEST_F(AssetRegistryTest, SpritesOfAtlasesShareTheConcatenatedKey) {
  Sprite* btn = mgr().GetSprite("atlas/ui_common", "btn");
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->rect(), (Rect{0, 0, 2, 2}));
  // "atlas/ui_com" + "monbtn" is the same key: the registered sprite, no atlas lookup at all.
  EXPECT_EQ(mgr().GetSprite("atlas/ui_com", "monbtn"), btn);
  EXPECT_EQ(AssetCount<Sprite>("atlas/ui_commonbtn"), 2);
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("atlas/ui_com"));

  test::LogCapture log;
  EXPECT_EQ(mgr().GetSprite("atlas/ui_common", "none"), nullptr);
  EXPECT_TRUE(test::LoggedError(log, "sprite is nil , atlasName---atlas/ui_commonspriteName----none"));
  EXPECT_EQ(mgr().GetSprite("atlas/missing", "x"), nullptr);
  EXPECT_TRUE(test::LoggedError(log, "atlas is nil , atlasName---atlas/missingspriteName----x"));
}

TEST_F(AssetRegistryTest, DynamicAndAtlasBundlesEnterTheSelfReleaseMapOnFirstLoadOnly) {
  timer_ = 3;
  Texture2D* portrait = mgr().GetTexture2D("DynamicRes/hero/portrait.png");
  ASSERT_NE(portrait, nullptr);
  ASSERT_NE(mgr().LoadSpriteAtlasSync("Atlas/UI_Common.spriteatlas"), nullptr);  // lower-cased
  EXPECT_EQ(mgr().bundleSelfReleaseMap.at("dynamicres/hero"), 23.f);
  EXPECT_EQ(mgr().bundleSelfReleaseMap.at("atlas/ui_common"), 23.f);
  EXPECT_EQ(mgr().bundleSelfReleaseMap.count("tex/loading"), 0u);
  timer_ = 10;
  EXPECT_EQ(mgr().GetTexture2D("DynamicRes/hero/portrait.png"), portrait);
  EXPECT_EQ(mgr().bundleSelfReleaseMap.at("dynamicres/hero"), 23.f);  // a hit leaves the deadline

  mgr().RealeaseBundleHandle(23.5f);
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("dynamicres/hero"));
  EXPECT_EQ(portrait->GetPixel(0, 0), (Color32{7, 7, 7, 255}));  // still usable
  EXPECT_EQ(BundleCount("dynamicres/hero"), 2);
}

TEST_F(AssetRegistryTest, ReleaseByNameDropsTheEntryReleasingTheBundleOnce) {
  Texture2D* t = mgr().GetTexture2D("Tex/loading.png");
  ASSERT_EQ(mgr().GetTexture2D("Tex/loading.png"), t);
  EXPECT_EQ(BundleCount("tex/loading"), 2);
  Ref<Texture2D> ref = t;
  mgr().ReleaseTexture2D("Tex/loading.png");
  EXPECT_FALSE(ref);  // unloaded at once
  EXPECT_EQ(BundleCount("tex/loading"), 1);
  EXPECT_FALSE(LoadedSAssets::Contains<Texture2D>("Tex/loading.png"));
  EXPECT_FALSE(mgr().UnloadTexure("Tex/loading.png"));

  // Releasing a template by name keeps the object; UnloadTexure releases by path.
  ObjectTemplate* hero = mgr().GetPrefab("Prefabs/Hero.prefab");
  Ref<ObjectTemplate> heroRef = hero;
  mgr().GetPrefab("Prefabs/Hero.prefab");
  mgr().ReleaseGameObject("Prefabs/Hero.prefab");
  EXPECT_TRUE(heroRef);
  EXPECT_FALSE(LoadedSAssets::Contains<ObjectTemplate>("Prefabs/Hero.prefab"));
  Texture2D* again = mgr().GetTexture2D("Tex/loading.png");
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(mgr().UnloadTexure("Tex/loading.png"));
  EXPECT_FALSE(LoadedSAssets::Contains<Texture2D>("Tex/loading.png"));
}

// Loading and releasing one asset while another keeps its bundle open leaves the bundle's
// record with its live registry entries only.
TEST_F(AssetRegistryTest, BundleRecordsHoldOnlyLiveRegistryEntries) {
  ASSERT_EQ(mgr().GetText("Prefabs/notes.txt"), "some notes");
  for (int i = 0; i < 500; ++i) {
    ObjectTemplate* hero = mgr().GetPrefab("Prefabs/Hero.prefab");
    ASSERT_NE(hero, nullptr);
    mgr().GetPrefab("Prefabs/Hero.prefab");  // a registry hit
    ASSERT_TRUE(mgr().Release(hero));
    ASSERT_TRUE(mgr().Release(hero));
  }
  const RefInfo* record = ResMgr::GetRefInfo("prefabs");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->RefCount, 1);
  EXPECT_EQ(record->Assets.size(), 1u);
  mgr().GetPrefab("Prefabs/Hero.prefab");
  EXPECT_EQ(ResMgr::GetRefInfo("prefabs")->Assets.size(), 2u);
  // Closing the bundle still unregisters what it holds.
  ResMgr::UnloadBundle("prefabs");
  EXPECT_FALSE(LoadedSAssets::Contains<TextAsset>("Prefabs/notes.txt"));
  EXPECT_FALSE(LoadedSAssets::Contains<ObjectTemplate>("Prefabs/Hero.prefab"));
}

// An entry whose object was destroyed behind the registry's back: the fresh object is
// returned unregistered, with the error naming both.
TEST_F(AssetRegistryTest, DuplicateRegistrationIsRefusedWithTheError) {
  Texture2D* first = mgr().GetTexture2D("Tex/loading.png");
  ASSERT_NE(first, nullptr);
  AssetStore::Unload(first);
  test::LogCapture log;
  Texture2D* fresh = mgr().GetTexture2D("Tex/loading.png");
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(test::LoggedError(log, "该资源已经加载过  name   Tex/loading.png   BundleName tex/loading"));
  EXPECT_EQ(AssetCount<Texture2D>("Tex/loading.png"), 2) << "the hit counted";
  EXPECT_EQ(BundleCount("tex/loading"), 2);
  EXPECT_FALSE(mgr().Release(fresh)) << "the new object is not registered";
  EXPECT_EQ(LoadedSAssets::Dict<Texture2D>().Loaded.at("Tex/loading.png")->Object.Get(), nullptr);
}

TEST_F(AssetRegistryTest, LookupFailures) {
  test::LogCapture log;
  EXPECT_EQ(mgr().GetTexture2D("Unruled/x.png"), nullptr);
  EXPECT_TRUE(test::LoggedError(log, "GetAsset failed: no bundle name, bundleName: , name: Unruled/x.png"));
  EXPECT_EQ(mgr().GetTexture2D("Tex/nothere.png"), nullptr);
  EXPECT_TRUE(test::LoggedError(log, "GetAsset failed: bundle not loaded, bundleName: tex/nothere"));
  log.Clear();
  EXPECT_EQ(mgr().GetTexture2D("Empty/x.png"), nullptr);  // present bundle, no such asset: silent
  EXPECT_TRUE(log.Matching("GetAsset").empty());
  EXPECT_EQ(mgr().LoadSpineSync("Tex/nothere.skel"), nullptr);
}

TEST_F(AssetRegistryTest, TranslationsComeFromTheBundleOrTheScriptList) {
  mgr().SetLanguage("en");
  EXPECT_EQ(TranslationSource::Get("title"), "Hello & welcome");
  EXPECT_TRUE(LoadedSAssets::Contains<TextAsset>("i18n/i18n_en"));
  EXPECT_TRUE(mgr().I18nList.empty());  // bundle texts are not added
  mgr().I18nList["i18n/custom"] = "<resources><string name=\"title\">Custom</string></resources>";
  mgr().ChangeLanguage("i18n/custom");
  EXPECT_EQ(TranslationSource::Get("title"), "Custom");
  mgr().I18nList["i18n/bad"] = "<resources><string name=\"a\">x</resources>";
  EXPECT_THROW(mgr().ChangeLanguage("i18n/bad"), std::runtime_error);
  EXPECT_EQ(TranslationSource::Get("title"), "Custom");  // unchanged
  test::LogCapture log;
  mgr().SetLanguage("xx");  // no such translation: logged, nothing installed
  EXPECT_TRUE(test::LoggedError(log, "ChangeLanguage: no translation at i18n/i18n_xx"));
}

// Scripts fill the translation list in place (the only way entries get there).
TEST_F(AssetRegistryTest, ScriptsWriteTheTranslationListInPlace) {
  lua::LuaEnv env;
  auto r = env.DoString(R"(
    local m = ResMgr.Instance
    local list = m.I18nList
    list["i18n/custom"] = '<resources><string name="title">From script</string></resources>'
    list["i18n/other"] = "<resources/>"
    m:ChangeLanguage("i18n/custom")
    local keys = {}
    for k in pairs(m.I18nList) do keys[#keys + 1] = k end
    list["i18n/other"] = nil
    return table.concat(keys, " "), m.I18nList["i18n/other"] == nil
  )");
  EXPECT_EQ(TranslationSource::Get("title"), "From script");
  EXPECT_EQ(r.at(0).As<std::string>(), "i18n/custom i18n/other");
  EXPECT_TRUE(r.at(1).As<bool>());
  EXPECT_EQ(mgr().I18nList.size(), 1u);
  env.DoString("ResMgr.Instance.I18nList = {['i18n/a'] = 'x'}");
  EXPECT_EQ(mgr().I18nList, (std::map<std::string, std::string, std::less<>>{{"i18n/a", "x"}}));
  EXPECT_THROW(env.DoString("ResMgr.Instance.I18nList[1] = 'x'"), lua::Error);
}

struct Host : Component {};

TEST_F(AssetRegistryTest, ScreenshotReadsTheScreenBufferAtTheEndOfTheFrame) {
  Screen::SetResolution(6, 3);
  RenderTexture& screen = ScreenBuffer::Current();
  for (size_t i = 0; i < screen.pixels().size(); i += 4) {
    screen.pixels()[i] = 200;
    screen.pixels()[i + 3] = 255;
  }
  EXPECT_EQ(mgr().GetScreenShot(), nullptr);
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  host->StartTask(mgr().ScreenShootToTex2d());
  EXPECT_EQ(mgr().GetScreenShot(), nullptr);  // not before the end of the frame
  engine_.Step();
  Texture2D* shot = mgr().GetScreenShot();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width(), 6);
  EXPECT_EQ(shot->height(), 3);
  EXPECT_EQ(shot->format(), TextureFormat::RGB24);
  EXPECT_EQ(shot->GetPixel(5, 2).r, 200);
}

// The resumable operations run as tasks of the calling script's component (or of the game's
// task host) and hand the script a handle to wait on and to stop.
TEST_F(AssetRegistryTest, ResumableOperationsAreTasksScriptsWaitOnAndStop) {
  Screen::SetResolution(4, 2);
  lua::LuaEnv env;
  Host* host = SceneObject::Create("caller")->AddComponent<Host>();
  env.Global().Set("host", static_cast<Component*>(host));
  auto Eval = [&](const std::string& code) {
    std::string out;
    for (auto& v : env.DoString("return " + code)) out += (out.empty() ? "" : ",") + v.As<std::string>();
    return out;
  };
  env.DoString("shot = ResMgr.Instance:ScreenShootToTex2d(host)");
  EXPECT_EQ(Eval("tostring(shot.IsRunning), tostring(shot.IsDone), tostring(shot.host == host)"), "true,false,true");
  EXPECT_EQ(mgr().GetScreenShot(), nullptr);
  engine_.Step();
  EXPECT_EQ(Eval("tostring(shot.IsDone)"), "true");
  Texture2D* first = mgr().GetScreenShot();
  ASSERT_NE(first, nullptr);

  // Stopped by the script, or with the host's tasks as a restart stops them: nothing more runs.
  env.DoString("stopped = ResMgr.Instance:ScreenShootToTex2d(host) stopped:Stop()");
  EXPECT_EQ(Eval("tostring(stopped.IsDone)"), "true");
  env.DoString("again = ResMgr.Instance:ScreenShootToTex2d(host)");
  host->StopAllTasks();
  EXPECT_EQ(Eval("tostring(again.IsDone)"), "true");
  engine_.Step();
  EXPECT_EQ(mgr().GetScreenShot(), first);

  // One-step loads are done when they return.
  EXPECT_EQ(Eval("tostring(ResMgr.Instance:LoadPrefab('Prefabs/Hero.prefab', host).IsDone)"), "true");
  EXPECT_TRUE(LoadedSAssets::Contains<ObjectTemplate>("Prefabs/Hero.prefab"));

  // Without a component the game's task host runs it; without one either, an error.
  try {
    env.DoString("ResMgr.Instance:ScreenShootToTex2d()");
    ADD_FAILURE() << "no host, no error";
  } catch (const lua::Error& e) {
    EXPECT_NE(std::string(e.what()).find("no task host is running"), std::string::npos) << e.what();
  }
  TaskHosts::SetGameRoot(host);
  env.DoString("viaRoot = ResMgr.Instance:ScreenShootToTex2d()");
  EXPECT_EQ(Eval("tostring(viaRoot.host == host), tostring(viaRoot.IsRunning)"), "true,true");
  SceneObject::DestroyImmediate(host->sceneObject());
  TaskHosts::SetGameRoot(nullptr);
  engine_.Step();
  EXPECT_EQ(Eval("tostring(viaRoot.IsDone), tostring(viaRoot.host)"), "true,nil");
  EXPECT_EQ(mgr().GetScreenShot(), first);
  env.DoString("inactive = SceneObject('off') inactive:SetActive(false)");
  EXPECT_THROW(env.DoString("ResMgr.Instance:LoadPrefab('Prefabs/Hero.prefab', inactive:AddComponent(NetworkManager))"),
               lua::Error);
}

TEST_F(AssetRegistryTest, TexturesFromFilesAndPathSearch) {
  Texture2D png(3, 5);
  png.Fill({10, 20, 30, 255});
  auto bytes = png.EncodeToPNG();
  auto dir = areas_.root() / "avatars";
  test::WriteText(dir / "me.png", std::string(bytes.begin(), bytes.end()));
  test::WriteText(dir / "broken.png", "not an image");
  test::WriteText(dir / "empty.png", "");
  Texture2D* me = mgr().GetTexture2DByFullPath((dir / "me.png").string());
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->width(), 3);  // the decoder's size, not the initial 150 by 150
  EXPECT_EQ(mgr().GetTexture2DByFullPath((dir / "me.png").string()), me);
  EXPECT_EQ(mgr().GetTexture2DByFullPath((dir / "none.png").string()), nullptr);
  EXPECT_EQ(mgr().GetTexture2DByFullPath((dir / "empty.png").string()), nullptr);
  test::LogCapture log;
  EXPECT_EQ(mgr().GetTexture2DByFullPath((dir / "broken.png").string()), nullptr);
  EXPECT_TRUE(test::Logged(log, "图片尚未加载"));

  auto root = areas_.root() / "tree";
  test::WriteText(root / "a" / "b" / "target" / "x.txt", "x");
  test::WriteText(root / "file.txt", "f");
  EXPECT_EQ(ResMgr::GetLinkMultiplePath(root.string(), "file.txt"), root.string() + "/file.txt");
  EXPECT_EQ(ResMgr::GetLinkMultiplePath(root.string(), "target"), root.string() + "/a/b/target");
  log.Clear();
  EXPECT_EQ(ResMgr::GetLinkMultiplePath(root.string(), "nothing"), std::nullopt);
  EXPECT_EQ(log.Matching("path not found").size(), 4u);  // tree, a, b, target each log
  EXPECT_EQ(ResMgr::GetLinkMultiplePath((root / "nodir").string(), "x"), std::nullopt);
  EXPECT_TRUE(test::LoggedError(log, "directory not found"));
}

TEST(AssetRegistryDownloadTest, DownloadedImagesAreKeptPerUserEvenWhenTheRequestFails) {
  Texture2D png(4, 2);
  png.Fill({1, 2, 3, 255});
  auto bytes = png.EncodeToPNG();
  int hits = 0;
  test::HttpServerFixture server(test::HttpServerFixture::Kind::Http, [&](httplib::Server& s) {
    s.Get("/avatar.png", [&](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.set_content(std::string(bytes.begin(), bytes.end()), "image/png");
    });
  });
  test::RealTimeEngine engine;
  Host* host = SceneObject::Create("host")->AddComponent<Host>();
  auto& mgr = ResMgr::Instance();
  host->StartTask(mgr.DownloadImage("u1", server.BaseUrl() + "/avatar.png"));
  host->StartTask(mgr.DownloadImage("u2", server.BaseUrl() + "/missing.png"));
  ASSERT_TRUE(engine.RunUntil([&] { return mgr.GetImage("u1") && mgr.GetImage("u2"); }));
  EXPECT_EQ(mgr.GetImage("u1")->width(), 4);
  EXPECT_EQ(mgr.GetImage("u2")->width(), 1200);  // the placeholder
  host->StartTask(mgr.DownloadImage("u1", server.BaseUrl() + "/avatar.png"));  // already held
  engine.RunUntil([] { return false; }, 0.05);
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(mgr.GetImage("u3"), nullptr);
  for (auto& [k, t] : mgr.urlTextureList) AssetStore::Unload(t.Get());
  mgr.urlTextureList.clear();
}

}  // namespace
}  // namespace shell
