// Runs the real lumora-pack executable on source folders and reads what it wrote.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture.h"
#include "platform/storage/BundleWrap.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"
#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using Result = test::PackResult;

std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::string ReadText(const fs::path& p) {
  auto b = Read(p);
  return {b.begin(), b.end()};
}

std::string Gunzip(const std::vector<uint8_t>& in) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  std::string out;
  char buf[4096];
  int rc;
  do {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  } while (rc == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(rc, Z_STREAM_END);
  return out;
}

// Every file below `root` with its bytes, by relative path.
std::map<std::string, std::vector<uint8_t>> Tree(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[e.path().lexically_relative(root).generic_string()] = Read(e.path());
  return out;
}

std::string Md5Of(const std::vector<uint8_t>& b) { return BundleNaming::TransBundleName({reinterpret_cast<const char*>(b.data()), b.size()}); }

class LumoraPackTest : public ::testing::Test {
 protected:
  void TearDown() override { AssetBundle::UnloadAllAssetBundles(true); }
  const fs::path sample_ = fs::path(LUMORA_SOURCE_DIR) / "sample";
  test::TempDir dir_;
};

TEST_F(LumoraPackTest, SampleBuildsTheSameBytesTwice) {
  for (const char* run : {"1", "2"}) {
    auto r = test::RunPack(sample_.string() + " --app " + (dir_.path() / "app" / run).string() + " --package " +
                  (dir_.path() / "pkg" / run).string() + ".apk --server " + (dir_.path() / "cdn" / run).string());
    ASSERT_EQ(r.status, 0) << r.output;
  }
  EXPECT_EQ(Tree(dir_.path() / "app" / "1"), Tree(dir_.path() / "app" / "2"));
  EXPECT_EQ(Read(dir_.path() / "pkg" / "1.apk"), Read(dir_.path() / "pkg" / "2.apk"));
  EXPECT_EQ(Tree(dir_.path() / "cdn" / "1"), Tree(dir_.path() / "cdn" / "2"));
}

