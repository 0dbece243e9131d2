#pragma once
// The static resource manager: file-level operations (reading files of either area, the
// start-up version and stage comparison, writing document files), bundle naming, the bundle
// manager (manifest, dependency loading, reference counts, timed release), typed assets
// and script loading from script bundles. Relative paths are checked by the area rule of
// KResourceModule. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "platform/scene/Task.h"
#include "resources/BundleDataSetting.h"
#include "resources/DownloadManager.h"
#include "resources/KResourceModule.h"
#include "resources/LoadedSAssets.h"

namespace shell {

class Texture2D;
class Sprite;
class SpriteAtlas;
class Material;
class Mesh;
class TextAsset;
class AudioClip;
class AnimationClip;
class AnimatorController;
class SkeletonData;
class ObjectTemplate;
class SceneObject;

// A bundle's reference record.
struct RefInfo {
  std::string RelPath;
  int32_t RefCount = 0;
  int64_t UsedAt = 0;  // Unix seconds of the last retain
  // Registered assets of the bundle, each once. An entry leaves when the registry drops it,
  // so the set holds at most the bundle's live registry entries.
  std::set<std::shared_ptr<ISAsset>> Assets;
};

class ResMgr {
 public:
  // The single instance (holder of the timed release state).
  static ResMgr& Instance();

  // --- File-level operations ---
  // Logs how the document version and stage compare with the package's; changes nothing.
  static void SetFileSearchStrategy();
  static std::string GetLocalVersion();
  static std::string GetPackageVersion();
  static std::string GetLocalStage();
  static std::string GetPackageStage();
  // Three-field numeric comparison; throws std::invalid_argument / std::out_of_range for
  // text that is not three fields of decimal digits.
  static bool IsBiggerThan(std::string_view self, std::string_view other);
  static std::string GetDocPath();
  static bool IsReadDirect();
  // Bytes of the resolved copy, or nullopt when found in neither area.
  static std::optional<Bytes> LoadFileBytes(std::string_view relPath, bool containDocFiles);
  // In-app bytes; throws when absent.
  static Bytes LoadInAppFileBytes(std::string_view relPath);
  // gunzipped UTF-8 text; throws when the file is absent or no gzip.
  static std::string LoadAndUnzipFile(std::string_view relpath);
  static std::string LoadAndUnzipInAppFile(std::string_view relpath);
  // Copies an in-app file to the same relative path in the document area.
  static void CopyFile(std::string_view relPath);
  static void WriteDocFile(std::string_view relPath, std::span<const uint8_t> content);
  static std::string GetSteamingAssetPath(std::string_view filename);

  // --- Bundle naming ---
  static constexpr const char* UI = "UI/";
  static constexpr const char* FUI = "_fui";
  static constexpr const char* ATLAS = "Atlas/";
  static constexpr const char* DYNAMIC_RES = "DynamicRes/";
  static constexpr const char* BUILDINGS = "Buildings/";
  static constexpr const char* SHADER = "Shader/";
  static constexpr const char* NIGHT_TO_LIGHT = "NightToLight/";
  static constexpr const char* DEPENDS = "depends";
  static constexpr const char* SINGLE_BUNDLES = "SingleBundles";
  static constexpr const char* DYNAMIC_SINGLE_BUNDLES = "DynamicRes/SingleBundles";
  static constexpr const char* SLASH_CHAR = "/";
  static const std::vector<std::string>& ExcludeBuild();
  static const std::vector<std::string>& ExcludeOffset();
  static const std::vector<std::string>& EncodeMd5();

  // The bundle of a logical path; "" when not packed. Reads the pack rules on first use
  // (throws std::runtime_error when the configuration bundle lacks them).
  static std::string GetBundleName(std::string_view path);
  // The rule for an already lower-cased path.
  static BundleDataSetting GetBundlePackStrategy(std::string_view relPath);
  // Run-time copies of the configured rules (cached until DisposeAll).
  static const std::vector<BundleDataSetting>& GetBundleSetting();
  static std::string transBundleName(std::string_view bundleName);
  static bool IsExcludePath(std::span<const std::string> list, std::string_view path);
  static std::string GetAssetName(std::string_view path);
  static std::string pathToAbName(std::string_view path) { return GetAssetName(path); }

