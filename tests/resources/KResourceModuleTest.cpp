#include "resources/KResourceModule.h"

#include <gtest/gtest.h>

#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::Areas;
using test::LogCapture;
using test::PackageKind;

class KResourceModuleTest : public ::testing::TestWithParam<PackageKind> {};

TEST_P(KResourceModuleTest, PathsHaveTheAndroidForms) {
  Areas areas(GetParam(), {{"version.txt", "1.0.1"}});
  const std::string data = areas.app().generic_string();
  EXPECT_EQ(KResourceModule::ApplicationPath, "jar:file://" + data + "!/assets");
  EXPECT_EQ(KResourceModule::ProductPathWithProtocol, "jar:file://" + data + "!/assets/");
  EXPECT_EQ(KResourceModule::ProductPath, data + "!/assets/");
  EXPECT_EQ(KResourceModule::BundlesPathRelative, "Bundles/Android/");
  EXPECT_EQ(KResourceModule::DocumentPath(), areas.doc().generic_string() + "/");
  EXPECT_EQ(KResourceModule::DocumentPathWithProtocol, "file://" + areas.doc().generic_string() + "/");
  EXPECT_EQ(KResourceModule::GetAppDataPath(), areas.doc().generic_string());
}

// Resolution order in both areas, for a directory and for a zip package.
TEST_P(KResourceModuleTest, ResolvesDocumentCopyFirstWhenAsked) {
  Areas areas(GetParam(), {{"both.txt", "app"}, {"app.txt", "app"}, {"sub/deep.txt", "app"}});
  areas.Doc("both.txt", "doc");
  areas.Doc("doc.txt", "doc");
  const std::string doc = KResourceModule::DocumentPath();
  const std::string jar = KResourceModule::ProductPathWithProtocol;

  struct Case {
    const char* rel;
    bool useDocFiles;
    bool containDocFiles;
    GetResourceFullPathType type;
    std::string path;
  } cases[] = {
      {"both.txt", true, false, GetResourceFullPathType::InDocument, doc + "both.txt"},
      {"both.txt", false, true, GetResourceFullPathType::InDocument, doc + "both.txt"},
      {"both.txt", false, false, GetResourceFullPathType::InApp, jar + "both.txt"},
      {"doc.txt", false, false, GetResourceFullPathType::Invalid, ""},
      {"doc.txt", true, false, GetResourceFullPathType::InDocument, doc + "doc.txt"},
      {"app.txt", true, true, GetResourceFullPathType::InApp, jar + "app.txt"},
      {"sub/deep.txt", true, true, GetResourceFullPathType::InApp, jar + "sub/deep.txt"},
      {"none.txt", true, true, GetResourceFullPathType::Invalid, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rel) + " useDocFiles=" + std::to_string(c.useDocFiles) +
                 " containDocFiles=" + std::to_string(c.containDocFiles));
    KResourceModule::UseDocFiles = c.useDocFiles;
    std::optional<std::string> fullPath;
    // withFileProtocol false: the in-app hit is still the "jar:" URL on Android.
    EXPECT_EQ(KResourceModule::GetResourceFullPath(c.rel, false, fullPath, c.containDocFiles), c.type);
    EXPECT_EQ(fullPath.value_or(""), c.path);
  }
}

TEST_P(KResourceModuleTest, OneArgumentFormIgnoresDocumentsWhenUseDocFilesIsOff) {
  Areas areas(GetParam(), {{"both.txt", "app"}});
  areas.Doc("both.txt", "doc");
  areas.Doc("doc.txt", "doc");
  KResourceModule::UseDocFiles = false;
  EXPECT_EQ(KResourceModule::GetResourceFullPath("both.txt"), KResourceModule::ProductPathWithProtocol + "both.txt");
  EXPECT_EQ(KResourceModule::GetResourceFullPath("doc.txt"), "");
}

TEST_P(KResourceModuleTest, DocumentUrlFollowsTheProtocolChoice) {
  Areas areas(GetParam(), {});
  areas.Doc("a.txt", "doc");
  std::optional<std::string> fullPath;
  EXPECT_EQ(KResourceModule::GetResourceFullPath("a.txt", true, fullPath, true), GetResourceFullPathType::InDocument);
  EXPECT_EQ(*fullPath, KResourceModule::DocumentPathWithProtocol + "a.txt");
}

