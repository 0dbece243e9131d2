// The bundle manager over real in-app areas (a directory and a zip package) holding bundle
// files laid out as the content packer writes them.
#include <gtest/gtest.h>

#include <functional>

#include "engine/Log.h"
#include "platform/assets/TextAsset.h"
#include "resources/ResMgr.h"
#include "tests/support/BundleFixture.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/Bytes.h"

namespace shell {
namespace {

using test::ToBytes;

AssetBundleBuilder Texts(std::initializer_list<std::pair<const char*, const char*>> texts) {
  AssetBundleBuilder b;
  for (auto [name, text] : texts) b.Add(name, AssetKind::Text, ToBytes(text));
  return b;
}

test::BundleSet SampleSet() {
  test::BundleSet set(11);
  set.Rules(R"([{"Dir": "UI", "Strategy": "SubDirOrFile"}, {"Dir": "Tex", "Strategy": "SingleFile"},
                {"Dir": "a", "Strategy": "OneBundle"}, {"Dir": "DynamicRes", "Strategy": "LastDir"}])");
  set.Bundle("ui/main", Texts({{"title", "main"}}), {"ui/common"});
  set.Bundle("ui/common", Texts({{"btn", "common"}}), {"tex/shared"});
  set.Bundle("ui/other", Texts({{"x", "other"}}), {"ui/common"});
  set.Bundle("tex/shared", Texts({{"shared", "shared"}}));
  set.Bundle("a", Texts({{"one", "single character"}}));
  set.Bundle("dynamicres/hero", Texts({{"hero", "dynamic"}}));
  return set;
}

int Count(const std::string& bundle) {
  const RefInfo* r = ResMgr::GetRefInfo(bundle);
  return r ? r->RefCount : -1;  // -1: no record
}

class ResMgrBundleTest : public ::testing::TestWithParam<test::PackageKind> {
 protected:
  void Open(std::map<std::string, std::string> files) {
    files["version.txt"] = "1.0.0";
    files["stage"] = "Develop";
    areas_.reset();  // the old areas clear the application paths when they go
    areas_ = std::make_unique<test::Areas>(GetParam(), files);
  }
  void SetUp() override { ResMgr::SetTimerSource([this] { return timer_; }); }
  void TearDown() override {
    ResMgr::DisposeAll();
    auto& m = ResMgr::Instance();
    m.bundleReleaseMap.clear();
    m.bundleSelfReleaseMap.clear();
    ResMgr::SetTimerSource(nullptr);
    ResMgr::SetManifestFailureHooks(nullptr, nullptr);
    areas_.reset();
  }
  ResMgr& mgr() { return ResMgr::Instance(); }

  test::BundleSet set_ = SampleSet();
  std::unique_ptr<test::Areas> areas_;
  float timer_ = 0;
};

TEST_P(ResMgrBundleTest, DependenciesAreRetainedOnceAndReleasedByTheWalk) {
  Open(set_.Files());
  ResMgr::PreloadManifest();
  ASSERT_NE(ResMgr::manifest(), nullptr);

  AssetBundle* main = mgr().LoadBundleSync("ui/main", false);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(Count("ui/main"), -1);  // not opened as a dependency: no record
  EXPECT_EQ(Count("ui/common"), 1);
  EXPECT_EQ(Count("tex/shared"), 1);
  EXPECT_EQ(mgr().LoadBundleSync("ui/main", false), main);  // same object, counts unchanged
  EXPECT_NE(mgr().LoadBundleSync("ui/other", false), nullptr);
  EXPECT_EQ(Count("ui/common"), 1);  // already open: not retained again
  EXPECT_EQ(ResMgr::GetLoadedBundlesDic().size(), 4u);

  ResMgr::RetainBundle("ui/main", nullptr);
  ResMgr::ReleaseBundle("ui/main");
  for (const char* closed : {"ui/main", "ui/common", "tex/shared"}) {
    EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded(closed)) << closed;
    EXPECT_EQ(Count(closed), -1) << closed;
  }
  EXPECT_TRUE(ResMgr::GetRelPathBundleLoaded("ui/other"));

  test::LogCapture log;
  Log::SetLogLevel(LogLevel::Debug);
  ResMgr::ReleaseBundle("ui/main");  // the record went with the count reaching zero
  Log::SetLogLevel(LogLevel::Info);
  EXPECT_TRUE(test::Logged(log, "ReleaseBundle failed: ui/main not exist!"));
}

