// The asset helper over the Java bridge: the same answers as the native reader, from Java.
#include "platform/host/AndroidHelper.h"

#include <gtest/gtest.h>

#include "platform/scene/Application.h"
#include "tests/support/JvmTest.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

class AndroidHelperJvm : public ::testing::Test {
 protected:
  void SetUp() override {
    test::StartTestJvm();
    test::TakeJavaCalls();
  }
  void Serve(const std::filesystem::path& area) {
    Application::SetPaths(area, dir_.path());
    AndroidHelper::Reset();
  }
  void TearDown() override {
    Application::SetPaths({}, {});
    AndroidHelper::Reset();
  }
  test::TempDir dir_;
};

TEST_F(AndroidHelperJvm, PackageAndDirectoryAreasAnsweredByTheJavaHelper) {
  test::MakeZip(dir_.path() / "game.apk", {{"assets/stage", "Product"}, {"assets/empty.txt", ""}, {"stage", "outside assets"}});
  test::WriteText(dir_.path() / "app/stage", "Develop");
  test::WriteText(dir_.path() / "app/sub/x.bin", "x");
  test::WriteText(dir_.path() / "secret.txt", "secret");
  struct Case {
    std::filesystem::path area;
    const char* stage;
  };
  for (const Case& c : {Case{dir_.path() / "game.apk", "Product"}, Case{dir_.path() / "app", "Develop"}}) {
    SCOPED_TRACE(c.area);
    Serve(c.area);
    EXPECT_EQ(AndroidHelper::getAssetString("stage"), c.stage);
    EXPECT_FALSE(AndroidHelper::isAssetExists("missing"));
    EXPECT_EQ(AndroidHelper::getAssetBytes("missing"), std::nullopt);
    EXPECT_EQ(AndroidHelper::getAssetBytes("../secret.txt"), std::nullopt);
    EXPECT_FALSE(AndroidHelper::isAssetExists("sub"));
  }
  EXPECT_TRUE(AndroidHelper::isAssetExists("sub/x.bin"));
  Serve(dir_.path() / "game.apk");
  EXPECT_EQ(AndroidHelper::getAssetBytes("empty.txt"), std::vector<uint8_t>{});
  // The answers came from the Java side.
  auto calls = test::TakeJavaCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), test::JavaCall{"getAssetBytes", {"s:stage"}}), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), test::JavaCall{"isAssetExists", {"s:sub/x.bin"}}), calls.end());
}

TEST_F(AndroidHelperJvm, FollowsAChangeOfAreaAndRaisesWithoutAUsableOne) {
  test::MakeZip(dir_.path() / "v1.apk", {{"assets/version.txt", "1.0.1"}});
  test::MakeZip(dir_.path() / "v2.apk", {{"assets/version.txt", "1.0.2"}});
  Application::SetPaths(dir_.path() / "v1.apk", dir_.path());
  EXPECT_EQ(AndroidHelper::getAssetString("version.txt"), "1.0.1");
  Application::SetPaths(dir_.path() / "v2.apk", dir_.path());
  EXPECT_EQ(AndroidHelper::getAssetString("version.txt"), "1.0.2");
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
