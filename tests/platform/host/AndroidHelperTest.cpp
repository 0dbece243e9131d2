#include "platform/host/AndroidHelper.h"

#include <gtest/gtest.h>

#include "platform/scene/Application.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::TempDir;

class AndroidHelperTest : public ::testing::Test {
 protected:
  void Serve(const std::filesystem::path& area) {
    Application::SetPaths(area, dir_.path());
    AndroidHelper::Reset();
  }
  void TearDown() override {
    Application::SetPaths({}, {});
    AndroidHelper::Reset();
  }
  TempDir dir_;
};

TEST_F(AndroidHelperTest, ServesAPackageFromItsAssetsFolder) {
  test::MakeZip(dir_.path() / "game.apk", {{"assets/stage", "Product"},
                                    {"assets/Lua/a.lua", "return 1"},
                                    {"assets/empty.txt", ""},
                                    {"classes.dex", "dex"},
                                    {"stage", "outside assets"}});
  Serve(dir_.path() / "game.apk");
  EXPECT_TRUE(AndroidHelper::isAssetExists("stage"));
  EXPECT_TRUE(AndroidHelper::isAssetExists("Lua/a.lua"));
  EXPECT_FALSE(AndroidHelper::isAssetExists("classes.dex"));  // not a packaged asset
  EXPECT_FALSE(AndroidHelper::isAssetExists("Lua"));
  EXPECT_EQ(AndroidHelper::getAssetString("stage"), "Product");
  EXPECT_EQ(AndroidHelper::getAssetBytes("Lua/a.lua"), (std::vector<uint8_t>{'r', 'e', 't', 'u', 'r', 'n', ' ', '1'}));
  EXPECT_EQ(AndroidHelper::getAssetBytes("empty.txt"), std::vector<uint8_t>{});
  EXPECT_EQ(AndroidHelper::getAssetBytes("none"), std::nullopt);
  EXPECT_FALSE(AndroidHelper::isAssetExists("../classes.dex"));
}

TEST_F(AndroidHelperTest, ServesADirectoryAsTheAssetsRoot) {
  test::WriteText(dir_.path() / "app/stage", "Develop");
  test::WriteText(dir_.path() / "app/sub/x.bin", "x");
  test::WriteText(dir_.path() / "secret.txt", "secret");
  Serve(dir_.path() / "app");
  EXPECT_EQ(AndroidHelper::getAssetString("stage"), "Develop");
  EXPECT_TRUE(AndroidHelper::isAssetExists("sub/x.bin"));
  EXPECT_FALSE(AndroidHelper::isAssetExists("sub"));
  EXPECT_EQ(AndroidHelper::getAssetBytes("../secret.txt"), std::nullopt);
  EXPECT_EQ(AndroidHelper::getAssetBytes((dir_.path() / "secret.txt").string()), std::nullopt);
}

TEST_F(AndroidHelperTest, FollowsAChangeOfArea) {
  test::MakeZip(dir_.path() / "v1.apk", {{"assets/version.txt", "1.0.1"}});
  test::MakeZip(dir_.path() / "v2.apk", {{"assets/version.txt", "1.0.2"}});
  Application::SetPaths(dir_.path() / "v1.apk", dir_.path());
  EXPECT_EQ(AndroidHelper::getAssetString("version.txt"), "1.0.1");
  Application::SetPaths(dir_.path() / "v2.apk", dir_.path());
  EXPECT_EQ(AndroidHelper::getAssetString("version.txt"), "1.0.2");
}

TEST_F(AndroidHelperTest, RaisesWhenThereIsNoUsableArea) {
  Serve({});
  EXPECT_THROW(AndroidHelper::isAssetExists("stage"), AssetHelperError);
  test::WriteText(dir_.path() / "broken.apk", "not a zip");
  Serve(dir_.path() / "broken.apk");
  EXPECT_THROW(AndroidHelper::getAssetBytes("stage"), AssetHelperError);
  Serve(dir_.path() / "missing.apk");
  EXPECT_THROW(AndroidHelper::getAssetString("stage"), AssetHelperError);
}

}  // namespace
}  // namespace shell