TEST_P(ResMgrBundleTest, BundleOpenedDirectlyKeepsItsCountWhenLaterADependency) {
  Open(set_.Files());
  ResMgr::PreloadManifest();
  EXPECT_EQ(mgr().GetText("UI/common/btn.txt"), "common");
  EXPECT_EQ(Count("ui/common"), 1);  // the registered asset
  EXPECT_EQ(Count("tex/shared"), 1);  // opened as its dependency
  mgr().LoadBundleSync("ui/main", false);
  EXPECT_EQ(Count("ui/common"), 1);
  EXPECT_EQ(Count("tex/shared"), 1);
}

TEST_P(ResMgrBundleTest, SelfUnloadedBundleIsReopenedAndItsAssetsStay) {
  Open(set_.Files());
  ResMgr::PreloadManifest();
  AssetBundle* first = mgr().LoadBundleSync("tex/shared", false);
  Ref<TextAsset> text = first->LoadAsset<TextAsset>("shared");
  EXPECT_TRUE(ResMgr::UnloadBundleSelfReturn("tex/shared"));
  EXPECT_FALSE(ResMgr::UnloadBundleSelfReturn("tex/shared"));
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("tex/shared"));
  EXPECT_EQ(ResMgr::GetLoadedBundlesDic().count("tex/shared"), 1u);  // recorded, counts as absent
  EXPECT_TRUE(text);
  AssetBundle* again = mgr().LoadBundleSync("tex/shared", false);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(ResMgr::GetRelPathBundleLoaded("tex/shared"));
  mgr().UnloadBundleByName("Tex/shared.png");
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("tex/shared"));
  EXPECT_EQ(ResMgr::GetLoadedBundlesDic().count("tex/shared"), 0u);
}

// Every unload form on a bundle holding one registered asset: which of the file, the open
// entry, the asset, the registry entry and the reference record survive.
TEST_P(ResMgrBundleTest, UnloadVariantsCloseWhatTheyName) {
  Open(set_.Files());
  struct Row {
    const char* name;
    std::function<void()> unload;
    bool entryKept;  // the loadedBundles entry (closed either way) and everything registered
  };
  const Row rows[] = {
      {"UnloadBundleOnlyRes", [] { ResMgr::UnloadBundleOnlyRes("tex/shared"); }, true},
      {"UnloadBundleSelf", [] { ResMgr::UnloadBundleSelf("tex/shared"); }, true},
      {"UnloadBundleSelfReturn", [] { EXPECT_TRUE(ResMgr::UnloadBundleSelfReturn("tex/shared")); }, true},
      {"UnloadBundleOnlyResByName", [this] { mgr().UnloadBundleOnlyResByName("Tex/shared.png"); }, true},
      {"UnloadBundleSelfByName", [this] { mgr().UnloadBundleSelfByName("Tex/shared.png"); }, true},
      {"UnloadBundleSelfByNameReturn", [this] { EXPECT_TRUE(mgr().UnloadBundleSelfByNameReturn("Tex/shared.png")); },
       true},
      {"UnloadBundle", [] { ResMgr::UnloadBundle("tex/shared"); }, false},
      {"UnloadBundleByName", [this] { mgr().UnloadBundleByName("Tex/shared.png"); }, false},
  };
  for (const Row& r : rows) {
    ResMgr::PreloadManifest();
    ASSERT_EQ(mgr().GetText("Tex/shared.txt"), "shared") << r.name;
    Ref<TextAsset> asset = LoadedSAssets::Dict<TextAsset>().Loaded.at("Tex/shared.txt")->Object;
    r.unload();
    EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("tex/shared")) << r.name;
    EXPECT_EQ(ResMgr::GetLoadedBundlesDic().count("tex/shared"), r.entryKept ? 1u : 0u) << r.name;
    EXPECT_EQ(static_cast<bool>(asset), r.entryKept) << r.name;
    EXPECT_EQ(LoadedSAssets::Contains<TextAsset>("Tex/shared.txt"), r.entryKept) << r.name;
    EXPECT_EQ(Count("tex/shared"), r.entryKept ? 1 : -1) << r.name;
    if (r.entryKept) {
      EXPECT_NE(mgr().LoadBundleSync("tex/shared", false), nullptr) << r.name << ": reopened";
    }
    ResMgr::DisposeAll();
  }
  EXPECT_FALSE(ResMgr::UnloadBundleSelfReturn("tex/shared")) << "nothing recorded";
  EXPECT_FALSE(mgr().UnloadBundleSelfByNameReturn("Nowhere/x.png"));
}

