// ResMgr: bundle naming and the bundle manager.
#include <chrono>
#include <cmath>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/assets/SkeletonData.h"
#include "platform/assets/TextAsset.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/scene/Application.h"
#include "platform/timeline/TimelineAsset.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"
#include "resources/ResMgr.h"
#include "resources/ResMgrState.h"
#include "platform/base/Text.h"

namespace shell {

ResMgrState& ResMgrState::Get() {
  static auto* state = new ResMgrState();  // outlives static destructors of users
  return *state;
}

namespace {

ResMgrState& St() { return ResMgrState::Get(); }

using text::Lower;

int64_t NowSeconds() {
  using namespace std::chrono;
  // Rounds to the nearest second instead of truncating: 10.6 seconds since the epoch becomes 11.
  return static_cast<int64_t>(std::llround(duration<double>(system_clock::now().time_since_epoch()).count()));
}

const char* PathTypeName(GetResourceFullPathType t) {
  switch (t) {
    case GetResourceFullPathType::Invalid: return "Invalid";
    case GetResourceFullPathType::InApp: return "InApp";
    case GetResourceFullPathType::InDocument: return "InDocument";
  }
  return "Invalid";
}

}  // namespace

// The configuration assets come from the configuration bundle (set before each first read,
// so a reader installed by someone else never stands in for it).
void ResMgrState::InstallConfigReader() {
  BundleDataConfig::SetReader([](std::string_view asset) -> std::optional<std::string> {
    AssetBundle* confs = ResMgr::GetConfBundle();
    auto* text = confs ? confs->LoadAsset<TextAsset>(asset) : nullptr;
    if (!text) return std::nullopt;
    return text->text();
  });
}

namespace {

std::vector<std::string> AllDependencies(const std::string& relPath) {
  AssetBundleManifest* m = ResMgr::manifest();
  return m ? m->GetAllDependencies(Lower(relPath)) : std::vector<std::string>{};
}

// Releases the dependencies of a bundle whose count reached zero, recursively.
void ReleaseDependencies(const std::string& relPath) {
  if (!ResMgr::manifest()) return;
  for (const std::string& dep : AllDependencies(relPath)) {
    auto it = St().bundleRefs.find(dep);
    // Dependencies without a record or with a count already at zero are skipped, which keeps the
    // count from going negative and ends the recursion when bundles depend on each other.
    if (it == St().bundleRefs.end() || it->second.RefCount <= 0) continue;
    if (--it->second.RefCount == 0) {
      // UnloadBundle erases the record, so the iterator must not be used after this call. A
      // dependency at 2 drops to 1 and stays open; one at 1 drops to 0, closes, and passes the
      // release on to its own dependencies.
      ResMgr::UnloadBundle(dep);
      ReleaseDependencies(dep);
    }
  }
}

// References between bundles name bundles the manager has opened (as dependencies).
[[maybe_unused]] const bool kReferenceResolver = [] {
  AssetBundle::SetReferenceResolver([](const std::string& bundle, const std::string& name, AssetKind kind) -> Object* {
    // Only looks up open bundles and never opens one, so a reference into a bundle that is not
    // open resolves to null.
    AssetBundle* b = ResMgr::GetRelPathBundle(bundle);
    return b ? b->LoadAsset(name, kind) : nullptr;
  });
  return true;
}();

}  // namespace

// --- Bundle naming ---

const std::vector<std::string>& ResMgr::ExcludeBuild() { return BundleNaming::ExcludeBuild; }
const std::vector<std::string>& ResMgr::ExcludeOffset() { return BundleNaming::ExcludeOffset; }
const std::vector<std::string>& ResMgr::EncodeMd5() { return BundleNaming::EncodeMd5; }

// Builds the rules on first use and keeps them until DisposeAll drops them. The returned reference
// points into the shared state, so it must not be held across DisposeAll.
const std::vector<BundleDataSetting>& ResMgr::GetBundleSetting() {
  auto& s = St();
  if (!s.bundleSettings) {
    ResMgrState::InstallConfigReader();
    s.bundleSettings = BundleNaming::RunTimeRules(BundleDataConfig::Packs());
  }
  return *s.bundleSettings;
}

std::string ResMgr::GetBundleName(std::string_view path) {
  // Excluded paths need no rules: do not read the configuration for them.
  if (BundleNaming::IsExcludePath(BundleNaming::ExcludeBuild, path)) return Lower(path);
  return BundleNaming::GetBundleName(path, GetBundleSetting());
}

BundleDataSetting ResMgr::GetBundlePackStrategy(std::string_view relPath) {
  return BundleNaming::ChooseRule(relPath, GetBundleSetting());
}

std::string ResMgr::transBundleName(std::string_view bundleName) { return BundleNaming::TransBundleName(bundleName); }

bool ResMgr::IsExcludePath(std::span<const std::string> list, std::string_view path) {
  return BundleNaming::IsExcludePath(list, path);
}

std::string ResMgr::GetAssetName(std::string_view path) { return BundleNaming::GetAssetName(path); }

// --- Bundle manager ---

int32_t ResMgr::FillerBaseLength() { return Settings::GetInt("bundle.filler_base_length", 0); }

void ResMgr::SetTimerSource(std::function<float()> source) { St().timerSource = std::move(source); }

float ResMgr::CurrentTimer() { return St().timerSource ? St().timerSource() : 0.f; }

void ResMgr::SetManifestFailureHooks(
    std::function<void()> cleanHotUpdateStatus,
    std::function<void(const std::string&, const std::string&, const std::string&)> funnelEvent) {
  St().cleanHotUpdateStatus = std::move(cleanHotUpdateStatus);
  St().funnelEvent = std::move(funnelEvent);
}

// Opens the main bundle in two attempts, first from bytes in memory and then from the file, and
// takes the manifest from whichever worked. Does nothing when the main bundle is already open or
// when files are read directly.
void ResMgr::PreloadManifest() {
  if (_mainAssetBundle || IsReadDirect()) return;
  const std::string platform = KResourceModule::GetBuildPlatformName();
  const std::string path = KResourceModule::BundlesPathRelative + platform;
  if (auto bytes = LoadFileBytes(path, false)) _mainAssetBundle = AssetBundle::LoadFromMemory(Util::Strip(*bytes), path);
  if (!_mainAssetBundle) {
    // The hook runs before the search strategy is set again, and both come before the retry, so
    // the second attempt looks up the file under the new strategy.
    if (St().cleanHotUpdateStatus) St().cleanHotUpdateStatus();
    SetFileSearchStrategy();
    // The fallback opens the same file stored like an asset bundle: named by the platform
    // name alone, so the file is BundlesPathRelative + platform and its prefix comes from it.
    _mainAssetBundle = LoadBundleFromFile(platform, false);
  }
  if (!_mainAssetBundle) {
    std::optional<std::string> fullPath;
    auto type = KResourceModule::GetResourceFullPath(path, false, fullPath, false);
    if (St().funnelEvent)
      St().funnelEvent("PreloadManifest", "PreloadManifest",
                       FormatText("path: {0}, fullPath: {1}, pathType: {2}", path, fullPath.value_or(""),
                                  PathTypeName(type)));
  }
  AssetBundle* main = _mainAssetBundle.Get();
  // A missing main bundle and a bundle without the manifest asset end in the same logged error,
  // and the method returns normally.
  _sbpAssetBundleManifest = main ? main->LoadAsset<AssetBundleManifest>("AssetBundleManifest") : nullptr;
  if (!_sbpAssetBundleManifest) Log::Error("manifest 加载失败");
}

// Opens the configuration bundle on demand. A failed attempt is not remembered, so the next call
// reads the file again.
AssetBundle* ResMgr::GetConfBundle() {
  if (AssetBundle* b = ConfBundle.Get()) return b;
  const std::string path = KResourceModule::BundlesPathRelative + "confs";
  if (auto bytes = LoadFileBytes(path, false)) ConfBundle = AssetBundle::LoadFromMemory(Util::Strip(*bytes), path);
  return ConfBundle.Get();
}

int64_t ResMgr::GetBundleOffset(std::string_view bundleName) {
  return BundleNaming::FillerLength(bundleName, FillerBaseLength());
}

AssetBundle* ResMgr::LoadBundleFromFile(const std::string& relPath, bool containDocFiles) {
  EngineLog::Write(LogType::Log, "LoadBundleFile:" + relPath);
  // The offset depends on relPath as passed, without the BundlesPathRelative prefix, so pass the
  // bundle name and not a file path.
  int64_t offset = GetBundleOffset(relPath);
  std::string file = KResourceModule::BundlesPathRelative + relPath;
  if (IsReadDirect())
    return AssetBundle::LoadFromFile((Application::streamingAssetsPath() / file).string(), uint64_t(offset));
  std::optional<std::string> fullPath;
  if (KResourceModule::GetResourceFullPath(file, false, fullPath, containDocFiles) != GetResourceFullPathType::Invalid)
    return AssetBundle::LoadFromFile(*fullPath, uint64_t(offset));
  Log::Error("LoadBundleFromFile failed, file not exists!, relPath: {0}", relPath);
  return nullptr;
}

AssetBundle* ResMgr::LoadBundleSync(const std::string& relPath, bool isDep) {
  auto& loaded = St().loadedBundles;
  if (auto it = loaded.find(relPath); it != loaded.end()) {
    if (AssetBundle* b = it->second.Get()) return b;
    // The entry outlived its bundle; drop it and open the file again below.
    loaded.erase(it);
  }
  // Only names under dynamicres/ ask for document files: "dynamicres/a" gives true, "ui/a" gives
  // false.
  bool containDocFiles = relPath.starts_with("dynamicres/");
  AssetBundle* bundle = LoadBundleFromFile(relPath, containDocFiles);
  if (!bundle) return nullptr;
  // Registered before the dependencies are opened, so two bundles that depend on each other end
  // the recursion at the lookup above.
  loaded[relPath] = bundle;
  // A deadline left from an earlier use would otherwise close the newly opened bundle in a later
  // timed pass.
  bundleReleaseMap.erase(relPath);
  // A bundle opened directly gets no reference here; counting it is left to callers of
  // RetainBundle.
  if (isDep) RetainBundle(relPath, nullptr);
  // Results are ignored, so a dependency that cannot be opened does not fail the bundle itself.
  for (const std::string& dep : AllDependencies(relPath)) LoadBundleSync(dep, true);
  return bundle;
}

// The first call creates the record with count 1 and later calls add 1. The asset is kept in a
// set, so retaining the same one three times gives count 3 and one stored asset.
void ResMgr::RetainBundle(const std::string& relPath, std::shared_ptr<ISAsset> asset) {
  auto [it, created] = St().bundleRefs.try_emplace(relPath);
  RefInfo& info = it->second;
  if (created) {
    info.RelPath = relPath;
    info.RefCount = 1;
  } else {
    ++info.RefCount;
  }
  info.UsedAt = NowSeconds();
  if (asset) info.Assets.insert(std::move(asset));
}

void ResMgr::ForgetBundleAsset(const std::string& relPath, const std::shared_ptr<ISAsset>& asset) {
  if (auto it = St().bundleRefs.find(relPath); it != St().bundleRefs.end()) it->second.Assets.erase(asset);
}

void ResMgr::ReleaseBundle(const std::string& relPath) {
  auto it = St().bundleRefs.find(relPath);
  if (it == St().bundleRefs.end()) {
    Log::Debug("ReleaseBundle failed: {0} not exist!", relPath);
    return;
  }
  if (it->second.RefCount == 0) {
    Log::Debug("ReleaseBundle failed: {0} refCount is zero!", relPath);
    return;
  }
  // UnloadBundle erases the record the iterator points to, so relPath is used from here on. It
  // must therefore not be the RelPath string inside the record itself.
  if (--it->second.RefCount == 0) {
    UnloadBundle(relPath);
    ReleaseDependencies(relPath);
  }
}

// Closes the bundle whatever its reference count is, and leaves its dependencies alone;
// ReleaseBundle handles those.
void ResMgr::UnloadBundle(const std::string& relPath) {
  auto& refs = St().bundleRefs;
  if (auto it = refs.find(relPath); it != refs.end()) {
    // The assets are moved out and the record is erased before Del runs, so a Del that comes back
    // to ForgetBundleAsset finds no record instead of changing the set being walked.
    std::set<std::shared_ptr<ISAsset>> assets = std::move(it->second.Assets);
    refs.erase(it);
    for (auto& a : assets) a->Del();
  }
  auto& loaded = St().loadedBundles;
  if (auto it = loaded.find(relPath); it != loaded.end()) {
    AssetBundle* b = it->second.Get();
    loaded.erase(it);
    if (b) b->Unload(true);
  }
}

// Unlike UnloadBundle, this keeps the loadedBundles entry and the reference record.
void ResMgr::UnloadBundleOnlyRes(const std::string& relPath) {
  auto& loaded = St().loadedBundles;
  if (auto it = loaded.find(relPath); it != loaded.end())
    if (AssetBundle* b = it->second.Get()) b->Unload(false);
}

void ResMgr::UnloadBundleSelf(const std::string& relPath) { UnloadBundleSelfReturn(relPath); }

bool ResMgr::UnloadBundleSelfReturn(const std::string& relPath) {
  AssetBundle* b = GetRelPathBundle(relPath);
  if (!b) return false;
  b->Unload(false);
  return true;
}

// The ByName forms take a logical path and turn it into a bundle name first, which can trigger
// reading the pack rules.
void ResMgr::UnloadBundleOnlyResByName(std::string_view name) { UnloadBundleOnlyRes(GetBundleName(name)); }
void ResMgr::UnloadBundleSelfByName(std::string_view name) { UnloadBundleSelf(GetBundleName(name)); }
bool ResMgr::UnloadBundleSelfByNameReturn(std::string_view name) { return UnloadBundleSelfReturn(GetBundleName(name)); }
void ResMgr::UnloadBundleByName(std::string_view name) { UnloadBundle(GetBundleName(name)); }

const std::map<std::string, Ref<AssetBundle>>& ResMgr::GetLoadedBundlesDic() { return St().loadedBundles; }

AssetBundle* ResMgr::GetRelPathBundle(const std::string& relPath) {
  auto& loaded = St().loadedBundles;
  auto it = loaded.find(relPath);
  return it == loaded.end() ? nullptr : it->second.Get();
}

bool ResMgr::GetRelPathBundleLoaded(const std::string& relPath) { return GetRelPathBundle(relPath) != nullptr; }

// The pointer leads into the shared map and is valid only until the record is erased by
// UnloadBundle or DisposeAll.
const RefInfo* ResMgr::GetRefInfo(const std::string& relPath) {
  auto it = St().bundleRefs.find(relPath);
  return it == St().bundleRefs.end() ? nullptr : &it->second;
}

void ResMgr::AddBundleReleaseMapByRelPath(const std::string& relPath) {
  // Adding the same bundle again overwrites its deadline, so repeated calls push the unload back.
  // With an interval of 30, calls at times 100 and 110 leave the deadline at 140.
  bundleReleaseMap[relPath] = CurrentTimer() + float(defeatIntervalTime);
}
void ResMgr::AddBundleSelfReleaseMapByRelPath(const std::string& relPath) {
  bundleSelfReleaseMap[relPath] = CurrentTimer() + float(defeatIntervalTime);
}
void ResMgr::RemoveBundleReleaseMapByRelPath(const std::string& relPath) { bundleReleaseMap.erase(relPath); }
void ResMgr::RemoveBundleSelfReleaseMapByRelPath(const std::string& relPath) { bundleSelfReleaseMap.erase(relPath); }
void ResMgr::AddBundleReleaseMapByName(std::string_view name) { AddBundleReleaseMapByRelPath(GetBundleName(name)); }
void ResMgr::RemoveBundleReleaseMapByName(std::string_view name) { RemoveBundleReleaseMapByRelPath(GetBundleName(name)); }
void ResMgr::AddBundleSelfReleaseMapByName(std::string_view name) {
  AddBundleSelfReleaseMapByRelPath(GetBundleName(name));
}
void ResMgr::RemoveBundleSelfReleaseMapByName(std::string_view name) {
  RemoveBundleSelfReleaseMapByRelPath(GetBundleName(name));
}

// Runs the two release maps one after the other. currentTime must come from the same clock as
// CurrentTimer, because the deadlines were computed from it.
void ResMgr::RealeaseBundleHandle(float currentTime) {
  tempList.clear();
  for (auto& [name, deadline] : bundleReleaseMap) {
    // The comparison is strict: a deadline of 140 is not yet due at 140, only at a later time.
    if (deadline < currentTime) {
      // Names are collected and erased after the loop, since erasing during the walk would
      // invalidate the iterator.
      tempList.push_back(name);
      UnloadBundle(name);
    }
  }
  for (auto& name : tempList) {
    bundleReleaseMap.erase(name);
    bundleSelfReleaseMap.erase(name);
  }
  tempList.clear();
  for (auto& [name, deadline] : bundleSelfReleaseMap) {
    if (deadline < currentTime) {
      tempList.push_back(name);
      UnloadBundleSelf(name);
    }
  }
  for (auto& name : tempList) bundleSelfReleaseMap.erase(name);
  tempList.clear();
}

void ResMgr::DisposeAll() {
  auto& s = St();
  s.luaLoadedBundle.clear();
  // The registries are emptied while the bundles are still open; the maps and the bundles
  // themselves follow.
  LoadedSAssets::Clean<ObjectTemplate>();
  LoadedSAssets::Clean<Texture2D>();
  LoadedSAssets::Clean<Mesh>();
  LoadedSAssets::Clean<Material>();
  LoadedSAssets::Clean<SpriteAtlas>();
  LoadedSAssets::Clean<Sprite>();
  LoadedSAssets::Clean<TextAsset>();
  LoadedSAssets::Clean<AudioClip>();
  LoadedSAssets::Clean<AnimationClip>();
  LoadedSAssets::Clean<AnimatorController>();
  // The registries of the two kinds kept besides those: every bundle closes below, so their
  // entries would name assets that are gone.
  LoadedSAssets::Clean<SkeletonData>();
  LoadedSAssets::Clean<TimelineAsset>();
  s.loadedBundles.clear();
  s.bundleRefs.clear();
  _mainAssetBundle.Reset();
  ConfBundle.Reset();
  AssetBundle::UnloadAllAssetBundles(true);
  AssetStore::UnloadUnusedAssets();
  // The rules came from the configuration bundle just closed, so the next GetBundleSetting call
  // must read them again.
  s.bundleSettings.reset();
  BundleDataConfig::Reset();
}

}  // namespace shell