TEST_P(KResourceModuleTest, ReadsInAppBytesThroughTheAssetHelper) {
  Areas areas(GetParam(), {{"config.json", "{}"}, {"Lua/a.zip", std::string("\0\1\2", 3)}});
  EXPECT_TRUE(KResourceModule::IsStreamingAssetsExists("Lua/a.zip"));
  EXPECT_FALSE(KResourceModule::IsStreamingAssetsExists("Lua"));
  EXPECT_EQ(KResourceModule::LoadSyncFromStreamingAssets("Lua/a.zip"), (Bytes{0, 1, 2}));
  try {
    KResourceModule::LoadSyncFromStreamingAssets("missing.txt");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not exist StreamingAssets path: missing.txt");
  }
}

TEST_P(KResourceModuleTest, EmptyAndMissingPathsAreLogged) {
  Areas areas(GetParam(), {});
  LogCapture log;
  std::optional<std::string> fullPath = "stale";
  EXPECT_EQ(KResourceModule::GetResourceFullPath("", false, fullPath, true), GetResourceFullPathType::Invalid);
  EXPECT_FALSE(fullPath);
  EXPECT_TRUE(test::LoggedError(log, "尝试获取一个空的资源路径！"));
  EXPECT_TRUE(test::Logged(log, "[Not Found] StreamingAssetsPath Url Resource: "));
}

// Paths from outside never reach outside their area.
TEST_P(KResourceModuleTest, RefusesPathsLeavingTheArea) {
  Areas areas(GetParam(), {{"inside.txt", "x"}});
  test::WriteText(areas.root() / "secret.txt", "secret");
  test::WriteText(areas.doc().parent_path() / "outside.txt", "secret");
  for (const char* rel : {"../secret.txt", "../doc/../secret.txt", "a/../../secret.txt", "..\\secret.txt",
                          "/etc/hostname", "\\etc\\hostname", "C:secret.txt", "c:/secret.txt"}) {
    SCOPED_TRACE(rel);
    LogCapture log;
    std::optional<std::string> fullPath;
    EXPECT_EQ(KResourceModule::GetResourceFullPath(rel, false, fullPath, true), GetResourceFullPathType::Invalid);
    EXPECT_FALSE(KResourceModule::IsStreamingAssetsExists(rel));
    EXPECT_THROW(KResourceModule::LoadSyncFromStreamingAssets(rel), std::runtime_error);
    std::string url;
    EXPECT_FALSE(KResourceModule::TryGetDocumentResourceUrl(rel, false, url));
    EXPECT_TRUE(test::LoggedError(log, "refused a path outside its area"));
  }
  // Names that merely contain dots stay inside.
  for (const char* rel : {"a..b.txt", "..hidden", "dir.../x"}) EXPECT_TRUE(KResourceModule::IsAreaRelative(rel)) << rel;
}

TEST_P(KResourceModuleTest, ReadAllBytesLogsAndRaisesForAMissingFile) {
  Areas areas(GetParam(), {});
  LogCapture log;
  const std::string missing = (areas.doc() / "nope.bin").string();
  EXPECT_THROW(KResourceModule::ReadAllBytes(missing), std::runtime_error);
  EXPECT_TRUE(test::LoggedError(log, "ReadAllBytes file not found: " + missing));
}

INSTANTIATE_TEST_SUITE_P(Packages, KResourceModuleTest, ::testing::Values(PackageKind::Directory, PackageKind::Zip),
                         test::PackageKindName);

TEST(KResourceModuleInstance, LaterCallsKeepTheFirstArgument) {
  test::TempDir dir;
  Application::SetPaths(dir.path(), dir.path());
  KResourceModule::Reset();
  KResourceModule& first = KResourceModule::Instance(true);
  EXPECT_EQ(&KResourceModule::Instance(false), &first);
  EXPECT_TRUE(KResourceModule::GetIsSimulateHotUpdate());
  KResourceModule::Reset();
  KResourceModule::Instance(false);
  EXPECT_FALSE(KResourceModule::GetIsSimulateHotUpdate());
  KResourceModule::Reset();
  Application::SetPaths({}, {});
}

}  // namespace
}  // namespace shell