// Releases that find nothing to release are logged at debug level and change nothing.
TEST_P(ResMgrBundleTest, ReleaseOfAnUnknownOrZeroCountBundleChangesNothing) {
  Open(set_.Files());
  ResMgr::PreloadManifest();
  ASSERT_NE(mgr().LoadBundleSync("ui/main", false), nullptr);
  ASSERT_EQ(Count("ui/common"), 1);
  const_cast<RefInfo*>(ResMgr::GetRefInfo("ui/common"))->RefCount = 0;  // a record drained elsewhere
  test::LogCapture log;
  Log::SetLogLevel(LogLevel::Debug);
  ResMgr::ReleaseBundle("ui/common");
  ResMgr::ReleaseBundle("ui/unknown");
  Log::SetLogLevel(LogLevel::Info);
  EXPECT_TRUE(test::Logged(log, "ReleaseBundle failed: ui/common refCount is zero!"));
  EXPECT_TRUE(test::Logged(log, "ReleaseBundle failed: ui/unknown not exist!"));
  EXPECT_EQ(Count("ui/common"), 0) << "the record stays";
  EXPECT_TRUE(ResMgr::GetRelPathBundleLoaded("ui/common"));
  EXPECT_TRUE(ResMgr::GetRelPathBundleLoaded("tex/shared")) << "no dependency walk";
  EXPECT_EQ(Count("tex/shared"), 1);
}

TEST_P(ResMgrBundleTest, TimedMapsReleaseStrictlyAfterTheDeadline) {
  Open(set_.Files());
  ResMgr::PreloadManifest();
  AssetBundle* other = mgr().LoadBundleSync("ui/other", false);
  Ref<TextAsset> kept = other->LoadAsset<TextAsset>("x");
  timer_ = 5;
  mgr().AddBundleReleaseMapByRelPath("ui/main");
  mgr().AddBundleSelfReleaseMapByName("UI/other/x.txt");
  mgr().AddBundleReleaseMapByRelPath("tex/shared");
  EXPECT_EQ(mgr().bundleReleaseMap.at("ui/main"), 25.f);
  EXPECT_EQ(mgr().bundleSelfReleaseMap.at("ui/other"), 25.f);

  // An open bundle in the release map keeps its pending release; opening one cancels it.
  mgr().LoadBundleSync("tex/shared", false);  // already open as a dependency
  EXPECT_EQ(mgr().bundleReleaseMap.count("tex/shared"), 1u);
  mgr().LoadBundleSync("ui/main", false);     // had to be opened
  EXPECT_EQ(mgr().bundleReleaseMap.count("ui/main"), 0u);
  mgr().AddBundleReleaseMapByRelPath("ui/main");

  mgr().RealeaseBundleHandle(25.f);  // equal to the deadline: nothing yet
  EXPECT_TRUE(ResMgr::GetRelPathBundleLoaded("ui/main"));
  EXPECT_TRUE(ResMgr::GetRelPathBundleLoaded("ui/other"));
  mgr().RealeaseBundleHandle(25.5f);
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("ui/main"));
  EXPECT_EQ(ResMgr::GetLoadedBundlesDic().count("ui/main"), 0u);  // fully closed
  EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("ui/other"));
  EXPECT_EQ(ResMgr::GetLoadedBundlesDic().count("ui/other"), 1u);  // closed, still recorded
  EXPECT_TRUE(kept);  // self-release keeps loaded assets
  EXPECT_TRUE(mgr().bundleReleaseMap.empty());
  EXPECT_TRUE(mgr().bundleSelfReleaseMap.empty());
}

TEST_P(ResMgrBundleTest, DisposeAllForgetsEverythingAndRereadsTheRules) {
  Open(set_.Files());
  ResMgr::PreloadManifest();
  EXPECT_EQ(mgr().GetText("UI/main/title.txt"), "main");
  EXPECT_EQ(ResMgr::GetBundleName("Foo/x.png"), "");
  timer_ = 1;
  mgr().AddBundleReleaseMapByRelPath("ui/main");

  // Newer rules in the document area take effect only after the reset.
  test::BundleSet newer(11);
  newer.Rules(R"([{"Dir": "Foo", "Strategy": "SingleFile"}])");
  areas_->Doc("Bundles/Android/confs", newer.Files(false).at("Bundles/Android/confs"));
  EXPECT_EQ(ResMgr::GetBundleName("Foo/x.png"), "");
  ResMgr::DisposeAll();
  EXPECT_TRUE(ResMgr::GetLoadedBundlesDic().empty());
  EXPECT_EQ(Count("ui/common"), -1);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_FALSE(LoadedSAssets::Contains<TextAsset>("UI/main/title.txt"));
  EXPECT_EQ(ResMgr::manifest(), nullptr);
  EXPECT_EQ(mgr().bundleReleaseMap.size(), 1u);  // the release maps are not reset
  EXPECT_EQ(ResMgr::GetBundleName("Foo/x.png"), "foo/x");
}