  // --- Bundle manager ---
  // Loads the platform manifest bundle and its build manifest (no-op when loaded).
  static void PreloadManifest();
  // The configuration bundle "confs", opened once; null when missing.
  static AssetBundle* GetConfBundle();
  // Opens a bundle with its dependencies (retaining a bundle opened as a dependency once).
  AssetBundle* LoadBundleSync(const std::string& relPath, bool isDep);
  static AssetBundle* LoadBundleFromFile(const std::string& relPath, bool containDocFiles);
  // Length of the filler prefix of a bundle file.
  static int64_t GetBundleOffset(std::string_view bundleName);
  static void RetainBundle(const std::string& relPath, std::shared_ptr<ISAsset> asset);
  // Takes a registry entry out of its bundle's record (the registry calls it when the
  // entry goes); no-op when either is unknown.
  static void ForgetBundleAsset(const std::string& relPath, const std::shared_ptr<ISAsset>& asset);
  static void ReleaseBundle(const std::string& relPath);
  static void UnloadBundle(const std::string& relPath);
  static void UnloadBundleOnlyRes(const std::string& relPath);
  static void UnloadBundleSelf(const std::string& relPath);
  static bool UnloadBundleSelfReturn(const std::string& relPath);
  void UnloadBundleOnlyResByName(std::string_view name);
  void UnloadBundleSelfByName(std::string_view name);
  bool UnloadBundleSelfByNameReturn(std::string_view name);
  void UnloadBundleByName(std::string_view name);
  static const std::map<std::string, Ref<AssetBundle>>& GetLoadedBundlesDic();
  static AssetBundle* GetRelPathBundle(const std::string& relPath);
  static bool GetRelPathBundleLoaded(const std::string& relPath);
  static const RefInfo* GetRefInfo(const std::string& relPath);
  void AddBundleReleaseMapByRelPath(const std::string& relPath);
  void AddBundleSelfReleaseMapByRelPath(const std::string& relPath);
  void RemoveBundleReleaseMapByRelPath(const std::string& relPath);
  void RemoveBundleSelfReleaseMapByRelPath(const std::string& relPath);
  void AddBundleReleaseMapByName(std::string_view name);
  void RemoveBundleReleaseMapByName(std::string_view name);
  void AddBundleSelfReleaseMapByName(std::string_view name);
  void RemoveBundleSelfReleaseMapByName(std::string_view name);
  // Timed release: closes the bundles whose deadline is below currentTime.
  void RealeaseBundleHandle(float currentTime);
  // Forgets every bundle, registry entry and pack rule and closes every open bundle.
  static void DisposeAll();

  static AssetBundleManifest* manifest() { return _sbpAssetBundleManifest.Get(); }
  // Constant part of the bundle file prefix length (build setting bundle.filler_base_length).
  static int32_t FillerBaseLength();
  // The shared script-component timer that release deadlines count in (installed by the
  // script components; 0 until then).
  static void SetTimerSource(std::function<float()> source);
  static float CurrentTimer();
  // What PreloadManifest does when no manifest bundle opens: reset the hot-update status,
  // and record a funnel event (step, category, text). Installed by the launcher and the
  // funnel tracker; nothing until then.
  static void SetManifestFailureHooks(std::function<void()> cleanHotUpdateStatus,
                                      std::function<void(const std::string&, const std::string&, const std::string&)>
                                          funnelEvent);

  std::map<std::string, float, std::less<>> bundleReleaseMap;
  std::map<std::string, float, std::less<>> bundleSelfReleaseMap;
  std::vector<std::string> tempList;
  int32_t defeatIntervalTime = 20;

  // --- Typed assets ---
  // A registered asset by logical path, loading it from its bundle on a miss.
  template <class T>
  T* GetAsset(std::string_view name, std::string_view extension = {});
  ObjectTemplate* GetPrefab(std::string_view path);
  SceneObject* Instantiate(std::string_view path);
  Mesh* GetMesh(std::string_view path);
  Material* GetMaterial(std::string_view materialName);
  Sprite* GetSingleSprite(std::string_view sprite);
  SpriteAtlas* LoadSpriteAtlasSync(std::string_view atlasName);
  std::optional<std::string> GetText(std::string_view relPath);
  std::optional<Bytes> LoadBytesFromBundle(std::string_view relPath);
  AudioClip* GetAudioClip(std::string_view relPath);
  Texture2D* GetTexture2D(std::string_view relPath);
  Texture2D* LoadTextureSync(std::string_view relPath) { return GetTexture2D(relPath); }
  AnimatorController* GetAnimatorController(std::string_view resName);
  SkeletonData* LoadSpineSync(std::string_view path);
  Sprite* GetSprite(std::string_view atlasName, std::string_view spriteName);
  Task LoadPrefab(std::string path);
  Task LoadMaterial(std::string materialName);
  Task LoadSpriteAtlas(std::string atlasName);

