// Gate configuration, versions and the update check's fields as scripts see them.
#include <gmock/gmock.h>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/ResourceAreas.h"

namespace shell::test {
namespace {

class LauncherLua : public LuaBridgeTest {
 protected:
  void TearDown() override {
    GateConfig::Reset();
    GameVersion::Country.clear();
    LuaBridgeTest::TearDown();
  }
};

TEST_F(LauncherLua, VersionsParseAndCompare) {
  EXPECT_EQ(Run("local v = Version('1.0.1009008000\\n') return v.String, v.Main, v.Sub, v.Fix"),
            "1.0.1009008000,1,0,1009008000");
  EXPECT_EQ(Run("local a, b = Version('1.0.5'), Version('1.0.10') "
                "return a:op_LessThan(b), Version.op_GreaterThan(a, b), Version('1.2'):op_Equality(Version('1.2.0'))"),
            "true,false,true");
  EXPECT_EQ(Run("return Version().isZero and Version():isZero(), Version('abc'):isZero(), Version.NullVersion.String"),
            "true,true,0.0.0");
  EXPECT_EQ(Run("return Version.VersionFileName, Version.TransferedVersionFileName"), "version.txt,transfered_version.txt");
}

TEST_F(LauncherLua, GateRotationAndGameVersionFields) {
  Areas areas(PackageKind::Zip,
              {{"stage", "Product"},
               {"config.json", R"({"Product": {"Gate": "https://127.0.0.1:7000",
                  "BackupGates": ["127.0.0.2:443:a", "127.0.0.3:8080:b"]}})"}});
  GateConfig::Reset();
  EXPECT_EQ(Run("return GateConfig.GetStage(), GateConfig.IsProduction(), GateConfig.GateUrl()"),
            "Product,true,https://127.0.0.1:7000");
  EXPECT_EQ(Run("GameVersion.Country = 'CN' local urls = {} "
                "for i = 1, 3 do GateConfig.UseNextHost() urls[#urls + 1] = GateConfig.GateUrl() end "
                "return table.concat(urls, ' '), GateConfig.backupGateIdx"),
            "https://127.0.0.2:443 http://127.0.0.3:8080 https://127.0.0.1:7000,3");
  EXPECT_EQ(GameVersion::Country, "CN");
  EXPECT_EQ(Run("GateConfig.CleanCountryInfo() return '[' .. GameVersion.Country .. ']', #GateConfig.Hosts()"), "[],2");
  EXPECT_EQ(Run("return GateConfig.Config().Gate, GateConfig.LoadFromJson().Product.BackupGates[2]"),
            "https://127.0.0.1:7000,127.0.0.3:8080:b");
  EXPECT_EQ(Run("return GameVersion.UpdateType == UpdateType.NoUpdate, UpdateType.HotUpdate, "
                "GameVersion.BackgroundPreVersion:isZero(), GameVersion.RemoteVersion"),
            "true,3,true,nil");
  EXPECT_EQ(Run("GameVersion.LocalVersion = Version('1.2.3') return GameVersion.LocalVersion.Fix"), "3");
  EXPECT_EQ(GameVersion::LocalVersion->String, "1.2.3");
  GameVersion::LocalVersion.reset();
}

TEST_F(LauncherLua, MissingConfigRaises) {
  Areas areas(PackageKind::Directory, {});
  GateConfig::Reset();
  EXPECT_THAT(Fail("GateConfig.LoadFromJson()"), ::testing::HasSubstr("Not exist StreamingAssets path: config.json"));
}

// A config.json nested deeper than the parser accepts raises a clear error; one at the limit
// arrives whole.
TEST_F(LauncherLua, DeepConfigRaisesOrArrivesWhole) {
  auto nested = [](size_t levels) {
    return "{\"Product\":" + std::string(levels - 1, '[') + "7" + std::string(levels - 1, ']') + "}";
  };
  for (size_t levels : {200u, 1000u, 100000u}) {
    SCOPED_TRACE(levels);
    Areas areas(PackageKind::Directory, {{"stage", "Product"}, {"config.json", nested(levels)}});
    GateConfig::Reset();
    EXPECT_THAT(Fail("GateConfig.LoadFromJson()"), ::testing::HasSubstr("config.json: "));
    EXPECT_THAT(Fail("GateConfig.Config()"), ::testing::HasSubstr("nesting deeper than 100 levels"));
  }
  Areas areas(PackageKind::Directory, {{"stage", "Product"}, {"config.json", nested(100)}});
  GateConfig::Reset();
  EXPECT_EQ(Run("local t, n = GateConfig.Config(), 0 while type(t) == 'table' do t, n = t[1], n + 1 end return t, n"),
            "7,99");
}

}  // namespace
}  // namespace shell::test
