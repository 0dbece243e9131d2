#include "config/Version.h"

#include <gtest/gtest.h>

#include "config/GameVersion.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

TEST(Version, ParsesLeniently) {
  struct Case {
    const char* text;
    const char* string;
    int32_t main, sub, fix;
  } cases[] = {
      {"1.0.1009008000", "1.0.1009008000", 1, 0, 1009008000},
      {"1.0.1009008000\n", "1.0.1009008000", 1, 0, 1009008000},
      {" 2.3 ", "2.3", 2, 3, 0},
      {"1.x.5", "1.x.5", 1, 0, 0},
      {"1.2.3.4", "1.2.3.4", 1, 2, 3},
      {"1..7", "1..7", 1, 0, 7},
      {"1.2.2147483648", "1.2.2147483648", 1, 2, 0},
      {"1.2.2147483647", "1.2.2147483647", 1, 2, 2147483647},
      {"-1.+2.3", "-1.+2.3", -1, 2, 3},
      {"abc", "abc", 0, 0, 0},
      {"", "0.0.0", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Version v(c.text);
    EXPECT_EQ(v.String, c.string);
    EXPECT_EQ(v.Main, c.main);
    EXPECT_EQ(v.Sub, c.sub);
    EXPECT_EQ(v.Fix, c.fix);
  }
  EXPECT_TRUE(Version("").isZero());
  EXPECT_TRUE(Version("abc").isZero());
  EXPECT_FALSE(Version("0.0.1").isZero());
  EXPECT_TRUE(Version::NullVersion()->isZero());
  EXPECT_EQ(Version::NullVersion()->String, "0.0.0");
}

TEST(Version, ComparesComponentsOnly) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // -1 less, 0 equal, 1 greater
  } cases[] = {
      {"1.0.5", "1.0.10", -1}, {"1.2", "1.2.0", 0},  {"1.00.7", "1.0.7", 0},  {"2.0.0", "1.99.99", 1},
      {"1.0.1009008000", "1.0.1009007999", 1},      {"0.0.0", "-1.0.0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Version a(c.a), b(c.b);
    EXPECT_EQ(Version::op_LessThan(a, b), c.order < 0);
    EXPECT_EQ(Version::op_GreaterThan(a, b), c.order > 0);
    EXPECT_EQ(Version::op_Equality(a, b), c.order == 0);
    EXPECT_EQ(Version::op_Inequality(a, b), c.order != 0);
    EXPECT_EQ(Version::op_LessThanOrEqual(a, b), c.order <= 0);
    EXPECT_EQ(Version::op_GreaterThanOrEqual(a, b), c.order >= 0);
  }
}

TEST(VersionFiles, LocalPrefersTheDocumentCopy) {
  test::Areas areas(test::PackageKind::Zip, {{"version.txt", "1.0.1009000000\n"}});
  EXPECT_EQ(Version::GetLocalVersion()->Fix, 1009000000);
  areas.Doc("version.txt", "1.0.1009008000\n");
  auto local = Version::GetLocalVersion();
  EXPECT_EQ(local->String, "1.0.1009008000");
  EXPECT_EQ(local->Fix, 1009008000);
  EXPECT_EQ(Version::GetInAppVersion()->Fix, 1009000000);
  KResourceModule::UseDocFiles = false;
  EXPECT_EQ(Version::GetLocalVersion()->Fix, 1009000000);
}

// What the gate may name and a version file may hold: three decimal int32 components.
TEST(VersionText, WellFormedIsThreeDecimalComponents) {
  for (const char* good : {"1.0.1009008000", "0.0.0", "2147483647.0.01"}) EXPECT_TRUE(Version::IsWellFormed(good)) << good;
  for (const char* bad : {"", "1.1", "1.0.1009008001x", "1.0.-1", "1.0.+1", "1.0.1.2", "1..2", "1.0.2147483648", " 1.0.1",
                          "1.0.1\n", "1.0.", ".1.0", "a.b.c"})
    EXPECT_FALSE(Version::IsWellFormed(bad)) << bad;
}

TEST(VersionFiles, DamagedDocumentCopyCountsAsMissing) {
  test::Areas areas(test::PackageKind::Directory, {{"version.txt", "1.0.1009000000\n"}});
  areas.Doc("version.txt", "1.1");
  EXPECT_EQ(Version::GetLocalVersion()->String, "1.0.1009000000");
}

TEST(VersionFiles, MissingFilesGiveTheZeroNumber) {
  test::Areas areas(test::PackageKind::Directory, {});
  EXPECT_TRUE(Version::GetLocalVersion()->isZero());
  EXPECT_TRUE(Version::GetInAppVersion()->isZero());
}

TEST(GameVersionFields, StartValues) {
  EXPECT_EQ(GameVersion::UpdateType, UpdateType::NoUpdate);
  EXPECT_TRUE(GameVersion::IsFirstCheck);
  EXPECT_EQ(GameVersion::BackgroundPreVersion, Version::NullVersion());
  EXPECT_EQ(GameVersion::RemoteVersion, nullptr);
  EXPECT_EQ(static_cast<int>(UpdateType::HotUpdate), 3);
}

}  // namespace
}  // namespace shell