TEST_F(LumoraPackTest, InAppAreaAndServerTreeFollowTheFormat) {
  fs::path app = dir_.path() / "app", cdn = dir_.path() / "cdn", pkg = dir_.path() / "app.apk";
  auto r = test::RunPack(sample_.string() + " --app " + app.string() + " --package " + pkg.string() + " --server " + cdn.string());
  ASSERT_EQ(r.status, 0) << r.output;
  fs::path b = app / "Bundles/Android";
  EXPECT_EQ(ReadText(app / "version.txt"), "1.0.1009008000");
  EXPECT_EQ(ReadText(app / "stage"), "Develop");
  EXPECT_EQ(Read(app / "config.json"), Read(sample_ / "config.json"));
  // Files of inapp/ as they are, under their own paths (the lobby's notice page).
  for (const char* rel : {"help/notice.html", "help/notice.js", "help/notice.jpg"})
    EXPECT_EQ(Read(app / rel), Read(sample_ / "inapp" / rel)) << rel;

  // The version list names every bundle file with its digest and size; the server tree has
  // each under name.md5 and the list under its version.
  std::string list = Gunzip(Read(b / "version_list"));
  EXPECT_EQ(Read(cdn / "1.0/Bundles/Android/version_list.1.0.1009008000"), Read(b / "version_list"));
  std::istringstream lines(list);
  std::string line;
  std::set<std::string> listed;
  while (std::getline(lines, line)) {
    auto bar1 = line.find('|'), bar2 = line.rfind('|');
    std::string name = line.substr(0, bar1), md5 = line.substr(bar1 + 1, bar2 - bar1 - 1);
    auto bytes = Read(b / name);
    EXPECT_EQ(Md5Of(bytes), md5) << name;
    EXPECT_EQ(std::to_string(bytes.size()), line.substr(bar2 + 1)) << name;
    EXPECT_EQ(Read(cdn / "1.0/Bundles/Android" / (name + "." + md5)), bytes) << name;
    listed.insert(name);
  }
  EXPECT_TRUE(listed.count("confs") && listed.count("Android") && listed.count("dynamicres_version_list") &&
              listed.count("prefabs") && !listed.count("version_list"));
  std::string dyn = Gunzip(Read(b / "dynamicres_version_list"));
  std::string dynBundle = "dynamicres/" + BundleNaming::TransBundleName("dynamicres/hero");
  EXPECT_EQ(dyn.substr(0, dyn.find('|')), dynBundle.substr(11));
  EXPECT_FALSE(listed.count(dynBundle));

  // The configuration bundle holds the rules and the script file map.
  AssetBundle* confs = AssetBundle::LoadFromMemory(BundleWrap::Strip(Read(b / "confs")));
  ASSERT_NE(confs, nullptr);
  auto rules = BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(confs->LoadAsset<TextAsset>("bundle")->text()));
  auto map = BundleDataConfig::ParseLuaFileMap(confs->LoadAsset<TextAsset>("filetobundle")->text());
  EXPECT_EQ(map.at("net/network.lua"), "net/Net/Network.lua");
  EXPECT_EQ(map.at("game/util.lua"), "main/Game/Util.lua");
  EXPECT_EQ(map.at("game/gameloop.lua"), "main/Game/GameLoop.lua");
  EXPECT_EQ(map.at("game/soak.lua"), "main/Game/Soak.lua");
  EXPECT_EQ(map.size(), 8u);  // Init, Game/Util, Game/SampleGame, Game/GameLoop, Game/Showcase, Game/Soak, UI/Lobby/Main,
                              // Net/Network

  // A script bundle holds each module under the MD5 of its file name.
  std::string scriptBundle = BundleNaming::GetBundleName("ldt/net", rules);
  EXPECT_EQ(scriptBundle, "ldt/" + BundleNaming::TransBundleName("ldt/net"));
  AssetBundle* net = AssetBundle::LoadFromMemory(BundleWrap::Strip(Read(b / scriptBundle)));
  ASSERT_NE(net, nullptr);
  auto* module = net->LoadAsset<TextAsset>(BundleNaming::TransBundleName("net/network.lua"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->text(), ReadText(sample_ / "lua/net/Net/Network.lua"));

  // Asset bundles start after their filler prefix; the manifest lists their dependencies.
  AssetBundle* manifestBundle = AssetBundle::LoadFromMemory(BundleWrap::Strip(Read(b / "Android")));
  ASSERT_NE(manifestBundle, nullptr);
  auto* manifest = manifestBundle->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(manifest->GetAllDependencies("prefabs"), (std::vector<std::string>{"materials", "tex/loading"}));
  EXPECT_EQ(manifest->GetDirectDependencies("prefabs"), (std::vector<std::string>{"materials"}));
  const int64_t prefix = BundleNaming::FillerLength("prefabs", 37);
  EXPECT_EQ(AssetBundle::LoadFromFile((b / "prefabs").string(), uint64_t(prefix - 1)), nullptr);
  AssetBundle* prefabs = AssetBundle::LoadFromFile((b / "prefabs").string(), uint64_t(prefix));
  ASSERT_NE(prefabs, nullptr);
  auto* hero = prefabs->LoadAsset<ObjectTemplate>("hero");
  ASSERT_NE(hero, nullptr);
  const ComponentRecord& renderer = hero->root().children.at(0).components.at(0);
  EXPECT_EQ(std::get<AssetReference>(*renderer.Find("material")),
            (AssetReference{AssetKind::Material, "materials", "hero"}));

  // Atlas sprites keep their images' pixels on the packed page.
  AssetBundle* atlasBundle = AssetBundle::LoadFromFile((b / "atlas/ui_common").string(),
                                                       uint64_t(BundleNaming::FillerLength("atlas/ui_common", 37)));
  ASSERT_NE(atlasBundle, nullptr);
  auto* atlas = atlasBundle->LoadAsset<SpriteAtlas>("ui_common");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->GetSpriteNames(), (std::vector<std::string>{"btn", "close", "icon"}));
  Sprite* btn = atlas->GetSprite("btn");
  ASSERT_NE(btn, nullptr);
  EXPECT_EQ(btn->rect().width, 24);
  EXPECT_EQ(btn->rect().height, 12);
  EXPECT_EQ(btn->texture()->GetPixel(int(btn->rect().x) + 3, int(btn->rect().y) + 2), (Color32{0, 128, 255, 255}));

  // The package holds the same files under assets/, bundles readable in place.
  AssetBundle* inPkg = AssetBundle::LoadFromFile("jar:file://" + pkg.string() + "!/assets/Bundles/Android/prefabs",
                                                 uint64_t(prefix));
  ASSERT_NE(inPkg, nullptr);
  EXPECT_NE(inPkg->LoadAsset<ObjectTemplate>("hero"), nullptr);
}