TEST_P(ResMgrBundleTest, ManifestMissingOrStoredAsAPlainBundle) {
  // Missing: error, hot-update status reset, funnel event with the resolution.
  {
    Open(set_.Files(false));
    int cleaned = 0;
    std::vector<std::string> funnel;
    ResMgr::SetManifestFailureHooks([&] { ++cleaned; },
                                    [&](const std::string& a, const std::string& b, const std::string& text) {
                                      funnel = {a, b, text};
                                    });
    test::LogCapture log;
    ResMgr::PreloadManifest();
    EXPECT_EQ(ResMgr::manifest(), nullptr);
    EXPECT_TRUE(test::LoggedError(log, "manifest 加载失败"));
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(funnel, (std::vector<std::string>{"PreloadManifest", "PreloadManifest",
                                                "path: Bundles/Android/Android, fullPath: , pathType: Invalid"}));
    // Without a manifest, dependencies are neither loaded nor released.
    ASSERT_NE(mgr().LoadBundleSync("ui/main", false), nullptr);
    EXPECT_FALSE(ResMgr::GetRelPathBundleLoaded("ui/common"));
    ResMgr::SetManifestFailureHooks(nullptr, nullptr);
    ResMgr::DisposeAll();
  }
  // The same file stored unwrapped with the filler prefix of the name "Android".
  auto files = set_.Files(false);
  AssetBundleBuilder m;
  m.Add(AssetBundleManifest::kAssetName, AssetKind::BuildManifest,
        AssetBundleManifest::FromDirect({{"ui/main", {"ui/common"}}, {"ui/common", {}}})->Encode());
  auto bytes = m.Build();
  std::string plain(size_t(BundleNaming::FillerLength("Android", 11)), '\0');
  plain.append(bytes.begin(), bytes.end());
  files["Bundles/Android/Android"] = plain;
  Open(files);
  ResMgr::PreloadManifest();
  ASSERT_NE(ResMgr::manifest(), nullptr);
  EXPECT_EQ(ResMgr::manifest()->GetAllDependencies("ui/main"), (std::vector<std::string>{"ui/common"}));
}

TEST_P(ResMgrBundleTest, BadOrMissingBundleFilesAreRefused) {
  auto files = set_.Files();
  files["Bundles/Android/ui/broken"] = set_.BundleFile("ui/main").substr(0, 60);
  files["Bundles/Android/ui/notabundle"] = std::string(200, 'z');
  Open(files);
  ResMgr::PreloadManifest();
  for (const char* bad : {"ui/broken", "ui/notabundle", "ui/missing"}) {
    test::LogCapture log;
    EXPECT_EQ(mgr().LoadBundleSync(bad, false), nullptr) << bad;
    EXPECT_EQ(ResMgr::GetLoadedBundlesDic().count(bad), 0u);
    EXPECT_FALSE(log.Matching("AssetBundle: cannot open").empty() &&
                 log.Matching("LoadBundleFromFile failed, file not exists!, relPath: ui/missing").empty())
        << bad;
  }
  test::LogCapture log;
  EXPECT_EQ(mgr().GetText("UI/broken/a.txt"), std::nullopt);
  EXPECT_TRUE(test::LoggedError(log, "GetAsset failed"));
  // A one-character name counts its character twice in the prefix.
  AssetBundle* a = mgr().LoadBundleSync("a", false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ResMgr::GetBundleOffset("a"), 'a' + 'a' + 11);
}

TEST_P(ResMgrBundleTest, DynamicBundlesComeFromTheDocumentAreaRegardless) {
  auto files = set_.Files();
  std::string dynamicFile = files.at("Bundles/Android/dynamicres/hero");
  std::string otherFile = files.at("Bundles/Android/ui/other");
  files.erase("Bundles/Android/dynamicres/hero");
  files.erase("Bundles/Android/ui/other");
  Open(files);
  areas_->Doc("Bundles/Android/dynamicres/hero", dynamicFile);
  areas_->Doc("Bundles/Android/ui/other", otherFile);
  KResourceModule::UseDocFiles = false;
  ResMgr::PreloadManifest();
  EXPECT_NE(mgr().LoadBundleSync("dynamicres/hero", false), nullptr);
  EXPECT_EQ(mgr().LoadBundleSync("ui/other", false), nullptr);
  KResourceModule::UseDocFiles = true;
  EXPECT_NE(mgr().LoadBundleSync("ui/other", false), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Areas, ResMgrBundleTest,
                         ::testing::Values(test::PackageKind::Directory, test::PackageKind::Zip),
                         test::PackageKindName);

}  // namespace
}  // namespace shell
