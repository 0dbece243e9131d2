#include "platform/host/AndroidHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Package entries are read within a limit and never by their declared length alone: an
// entry beyond the caller's limit, one claiming 256 MiB from a few compressed bytes, and
// one shorter than it claims are refused and logged.
TEST_F(AndroidHelperTest, BoundsWhatItReadsFromAPackage) {
  std::string settings;
  while (settings.size() < (2u << 20)) settings += "key" + std::to_string(settings.size()) + " = value\n";
  test::MakeZip(dir_.path() / "game.apk", {{"assets/shell.settings", settings},
                                           {"assets/bomb.bin", std::string(100000, 'x')},
                                           {"assets/short.txt", std::string(1000, 'y')},
                                           {"assets/ok.txt", "fine"}});
  test::SetDeclaredZipLength(dir_.path() / "game.apk", "assets/bomb.bin", 256u << 20);
  test::SetDeclaredZipLength(dir_.path() / "game.apk", "assets/short.txt", 2000);
  Serve(dir_.path() / "game.apk");
  test::LogCapture log;
  EXPECT_EQ(AndroidHelper::getAssetString("shell.settings", 1u << 20), std::nullopt);
  EXPECT_TRUE(test::Logged(log, "package entry assets/shell.settings not read: entry of"));
  EXPECT_EQ(AndroidHelper::getAssetString("shell.settings")->size(), settings.size());  // within the default
  EXPECT_EQ(AndroidHelper::getAssetBytes("bomb.bin"), std::nullopt);
  EXPECT_TRUE(test::Logged(log, "package entry assets/bomb.bin not read: entry claims 268435456 bytes"));
  EXPECT_EQ(AndroidHelper::getAssetBytes("short.txt"), std::nullopt);
  EXPECT_TRUE(test::Logged(log, "package entry assets/short.txt not read"));
  EXPECT_EQ(AndroidHelper::getAssetString("ok.txt"), "fine");

  // The same limit for a directory area, and only regular files are read there.
  test::WriteText(dir_.path() / "app/big.txt", std::string(5000, 'z'));
  std::filesystem::create_directories(dir_.path() / "app/dir.txt");
  ASSERT_EQ(::mkfifo((dir_.path() / "app/fifo.txt").c_str(), 0600), 0);
  Serve(dir_.path() / "app");
  EXPECT_EQ(AndroidHelper::getAssetBytes("big.txt", 4999), std::nullopt);
  EXPECT_EQ(AndroidHelper::getAssetBytes("big.txt", 5000)->size(), 5000u);
  EXPECT_EQ(AndroidHelper::getAssetBytes("dir.txt"), std::nullopt);
  EXPECT_EQ(AndroidHelper::getAssetBytes("fifo.txt"), std::nullopt);  // returns at once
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
