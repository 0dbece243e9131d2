#include "resources/ResMgr.h"

#include <gtest/gtest.h>

#include "engine/Util.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::Areas;
using test::LogCapture;
using test::PackageKind;

TEST(ResMgrIsBiggerThan, ComparesThreeNumericFields) {
  struct Case {
    const char* self;
    const char* other;
    bool bigger;
  } cases[] = {
      {"1.2.10", "1.2.9", true},   {"1.2.9", "1.2.9", false},     {"1.2.9.7", "1.2.9.1", false},
      {"2.0.0", "1.9.9", true},    {"1.0.0", "1.0.1", false},     {"1..5", "1.0.4", true},
      {" 1.0.5 ", "1.0.4\n", true}, {"1.0.1009008000", "1.0.1009007999", true},
  };
  for (const auto& c : cases) EXPECT_EQ(ResMgr::IsBiggerThan(c.self, c.other), c.bigger) << c.self << " vs " << c.other;
}

TEST(ResMgrIsBiggerThan, RejectsMalformedVersions) {
  EXPECT_THROW(ResMgr::IsBiggerThan("1.2", "1.2.3"), std::out_of_range);
  EXPECT_THROW(ResMgr::IsBiggerThan("1.x.3", "1.2.3"), std::invalid_argument);
}

class ResMgrFiles : public ::testing::TestWithParam<PackageKind> {};

TEST_P(ResMgrFiles, LoadFileBytesFollowsTheResolution) {
  Areas areas(GetParam(), {{"version.txt", "1.0.1"}, {"stage", "Develop"}});
  areas.Doc("version.txt", "1.0.2");
  KResourceModule::UseDocFiles = false;
  EXPECT_EQ(ResMgr::GetLocalVersion(), "1.0.2");  // version and stage always see documents
  EXPECT_EQ(ResMgr::GetPackageVersion(), "1.0.1");
  EXPECT_EQ(ResMgr::GetLocalStage(), "Develop");
  auto inApp = ResMgr::LoadFileBytes("version.txt", false);
  ASSERT_TRUE(inApp);
  EXPECT_EQ(std::string(inApp->begin(), inApp->end()), "1.0.1");
}

TEST_P(ResMgrFiles, MissingFilesGiveNullButInAppReadsRaise) {
  Areas areas(GetParam(), {});
  EXPECT_FALSE(ResMgr::LoadFileBytes("nowhere.txt", true));
  EXPECT_THROW(ResMgr::LoadInAppFileBytes("nowhere.txt"), std::runtime_error);
  EXPECT_THROW(ResMgr::LoadAndUnzipFile("nowhere.txt"), std::runtime_error);
}

TEST_P(ResMgrFiles, UnzipsGzipFilesOfEitherArea) {
  Bytes packed = Util::Zip(std::string_view("list-content"));
  Areas areas(GetParam(), {{"Bundles/Android/version_list", std::string(packed.begin(), packed.end())}});
  EXPECT_EQ(ResMgr::LoadAndUnzipInAppFile("Bundles/Android/version_list"), "list-content");
  EXPECT_EQ(ResMgr::LoadAndUnzipFile("Bundles/Android/version_list"), "list-content");
}

TEST_P(ResMgrFiles, CopiesAndWritesDocumentFiles) {
  Areas areas(GetParam(), {{"Bundles/Android/a.ab", "bundle"}});
  ResMgr::CopyFile("Bundles/Android/a.ab");
  EXPECT_EQ(test::ReadText(areas.doc() / "Bundles/Android/a.ab"), "bundle");
  const std::string content = "new";
  ResMgr::WriteDocFile("x/y/z.txt", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), 3));
  EXPECT_EQ(test::ReadText(areas.doc() / "x/y/z.txt"), "new");
  EXPECT_EQ(ResMgr::GetSteamingAssetPath("x/y/z.txt"), KResourceModule::DocumentPath() + "x/y/z.txt");
}

TEST_P(ResMgrFiles, WritesNothingOutsideTheDocumentArea) {
  Areas areas(GetParam(), {});
  LogCapture log;
  const std::string content = "evil";
  ResMgr::WriteDocFile("../evil.txt", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), 4));
  ResMgr::CopyFile("../../evil.txt");
  EXPECT_FALSE(std::filesystem::exists(areas.root() / "evil.txt"));
  EXPECT_TRUE(test::LoggedError(log, "WriteDocFile: refused a path outside its area: ../evil.txt"));
  EXPECT_TRUE(test::LoggedError(log, "CopyFile: refused a path outside its area"));
}

TEST_P(ResMgrFiles, SetFileSearchStrategyLogsTheComparison) {
  struct Case {
    const char* docVersion;  // nullptr: no document copy
    const char* docStage;
    const char* line;
  } cases[] = {
      {nullptr, nullptr, "只有内部文件, UseDocFiles: false"},
      {"1.0.5", "Product", "外部版本大, UseDocFiles: true"},
      {"1.0.5", "Develop", "外部版本小, UseDocFiles: false"},  // stages differ
      {"1.0.3", "Product", "外部版本小, UseDocFiles: false"},  // equal version
      {"1.0.2", nullptr, "外部版本小, UseDocFiles: false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Areas areas(GetParam(), {{"version.txt", "1.0.3"}, {"stage", "Product"}});
    if (c.docVersion) areas.Doc("version.txt", c.docVersion);
    if (c.docStage) areas.Doc("stage", c.docStage);
    KResourceModule::UseDocFiles = false;
    LogCapture log;
    ResMgr::SetFileSearchStrategy();
    EXPECT_TRUE(test::Logged(log, c.line));
    EXPECT_FALSE(KResourceModule::UseDocFiles);  // unchanged
  }
}

INSTANTIATE_TEST_SUITE_P(Packages, ResMgrFiles, ::testing::Values(PackageKind::Directory, PackageKind::Zip),
                         test::PackageKindName);

}  // namespace
}  // namespace shell