  bool Release(ObjectTemplate* obj);
  bool Release(Texture2D* obj);
  bool Release(Material* obj);
  bool Release(SpriteAtlas* obj);
  bool Release(Sprite* obj);
  bool Release(TextAsset* obj);
  bool Release(AudioClip* obj);
  bool Release(AnimationClip* obj);
  bool Release(AnimatorController* obj);
  bool UnloadTexure(std::string_view path);
  bool UnloadSpine(std::string_view path);
  void ReleaseTexture2D(std::string_view name);
  void ReleaseMaterial(std::string_view name);
  void ReleaseSpriteAtlas(std::string_view name);
  void ReleaseSprite(std::string_view name);
  void ReleaseTextAsset(std::string_view name);
  void ReleaseAudioClip(std::string_view name);
  void ReleaseAnimation(std::string_view name);
  void ReleaseRuntimeAnimatorController(std::string_view name);
  void ReleaseGameObject(std::string_view name);

  // Downloads an image (resumable; run by the caller) and keeps it under userId.
  Task DownloadImage(std::string userId, std::string url);
  Texture2D* GetImage(std::string_view key);
  Texture2D* GetTexture2DByFullPath(const std::string& fullPath);
  // Reads the screen back at the end of the frame into a new texture (resumable).
  Task ScreenShootToTex2d();
  Texture2D* GetScreenShot();
  void SetLanguage(std::string_view language);
  void ChangeLanguage(std::string_view path);
  static std::optional<std::string> GetLinkMultiplePath(const std::string& dir, const std::string& resName);

  std::map<std::string, Ref<Texture2D>, std::less<>> urlTextureList;
  std::map<std::string, Ref<Texture2D>, std::less<>> avatarFile;
  Ref<Texture2D> temp;
  int32_t width = 150;
  int32_t height = 150;
  std::map<std::string, std::string, std::less<>> I18nList;

  // --- Script loading ---
  // Bytes of a Lua module from the script bundles; empty when not found (logged).
  static Bytes GetLuaFile(std::string_view relPath);
  static std::optional<Bytes> LoadLuaText(std::string_view name);
  static void doPreloadLua(const std::string& prefix, const std::string& relPath);
  static void loadLuaZip(const std::string& prefix, const std::string& zipFullPath);
  void UpdateNet(std::string_view content);
  static void copyLuaFile(std::string_view relPath);
  static std::optional<Bytes> GetPbFile();
  static void SetPbFile(std::optional<Bytes> bytes);
  static const std::map<std::string, Ref<AssetBundle>>& GetLuaLoadedBundles();

  // --- Background downloads: forwarders to the manager in _donwMgr ---
  // A new manager, replacing (not disposing) the previous one.
  static void InitDownTask();
  // The forwarders below raise std::logic_error before InitDownTask.
  static void SetTaskCore(int core, int kbs);
  static void TaskEnqueue(const GameEngine::Download::TaskInfo& taskInfo);
  // `resUrl` is matched against the tasks' saveName.
  static void TaskUpdateOrder(const std::string& resUrl, double timestamp, bool manualFirst);
  static void ReStartDown();
  static void StopDown();
  static void SetLuaLoadResFun(GameEngine::Download::DownloadManager::LoadResFun dynamicLoad);
  // Hands resPath, cb and a native function of one string that calls cb to the stored
  // function; without one (or a manager) nothing happens and cb is never called.
  static void DownLoadResByLua(const std::string& resPath, const std::function<void(const std::string&)>& cb);
  // The same with the caller's own callback as it gave it (a script's function), handed on
  // as is; `done` calls it.
  static void DownLoadResByLua(const std::string& resPath, const std::any& cb,
                               const std::function<void(const std::string&)>& done);
  // Disposes the manager, if any, and clears the slot.
  static void ClearDownloadMgr();
  static inline std::shared_ptr<GameEngine::Download::DownloadManager> _donwMgr;

 private:
  ResMgr() = default;
  static inline Ref<AssetBundle> _mainAssetBundle;
  static inline Ref<AssetBundleManifest> _sbpAssetBundleManifest;
  static inline Ref<AssetBundle> ConfBundle;
};

}  // namespace shell
