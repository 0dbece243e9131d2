#include "resources/ResourcePath.h"

#include <gtest/gtest.h>

#include "engine/Util.h"
#include "resources/KResourceModule.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::Areas;
using test::PackageKind;

class ResourcePathTest : public ::testing::TestWithParam<PackageKind> {};

TEST_P(ResourcePathTest, AnswersForBothAreas) {
  Bytes gz = Util::Zip(std::string_view("unzipped"));
  Areas areas(GetParam(), {{"pre/version.txt", "app"}, {"pre/list.gz", std::string(gz.begin(), gz.end())}});
  areas.Doc("pre/version.txt", "doc");
  areas.Doc("pre/list.gz", std::string(gz.begin(), gz.end()));

  ResourcePath both("pre/version.txt");
  EXPECT_EQ(both.UnsafePathInApp(), KResourceModule::ProductPathWithProtocol + "pre/version.txt");
  EXPECT_EQ(both.PathInApp(), "pre/version.txt");
  EXPECT_EQ(both.PathInDocument(), KResourceModule::DocumentPath() + "pre/version.txt");
  EXPECT_EQ(both.CurrentPath(), both.PathInDocument());
  EXPECT_EQ(both.DocumentContent(), "doc");
  EXPECT_EQ(both.InAppContent(), "app");
  EXPECT_EQ(both.DocumentMD5(), Util::md5("doc"));
  KResourceModule::UseDocFiles = false;
  EXPECT_EQ(both.CurrentPath(), "pre/version.txt");

  ResourcePath list("pre/list.gz");
  EXPECT_EQ(list.DocumentUnzipContent(), "unzipped");
  EXPECT_EQ(list.InAppUnzipContent(), "unzipped");

  ResourcePath none("pre/none.txt");
  EXPECT_EQ(none.PathInApp(), std::nullopt);
  EXPECT_EQ(none.PathInDocument(), std::nullopt);
  EXPECT_EQ(none.CurrentPath(), std::nullopt);
  EXPECT_EQ(none.DocumentContent(), std::nullopt);
  EXPECT_EQ(none.InAppContent(), std::nullopt);
  EXPECT_EQ(none.DocumentMD5(), std::nullopt);
  EXPECT_EQ(ResourcePath::GetFileContent(std::nullopt), std::nullopt);
}

TEST_P(ResourcePathTest, PathsLeavingTheAreaReadNothing) {
  Areas areas(GetParam(), {});
  test::WriteText(areas.root() / "secret.txt", "secret");
  ResourcePath escape("../secret.txt");
  EXPECT_EQ(escape.PathInDocument(), std::nullopt);
  EXPECT_EQ(escape.DocumentContent(), std::nullopt);
  EXPECT_EQ(escape.InAppContent(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Packages, ResourcePathTest, ::testing::Values(PackageKind::Directory, PackageKind::Zip),
                         test::PackageKindName);

}  // namespace
}  // namespace shell