TEST_F(LumoraPackTest, BadInputStopsWithAMessage) {
  // A minimal valid source, then one fault per case.
  auto make = [&](const fs::path& src) {
    test::WriteFile(src / "pack.json", R"({"version": "1.2.3", "stage": "Develop", "rules": [
      {"Dir": "UI", "Strategy": 0}, {"Dir": "LDt", "Strategy": 2}]})");
    test::WriteFile(src / "config.json", R"({"Develop": {}})");
    test::WriteFile(src / "assets/UI/a.txt", "text");
    test::WriteFile(src / "lua/main/Init.lua", "return {}");
  };
  // An atlas of the sample's button image; `sprites` continues the sprite list.
  test::WriteFile(dir_.path() / "outside.png", ReadText(sample_ / "art/ui_common/btn.png"));
  auto atlas = [&](const fs::path& src, const std::string& sprites) {
    test::WriteFile(src / "art/btn.png", ReadText(sample_ / "art/ui_common/btn.png"));
    test::WriteFile(src / "assets/UI/at.spriteatlas", R"({"sprites": [)" + sprites + "}");
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> fault;
    const char* message;
  } cases[] = {
      {"nothing wrong", [](const fs::path&) {}, nullptr},
      {"missing pack.json", [](const fs::path& s) { fs::remove(s / "pack.json"); }, "pack.json"},
      {"missing config.json", [](const fs::path& s) { fs::remove(s / "config.json"); }, "config.json"},
      {"Lua syntax error", [](const fs::path& s) { test::WriteFile(s / "lua/main/Bad.lua", "local x = = 1"); },
       "Lua syntax error: lua/main/Bad.lua:1:"},
      {"asset without a bundle", [](const fs::path& s) { test::WriteFile(s / "assets/Other/b.txt", "x"); },
       "Other/b.txt: the pack rules give no bundle name"},
      {"script group without a bundle",
       [](const fs::path& s) {
         test::WriteFile(s / "pack.json", R"({"version": "1.2.3", "stage": "Develop", "rules": [{"Dir": "UI", "Strategy": 0}]})");
       },
       "no bundle name for ldt/main"},
      {"reference to a missing file",
       [](const fs::path& s) {
         test::WriteFile(s / "assets/UI/h.prefab", R"({"components": [{"type": "R", "fields": {"m": {"asset": "UI/none.mat"}}}]})");
       },
       "reference to a missing file UI/none.mat"},
      {"unsupported file", [](const fs::path& s) { test::WriteFile(s / "assets/UI/x.exe", "MZ"); }, "unsupported asset type"},
      {"bad version", [](const fs::path& s) { test::WriteFile(s / "pack.json", R"({"version": "1.2", "stage": "D", "rules": []})"); },
       "three numbers"},
      {"broken image", [](const fs::path& s) { test::WriteFile(s / "assets/UI/i.png", "not a png"); }, "not a PNG or JPEG"},
      {"malformed timeline",
       [](const fs::path& s) { test::WriteFile(s / "assets/UI/t.timeline", R"({"tracks": [{"name": "a", "clips": [{"start": -1}]}]})"); },
       "UI/t.timeline: tracks[0].clips[0]: start must not be negative"},
      {"timeline nested 100k deep",
       [](const fs::path& s) {
         test::WriteFile(s / "assets/UI/t.timeline", R"({"tracks": [{"name": "a", "clips": [], "x": )" + std::string(100000, '[') +
                                               std::string(100000, ']') + "}]}");
       },
       "nesting deeper than 1000 levels"},
      {"in-app file in the packer's place", [](const fs::path& s) { test::WriteFile(s / "inapp/version.txt", "9.9.9"); },
       "inapp/version.txt would replace a file the packer makes"},
      {"two modules of one name",
       [](const fs::path& s) { test::WriteFile(s / "lua/other/init.lua", "return 1"); }, "is also in group"},
      {"same asset twice in a bundle", [](const fs::path& s) { test::WriteFile(s / "assets/UI/a.json", "{}"); },
       "already holds a TextAsset named 'a'"},
      {"atlas as it should be", [&](const fs::path& s) { atlas(s, R"("art/btn.png"], "padding": 0)"); }, nullptr},
      {"negative atlas padding", [&](const fs::path& s) { atlas(s, R"("art/btn.png"], "padding": -100)"); },
       ".padding: a whole number of pixels from 0 to 256 expected, got -100"},
      {"huge atlas padding", [&](const fs::path& s) { atlas(s, R"("art/btn.png"], "padding": 2147483647)"); },
       ".padding: a whole number"},
      {"fractional atlas padding", [&](const fs::path& s) { atlas(s, R"("art/btn.png"], "padding": 1.5)"); },
       ".padding: a whole number"},
      {"sprite above the source folder", [&](const fs::path& s) { atlas(s, R"("art/../../btn.png"])"); },
       "sprite path art/../../btn.png must be relative to the source folder"},
      {"sprite by absolute path",
       [&](const fs::path& s) { atlas(s, "\"" + (s / "art/btn.png").string() + "\"]"); }, "must be relative"},
      {"sprite linked to a file outside",
       [&](const fs::path& s) {
         atlas(s, R"("art/out.png"])");
         fs::create_symlink(s.parent_path() / "outside.png", s / "art/out.png");
       },
       "leads outside"},
      {"asset linked to a file outside",
       [](const fs::path& s) { fs::create_symlink("/etc/passwd", s / "assets/UI/passwd.txt"); },
       "passwd.txt leads outside"},
      {"script linked to a file outside",
       [](const fs::path& s) { fs::create_symlink(s / "pack.json", s / "lua/main/Cfg.lua"); }, "leads outside"},
      {"pack rules nested 100k deep",
       [](const fs::path& s) {
         test::WriteFile(s / "pack.json", R"({"version": "1.2.3", "stage": "Develop", "rules": [)" + std::string(100000, '[') +
                                    std::string(100000, ']') + "]}");
       },
       "nesting deeper than 100 levels"},
      // Found by fuzzing: values of the wrong type or beyond their range in asset sources.
      {"controller state named by a number",
       [](const fs::path& s) { test::WriteFile(s / "assets/UI/c.controller", R"({"states": [{"name": 5}]})"); },
       "UI/c.controller: [json.exception.type_error.302] type must be string"},
      {"template layer beyond an integer",
       [](const fs::path& s) { test::WriteFile(s / "assets/UI/h.prefab", R"({"layer": 1e300})"); },
       "UI/h.prefab.layer: a whole number from"},
      {"mesh index beyond 32 bits",
       [](const fs::path& s) {
         test::WriteFile(s / "assets/UI/m.mesh", R"({"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0]], "triangles": [0, 1, 4294967298]})");
       },
       "UI/m.mesh.triangles: a whole number from"},
      {"clip wrap mode beyond a byte",
       [](const fs::path& s) { test::WriteFile(s / "assets/UI/a.anim", R"({"wrapMode": 257})"); }, "UI/a.anim.wrapMode: unknown value 257"},
      {"settings that are not a file",
       [](const fs::path& s) { ASSERT_EQ(::mkfifo((s / "shell.settings").c_str(), 0600), 0); },
       "not a regular file"},
  };
  int i = 0;
  for (auto& c : cases) {
    fs::path src = dir_.path() / ("src" + std::to_string(i)), out = dir_.path() / ("out" + std::to_string(i));
    ++i;
    make(src);
    c.fault(src);
    auto r = test::RunPack(src.string() + " --app " + out.string());
    if (!c.message) {
      EXPECT_EQ(r.status, 0) << r.output;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.what << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
  }
  EXPECT_EQ(test::RunPack("").status, 2);
  EXPECT_EQ(test::RunPack(sample_.string() + " --app").status, 2);
  // An output folder that is not ours is never cleared.
  test::WriteFile(dir_.path() / "mine/keep.txt", "precious");
  auto r = test::RunPack(sample_.string() + " --app " + (dir_.path() / "mine").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadText(dir_.path() / "mine/keep.txt"), "precious");
}

}  // namespace
}  // namespace shell
