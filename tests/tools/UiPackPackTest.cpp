// lumora-pack and UI packages: built-in resources copied after checks, content packages
// packed into their bundles, and every fault of a package stopping the pack by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/Texture.h"
#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {
namespace fs = std::filesystem;

using Result = test::PackResult;


std::string Png() {
  Texture2D t(2, 2);
  t.Fill({1, 2, 3, 255});
  auto b = t.EncodeToPNG();
  return {b.begin(), b.end()};
}

const char* kGood = R"({"id": "g1", "name": "Pkg", "items": [
  {"id": "p", "name": "pic", "type": "image", "file": "pic.png"},
  {"id": "c", "name": "Comp", "type": "component", "children": [{"type": "image", "name": "i", "src": "p"}]}]})";

TEST(UiPackPackTest, BuiltinsAreCopiedAndContentPackagesGoIntoBundles) {
  test::TempDir dir;
  auto r = test::RunPack(std::string(LUMORA_SOURCE_DIR) + "/sample --app " + (dir.path() / "app").string());
  ASSERT_EQ(r.status, 0) << r.output;
  fs::path app = dir.path() / "app";
  EXPECT_TRUE(fs::is_regular_file(app / "builtin/ui/HotUpdate/package.json"));
  EXPECT_TRUE(fs::is_regular_file(app / "builtin/I18nLoadingConfig.json"));
  EXPECT_TRUE(fs::is_regular_file(app / "Bundles/Android/ui/lobby"));
  EXPECT_FALSE(fs::exists(app / "builtin/ui/Lobby"));
}

TEST(UiPackPackTest, FaultsOfAPackageStopThePackByName) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> fault;
    const char* message;
  } cases[] = {
      {"nothing wrong", [](const fs::path&) {}, nullptr},
      {"bad JSON", [](const fs::path& p) { test::WriteFile(p / "package.json", "{"); }, "not valid JSON"},
      {"missing picture", [](const fs::path& p) { fs::remove(p / "pic.png"); }, "picture 'pic.png' of item pic is missing"},
      {"broken picture", [](const fs::path& p) { test::WriteFile(p / "pic.png", "nope"); }, "is not a PNG or JPEG image"},
      {"picture outside the folder",
       [](const fs::path& p) {
         test::WriteFile(p / "package.json", R"({"id": "g1", "name": "Pkg", "items": [{"id": "p", "name": "pic", "type": "image", "file": "../pic.png"}]})");
       },
       "leaves the package folder"},
      {"name differs from the folder",
       [](const fs::path& p) { test::WriteFile(p / "package.json", R"({"id": "g1", "name": "Other", "items": []})"); },
       "differs from its folder"},
      {"component containing itself",
       [](const fs::path& p) {
         test::WriteFile(p / "package.json", R"({"id": "g1", "name": "Pkg", "items": [
           {"id": "c", "name": "C", "type": "component", "children": [{"type": "component", "name": "x", "src": "c"}]}]})");
       },
       "deeper than 64 levels"},
      {"unknown child type",
       [](const fs::path& p) {
         test::WriteFile(p / "package.json", R"({"id": "g1", "name": "Pkg", "items": [
           {"id": "c", "name": "C", "type": "component", "children": [{"type": "video", "name": "x"}]}]})");
       },
       "unknown child type 'video'"},
  };
  test::TempDir dir;
  int i = 0;
  for (const char* where : {"builtin/ui/Pkg", "ui/Pkg"}) {
    for (auto& c : cases) {
      fs::path src = dir.path() / ("src" + std::to_string(i)), out = dir.path() / ("out" + std::to_string(i));
      ++i;
      test::WriteFile(src / "pack.json", R"({"version": "1.2.3", "stage": "Develop", "rules": [{"Dir": "LDt", "Strategy": 2}]})");
      test::WriteFile(src / "config.json", R"({"Develop": {}})");
      test::WriteFile(src / "lua/main/Init.lua", "return {}");
      test::WriteFile(src / where / "package.json", kGood);
      test::WriteFile(src / where / "pic.png", Png());
      c.fault(src / where);
      auto r = test::RunPack(src.string() + " --app " + out.string());
      if (!c.message) {
        EXPECT_EQ(r.status, 0) << where << ": " << r.output;
        continue;
      }
      EXPECT_EQ(r.status, 1) << where << ", " << c.what << ": " << r.output;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << where << ", " << c.what << ": " << r.output;
      EXPECT_NE(r.output.find("package.json"), std::string::npos) << "names the file: " << r.output;
    }
  }
}

}  // namespace
}  // namespace shell
