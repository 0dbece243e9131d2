// Lua modules from script bundles, script archives and the protocol schema.
#include <gtest/gtest.h>

#include "engine/Util.h"
#include "resources/ResMgr.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/Bytes.h"

namespace shell {
namespace {

using test::ToText;

class BundleScriptTest : public ::testing::TestWithParam<test::PackageKind> {
 protected:
  static std::map<std::string, std::string> Content(test::BundleSet& set) {
    set.Rules(R"([{"Dir": "LDt", "Strategy": "SingleFile", "MD5": true, "Depth": 1}])");
    set.ScriptGroup("main", {{"Init.lua", "return 'init'"}, {"Net/Network.lua", "return 'net'"}});
    set.ScriptGroup("ui", {{"UI/Window.lua", "return 'window'"}});
    auto files = set.Files();
    files["version.txt"] = "1.0.0";
    files["stage"] = "Develop";
    return files;
  }
  void TearDown() override {
    ResMgr::DisposeAll();
    ResMgr::SetPbFile(std::nullopt);
  }
  test::BundleSet set_{3};
  test::Areas areas_{GetParam(), Content(set_)};
};

TEST_P(BundleScriptTest, ModulesAreFoundThroughTheFileMapUnderTheirMd5Names) {
  EXPECT_EQ(ToText(ResMgr::GetLuaFile("Net/Network")), "return 'net'");  // looked up as net/network.lua
  EXPECT_EQ(ToText(ResMgr::GetLuaFile("init")), "return 'init'");
  EXPECT_EQ(ToText(ResMgr::GetLuaFile("UI/Window")), "return 'window'");
  // One bundle per group, opened once and kept.
  auto& scripts = ResMgr::GetLuaLoadedBundles();
  ASSERT_EQ(scripts.size(), 2u);
  std::string main = "ldt/" + ResMgr::transBundleName("ldt/main");
  AssetBundle* bundle = scripts.at(main).Get();
  ResMgr::GetLuaFile("Init");
  EXPECT_EQ(scripts.at(main).Get(), bundle);

  test::LogCapture log;
  EXPECT_TRUE(ResMgr::GetLuaFile("Missing/Module").empty());
  EXPECT_TRUE(test::LoggedError(log, "Lua not found: missing/module.lua"));
  log.Clear();
  EXPECT_TRUE(ResMgr::GetLuaFile("lumora.bridge").empty());  // the bridge's helper: silent
  EXPECT_TRUE(log.Entries().empty());
}

TEST_P(BundleScriptTest, MissingScriptBundleRaisesAndDisposeAllForgetsBundles) {
  EXPECT_FALSE(ResMgr::GetLuaFile("Init").empty());
  ResMgr::DisposeAll();
  EXPECT_TRUE(ResMgr::GetLuaLoadedBundles().empty());
  // Replace the configuration: the map names a group whose bundle does not exist.
  test::BundleSet other(3);
  other.Rules(R"([{"Dir": "LDt", "Strategy": "SingleFile"}])");
  other.ScriptGroup("gone", {{"Init.lua", "x"}});
  areas_.Doc("Bundles/Android/confs", other.Files(false).at("Bundles/Android/confs"));
  EXPECT_THROW(ResMgr::GetLuaFile("Init"), std::runtime_error);
}

TEST_P(BundleScriptTest, ZipArchivesDeliverTheSchemaUnderBackslashNames) {
  auto zip = areas_.root() / "net.zip";
  test::MakeZip(zip, {{"gen\\net\\protocol.pb", "schema-bytes"}, {"gen/other.lua", "x"}});
  ResMgr::loadLuaZip("Lua/", zip.string());
  ASSERT_TRUE(ResMgr::GetPbFile());
  EXPECT_EQ(ToText(*ResMgr::GetPbFile()), "schema-bytes");
  EXPECT_THROW(ResMgr::loadLuaZip("Lua/", (areas_.root() / "none.zip").string()), std::runtime_error);
  test::WriteText(areas_.root() / "junk.zip", "not a zip");
  EXPECT_THROW(ResMgr::loadLuaZip("Lua/", (areas_.root() / "junk.zip").string()), std::runtime_error);

  // A wrapped archive delivered as Base64, stored in the document area and preloaded.
  auto newer = areas_.root() / "newer.zip";
  test::MakeZip(newer, {{"gen/net/protocol.pb", "newer-schema"}});
  Bytes wrapped = Util::Escape(KResourceModule::ReadAllBytes(newer.string()));
  ResMgr::Instance().UpdateNet(Util::ToBase64String(wrapped));
  EXPECT_EQ(test::ReadText(areas_.doc() / "Lua/clientNet.zip"), ToText(wrapped));
  ResMgr::doPreloadLua("Lua/", "clientNet.zip");
  EXPECT_EQ(ToText(*ResMgr::GetPbFile()), "newer-schema");
  ResMgr::DisposeAll();
  EXPECT_EQ(ToText(*ResMgr::GetPbFile()), "newer-schema");  // survives the reset
}

// A crafted "Lua/clientNet.zip" from the server: entries lie about their lengths. Entries
// other than the schema are never allocated; a schema entry that cannot be read as declared
// is skipped with a warning and the archive's other entries still count.
TEST_P(BundleScriptTest, ArchivesWithLyingLengthsAreReadWithinBounds) {
  struct Case {
    const char* what;
    uint32_t otherLength, schemaLength;  // 0: as written
    const char* schema;                  // nullptr: none delivered
    const char* warning;
  } cases[] = {
      {"sound archive", 0, 0, "schema", nullptr},
      {"other entry claims 4 GiB", 0xFFFFFFF0u, 0, "schema", nullptr},
      {"schema claims 4 GiB", 0, 0xFFFFFFF0u, nullptr, "entry of 4294967280 bytes, more than"},
      {"schema claims more than the archive can hold", 0, 16u << 20, nullptr, "entry of 16777216 bytes, more than"},
      {"schema claims 200 KB from a few bytes", 0, 200000, nullptr, "entry claims 200000 bytes from"},
      {"schema longer than it claims", 0, 100, nullptr, "gen/net/protocol.pb of"},
      {"schema shorter than it claims", 0, 5000, nullptr, "gen/net/protocol.pb of"},
  };
  const std::string schema(1000, 's');
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResMgr::SetPbFile(std::nullopt);
    areas_.Doc("Lua/clientNet.zip", "");
    auto zip = areas_.doc() / "Lua/clientNet.zip";
    test::MakeZip(zip, {{"gen/net/protocol.pb", schema}, {"gen/big.bin", std::string(50000, 'b')}});
    if (c.otherLength) test::SetDeclaredZipLength(zip, "gen/big.bin", c.otherLength);
    if (c.schemaLength) test::SetDeclaredZipLength(zip, "gen/net/protocol.pb", c.schemaLength);
    test::LogCapture log;
    EXPECT_NO_THROW(ResMgr::doPreloadLua("Lua/", "clientNet.zip"));
    EXPECT_EQ(ResMgr::GetPbFile().has_value(), c.schema != nullptr);
    if (c.schema && ResMgr::GetPbFile()) {
      EXPECT_EQ(ToText(*ResMgr::GetPbFile()), schema);
    }
    if (c.warning) {
      EXPECT_TRUE(test::Logged(log, "loadLuaZip: entry gen/net/protocol.pb of " + zip.string() + " skipped"));
      EXPECT_TRUE(test::Logged(log, c.warning));
    } else {
      EXPECT_TRUE(log.Entries().empty());
    }
  }
}

TEST_P(BundleScriptTest, InAppArchivesAndLooseFiles) {
  test::MakeZip(areas_.root() / "app.zip", {{"gen/net/protocol.pb", "packaged"}});
  auto files = Content(set_);
  files["Lua/clientNet.zip"] = test::ReadText(areas_.root() / "app.zip");
  files["Lua/Boot.lua"] = "return 'boot'";
  test::Areas area(GetParam(), files);
  ResMgr::doPreloadLua("Lua/", "clientNet.zip");
  ASSERT_TRUE(ResMgr::GetPbFile());
  EXPECT_EQ(ToText(*ResMgr::GetPbFile()), "packaged");
  EXPECT_EQ(ToText(*ResMgr::LoadLuaText("Boot")), "return 'boot'");
  EXPECT_EQ(ResMgr::LoadLuaText("None"), std::nullopt);
  ResMgr::copyLuaFile("Lua/Boot.lua");
  EXPECT_EQ(test::ReadText(area.doc() / "Lua/Boot.lua"), "return 'boot'");
}

INSTANTIATE_TEST_SUITE_P(Areas, BundleScriptTest,
                         ::testing::Values(test::PackageKind::Directory, test::PackageKind::Zip),
                         test::PackageKindName);

}  // namespace
}  // namespace shell
