/*
 * Exposes the resource manager, its download manager and the bundle reference records to Lua
 * scripts. Many entries bind a ResMgr function directly; the helpers cover the cases where script
 * values and C++ types differ, such as tables that become download tasks, maps that become tables
 * or live proxies, and objects that must be found in the asset registry. Resumable operations are
 * started on a host component that the script names or TaskHost picks. ResMgr::InitDownTask has to
 * run before tasks are queued or a dynamic load function is set, since those calls throw without a
 * manager.
 */
#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "platform/assets/AnimationClip.h"
#include "platform/assets/AnimatorController.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Material.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/SkeletonData.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaMapProxy.h"
#include "platform/scene/HostedTask.h"
#include "platform/scene/SceneObject.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {

// The component that runs a script's resumable operation: the one the script names, else
// the game root, else the launcher (the hosts whose tasks a soft restart stops).
// A script callback run from a download event: its errors are logged, never thrown into the
// web-request layer.
template <class F>
void GuardedCall(const char* what, F&& call) {
  // Runs the callable at once, so callers may capture by reference. Only exceptions derived from
  // std::exception are caught; others pass through.
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error(std::string("download ") + what + " callback failed: " + e.what());
  }
}

// t[key], or `fallback` when the key is missing.
template <class T>
T Field(const lua::LuaTable& t, const char* key, T fallback = {}) {
  // The key is read first as a plain LuaValue to test for nil and only then converted to T. The
  // fallback covers nil alone: a value of the wrong type still goes to the typed Get. Without an
  // explicit fallback, a missing string is empty and a missing number is 0.
  return t.Get<lua::LuaValue>(key).IsNil() ? fallback : t.Get<T>(key);
}

// Turns a script's task table into a TaskInfo. No key is required here: a table holding only
// resUrl gives empty strings for the other text fields, totalSize -1, errorCount 0 and no
// callbacks.
GameEngine::Download::TaskInfo ReadTaskInfo(const lua::LuaTable& t) {
  GameEngine::Download::TaskInfo info;
  info.saveName = Field<std::string>(t, "saveName");
  info.bundleName = Field<std::string>(t, "bundleName");
  info.resUrl = Field<std::string>(t, "resUrl");
  info.md5 = Field<std::string>(t, "md5");
  info.totalSize = Field<int64_t>(t, "totalSize", -1);
  info.errorCount = Field<int32_t>(t, "errorCount");
  // The nil test comes before the conversion to LuaFunction, so a task without a callback does not
  // get a wrapper around nothing; process below is handled the same way.
  if (auto cb = t.Get<lua::LuaValue>("callback"); !cb.IsNil()) {
    auto fn = t.Get<lua::LuaFunction>("callback");
    // fn is captured by value because the task keeps this lambda after this function has returned.
    // The inner lambda can use references, since GuardedCall runs it before returning.
    info.callback = [fn](bool ok) { GuardedCall("result", [&] { fn.Call(ok); }); };
  }
  if (auto p = t.Get<lua::LuaValue>("process"); !p.IsNil()) {
    auto fn = t.Get<lua::LuaFunction>("process");
    info.process = [fn](const std::string& name, double percent) {
      GuardedCall("progress", [&] { fn.Call(name, percent); });
    };
  }
  return info;
}

// Never returns null: a host is found or the call throws. The lookups run at each call, so the
// choice follows whichever component is registered at that moment.
Component* TaskHost(Component* given) {
  if (given) return given;
  if (Component* root = TaskHosts::GameRoot()) return root;
  if (Component* launcher = TaskHosts::Launcher()) return launcher;
  throw std::runtime_error("no task host is running: pass the component that runs the task");
}

// Pushes a table of the live entries of a map of weak references (raw: the conversion
// errors are raised after leaving the catch block).
template <class M>
int PushLiveEntries(lua_State* L, const M& map) {
  // Declared outside the try block because the exception object is gone once the catch block ends,
  // while the message is still needed below.
  std::string error;
  try {
    lua_newtable(L);
    for (auto& [key, ref] : map) {
      // Entries whose object is gone are left out, so the table can be smaller than the map.
      if (!ref.Get()) continue;
      lua::PushArg(L, ref.Get());
      // PushArg leaves the value on top with the table below it at index -2; lua_setfield pops the
      // value, so each round starts with the table on top again.
      lua_setfield(L, -2, key.c_str());
    }
    return 1;
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Raised from a message kept outside this frame: the longjmp skips our destructors.
  lua::detail::SetPending(std::move(error), true);
  return lua::detail::RaisePending(L);
}

// The translation list as scripts see it: the manager's own map.
const std::shared_ptr<const lua::StringMapAccess>& I18nAccess() {
  // Built once and shared by the proxies handed to scripts. The three functions list, look up and
  // write entries; they ask for ResMgr::Instance().I18nList on each call and store no copy, so a
  // list replaced as a whole is seen at once.
  static const auto access = std::make_shared<const lua::StringMapAccess>(lua::StringMapAccess{
      [] {
        const auto& list = ResMgr::Instance().I18nList;
        return std::vector<std::pair<std::string, std::string>>(list.begin(), list.end());
      },
      [](const std::string& path) -> std::optional<std::string> {
        const auto& list = ResMgr::Instance().I18nList;
        // A plain find is used instead of operator[], which would add an entry for a path that was
        // only asked about.
        auto it = list.find(path);
        if (it == list.end()) return std::nullopt;
        return it->second;
      },
      [](const std::string& path, const std::optional<std::string>& xml) {
        auto& list = ResMgr::Instance().I18nList;
        // A value adds the entry or overwrites the existing one; an empty optional removes it, and
        // removing a path that is not there does nothing.
        if (xml) list[path] = *xml;
        else list.erase(path);
      }});
  return access;
}

// RetainBundle(relPath, asset) for scripts: the asset is an object of the asset registry,
// named by the object the script holds.
void RetainWithAsset(const std::string& relPath, Object* asset) {
  std::shared_ptr<ISAsset> entry;
  if (asset) {
    // Scripts hold the asset object, while the bundle record stores registry entries, so the entry
    // is looked up here. An unregistered asset raises before RetainBundle runs, which leaves the
    // count unchanged.
    entry = LoadedSAssets::EntryOf(asset);
    if (!entry) throw std::invalid_argument("RetainBundle: the asset is not registered with the resource manager");
  }
  ResMgr::RetainBundle(relPath, std::move(entry));
}

// Builds a new table at each call, so a script that edits the table does not change loadedBundles.
int LoadedBundles(lua_State* L) { return PushLiveEntries(L, ResMgr::GetLoadedBundlesDic()); }
lua::LuaValue UrlTextures(const ResMgr& m, lua_State* L) {
  lua_newtable(L);
  // The table is taken from the stack before the pop, so the LuaTable handle keeps it reachable;
  // the pop then leaves the stack as it was on entry.
  lua::LuaTable t = lua::LuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  // Textures that are already gone are skipped, so an id can be in urlTextureList and missing
  // here.
  for (auto& [id, ref] : m.urlTextureList)
    if (Texture2D* tex = ref.Get()) t.Set(id, tex);
  return t;
}

}  // namespace

// The file-level operations of the resource manager.
LUMORA_LUA_BINDING(ResMgr) {
  // Each string name is what scripts look up, so it must stay as it is when the C++ side is
  // renamed. Static entries take no object, while Method entries work on a ResMgr object, which
  // scripts get from Instance. Names registered more than once are overloads told apart by their
  // arguments: LoadPrefab takes a path, or a path and a host. Where a ResMgr function is itself
  // overloaded, as Release is, the static_cast picks the one to bind. Lambdas stand in where the
  // C++ signature does not suit scripts, such as RetainBundle, whose second parameter is a
  // registry entry.
  lua::Class<ResMgr>("ResMgr", "The resource manager")
      .Static("SetFileSearchStrategy", &ResMgr::SetFileSearchStrategy)
      .Static("GetLocalVersion", &ResMgr::GetLocalVersion)
      .Static("GetPackageVersion", &ResMgr::GetPackageVersion)
      .Static("GetLocalStage", &ResMgr::GetLocalStage)
      .Static("GetPackageStage", &ResMgr::GetPackageStage)
      .Static("IsBiggerThan", &ResMgr::IsBiggerThan, "(self, other) Three-field numeric comparison")
      .Static("GetDocPath", &ResMgr::GetDocPath)
      .Static("IsReadDirect", &ResMgr::IsReadDirect)
      .Static("LoadFileBytes", &ResMgr::LoadFileBytes, "(relPath, containDocFiles) Bytes, or nil when found nowhere")
      .Static("LoadInAppFileBytes", &ResMgr::LoadInAppFileBytes, "(relPath) In-app bytes; raises when absent")
      .Static("LoadAndUnzipFile", &ResMgr::LoadAndUnzipFile, "(relpath)")
      .Static("LoadAndUnzipInAppFile", &ResMgr::LoadAndUnzipInAppFile, "(relpath)")
      .Static("CopyFile", &ResMgr::CopyFile, "(relPath) In-app file to the document area")
      .Static("WriteDocFile", &ResMgr::WriteDocFile, "(relPath, content)")
      .Static("GetSteamingAssetPath", &ResMgr::GetSteamingAssetPath, "(filename)")
      // Bundle naming
      .Constant("UI", std::string(ResMgr::UI))
      .Constant("FUI", std::string(ResMgr::FUI))
      .Constant("ATLAS", std::string(ResMgr::ATLAS))
      .Constant("DYNAMIC_RES", std::string(ResMgr::DYNAMIC_RES))
      .Constant("BUILDINGS", std::string(ResMgr::BUILDINGS))
      .Constant("SHADER", std::string(ResMgr::SHADER))
      .Constant("NIGHT_TO_LIGHT", std::string(ResMgr::NIGHT_TO_LIGHT))
      .Constant("DEPENDS", std::string(ResMgr::DEPENDS))
      .Constant("SINGLE_BUNDLES", std::string(ResMgr::SINGLE_BUNDLES))
      .Constant("DYNAMIC_SINGLE_BUNDLES", std::string(ResMgr::DYNAMIC_SINGLE_BUNDLES))
      .Constant("SLASH_CHAR", std::string(ResMgr::SLASH_CHAR))
      .Static("GetBundleName", &ResMgr::GetBundleName, "(path) The bundle of a logical path; \"\" when not packed")
      .Static("GetBundlePackStrategy", &ResMgr::GetBundlePackStrategy, "(relPath) The pack rule of a lower-case path")
      .Static("GetAssetName", &ResMgr::GetAssetName, "(path) File name without directory and extension, lower case")
      .Static("pathToAbName", &ResMgr::pathToAbName, "(path) The same as GetAssetName")
      // Bundle manager
      .StaticProperty("Instance", [] { return &ResMgr::Instance(); })
      .StaticProperty("_sbpAssetBundleManifest", [] { return ResMgr::manifest(); })
      .Static("PreloadManifest", &ResMgr::PreloadManifest)
      .Static("GetConfBundle", &ResMgr::GetConfBundle)
      .Method("LoadBundleSync", &ResMgr::LoadBundleSync, "(relPath, isDep) The bundle with its dependencies, or nil")
      .Static("LoadBundleFromFile", &ResMgr::LoadBundleFromFile, "(relPath, containDocFiles)")
      .Static("RetainBundle", [](const std::string& relPath) { ResMgr::RetainBundle(relPath, nullptr); }, "(relPath)")
      .Static("RetainBundle", &RetainWithAsset,
              "(relPath, asset) One more reference, recording a registered asset (nil: none) with the bundle")
      .Static("ReleaseBundle", &ResMgr::ReleaseBundle, "(relPath)")
      .Static("UnloadBundle", &ResMgr::UnloadBundle, "(relPath)")
      .Static("UnloadBundleOnlyRes", &ResMgr::UnloadBundleOnlyRes, "(relPath)")
      .Static("UnloadBundleSelf", &ResMgr::UnloadBundleSelf, "(relPath)")
      .Static("UnloadBundleSelfReturn", &ResMgr::UnloadBundleSelfReturn, "(relPath)")
      .Method("UnloadBundleOnlyResByName", &ResMgr::UnloadBundleOnlyResByName, "(name)")
      .Method("UnloadBundleSelfByName", &ResMgr::UnloadBundleSelfByName, "(name)")
      .Method("UnloadBundleSelfByNameReturn", &ResMgr::UnloadBundleSelfByNameReturn, "(name)")
      .Method("UnloadBundleByName", &ResMgr::UnloadBundleByName, "(name)")
      .RawStatic("GetLoadedBundlesDic", &LoadedBundles, "(): table<string, AssetBundle> Open bundles by name")
      .Static("GetRelPathBundle", &ResMgr::GetRelPathBundle, "(relPath)")
      .Static("GetRelPathBundleLoaded", &ResMgr::GetRelPathBundleLoaded, "(relPath)")
      .Method("AddBundleReleaseMapByRelPath", &ResMgr::AddBundleReleaseMapByRelPath, "(relPath)")
      .Method("AddBundleSelfReleaseMapByRelPath", &ResMgr::AddBundleSelfReleaseMapByRelPath, "(relPath)")
      .Method("RemoveBundleReleaseMapByRelPath", &ResMgr::RemoveBundleReleaseMapByRelPath, "(relPath)")
      .Method("RemoveBundleSelfReleaseMapByRelPath", &ResMgr::RemoveBundleSelfReleaseMapByRelPath, "(relPath)")
      .Method("AddBundleReleaseMapByName", &ResMgr::AddBundleReleaseMapByName, "(name)")
      .Method("RemoveBundleReleaseMapByName", &ResMgr::RemoveBundleReleaseMapByName, "(name)")
      .Method("AddBundleSelfReleaseMapByName", &ResMgr::AddBundleSelfReleaseMapByName, "(name)")
      .Method("RemoveBundleSelfReleaseMapByName", &ResMgr::RemoveBundleSelfReleaseMapByName, "(name)")
      .Method("RealeaseBundleHandle", &ResMgr::RealeaseBundleHandle, "(currentTime) The timed release pass")
      .Static("DisposeAll", &ResMgr::DisposeAll)
      // Typed assets
      .Method("GetPrefab", &ResMgr::GetPrefab, "(path) An object template")
      .Method("Instantiate", &ResMgr::Instantiate, "(path) A new instance of an object template")
      .Method("GetMesh", &ResMgr::GetMesh, "(path)")
      .Method("GetMaterial", &ResMgr::GetMaterial, "(materialName)")
      .Method("GetSingleSprite", &ResMgr::GetSingleSprite, "(sprite)")
      .Method("LoadSpriteAtlasSync", &ResMgr::LoadSpriteAtlasSync, "(atlasName)")
      .Method("GetText", &ResMgr::GetText, "(relPath) The text of a text asset")
      .Method("LoadBytesFromBundle", &ResMgr::LoadBytesFromBundle, "(relPath) The bytes of a text asset")
      .Method("GetAudioClip", &ResMgr::GetAudioClip, "(relPath)")
      .Method("GetTexture2D", &ResMgr::GetTexture2D, "(relPath)")
      .Method("LoadTextureSync", &ResMgr::LoadTextureSync, "(relPath)")
      .Method("GetAnimatorController", &ResMgr::GetAnimatorController, "(resName)")
      .Method("LoadSpineSync", &ResMgr::LoadSpineSync, "(path) Skeleton data, or nil (warning) on any error")
      .Method("GetSprite", &ResMgr::GetSprite, "(atlasName, spriteName) A sprite of an atlas")
      .Method("LoadPrefab", [](ResMgr& m, std::string path) { return HostedTask::Start(TaskHost(nullptr), m.LoadPrefab(std::move(path))); },
              "(path) GetPrefab as a task of the game's task host")
      .Method("LoadPrefab",
              [](ResMgr& m, std::string path, Component* host) {
                // A null host falls back to the choice TaskHost makes for the one-argument form,
                // so passing no component is not an error by itself. LoadPrefab creates the
                // operation and HostedTask::Start takes it together with the host; the path is
                // moved because it is not read again here.
                return HostedTask::Start(TaskHost(host), m.LoadPrefab(std::move(path)));
              },
              "(path, host) GetPrefab as a task of the caller's component")
      .Method("LoadMaterial",
              [](ResMgr& m, std::string name) { return HostedTask::Start(TaskHost(nullptr), m.LoadMaterial(std::move(name))); },
              "(materialName) GetMaterial as a task of the game's task host")
      .Method("LoadMaterial",
              [](ResMgr& m, std::string name, Component* host) {
                return HostedTask::Start(TaskHost(host), m.LoadMaterial(std::move(name)));
              },
              "(materialName, host) GetMaterial as a task of the caller's component")
      .Method("LoadSpriteAtlas",
              [](ResMgr& m, std::string name) { return HostedTask::Start(TaskHost(nullptr), m.LoadSpriteAtlas(std::move(name))); },
              "(atlasName) LoadSpriteAtlasSync as a task of the game's task host")
      .Method("LoadSpriteAtlas",
              [](ResMgr& m, std::string name, Component* host) {
                return HostedTask::Start(TaskHost(host), m.LoadSpriteAtlas(std::move(name)));
              },
              "(atlasName, host) LoadSpriteAtlasSync as a task of the caller's component")
      .Method("Release", static_cast<bool (ResMgr::*)(ObjectTemplate*)>(&ResMgr::Release), "(obj) One release of a registered asset")
      .Method("Release", static_cast<bool (ResMgr::*)(Texture2D*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(Material*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(SpriteAtlas*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(Sprite*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(TextAsset*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(AudioClip*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(AnimationClip*)>(&ResMgr::Release))
      .Method("Release", static_cast<bool (ResMgr::*)(AnimatorController*)>(&ResMgr::Release))
      .Method("UnloadTexure", &ResMgr::UnloadTexure, "(path)")
      .Method("UnloadSpine", &ResMgr::UnloadSpine, "(path)")
      .Method("ReleaseTexture2D", &ResMgr::ReleaseTexture2D, "(name) Unregisters and unloads")
      .Method("ReleaseMaterial", &ResMgr::ReleaseMaterial, "(name)")
      .Method("ReleaseSpriteAtlas", &ResMgr::ReleaseSpriteAtlas, "(name)")
      .Method("ReleaseSprite", &ResMgr::ReleaseSprite, "(name)")
      .Method("ReleaseTextAsset", &ResMgr::ReleaseTextAsset, "(name)")
      .Method("ReleaseAudioClip", &ResMgr::ReleaseAudioClip, "(name)")
      .Method("ReleaseAnimation", &ResMgr::ReleaseAnimation, "(name)")
      .Method("ReleaseRuntimeAnimatorController", &ResMgr::ReleaseRuntimeAnimatorController, "(name)")
      .Method("ReleaseGameObject", &ResMgr::ReleaseGameObject, "(name) Unregisters an object template")
      .Method("DownloadImage",
              [](ResMgr& m, std::string userId, std::string url) {
                return HostedTask::Start(TaskHost(nullptr), m.DownloadImage(std::move(userId), std::move(url)));
              },
              "(userId, url) Downloads an image as a task of the game's task host; GetImage(userId) has it when done")
      .Method("DownloadImage",
              [](ResMgr& m, std::string userId, std::string url, Component* host) {
                // With a host given, neither the game root nor the launcher is consulted, so the
                // task is tied to the caller's component.
                return HostedTask::Start(TaskHost(host), m.DownloadImage(std::move(userId), std::move(url)));
              },
              "(userId, url, host) The same as a task of the caller's component")
      .Method("GetImage", &ResMgr::GetImage, "(key)")
      .Method("GetTexture2DByFullPath", &ResMgr::GetTexture2DByFullPath, "(fullPath) A texture decoded from a file")
      .Method("ScreenShootToTex2d", [](ResMgr& m) { return HostedTask::Start(TaskHost(nullptr), m.ScreenShootToTex2d()); },
              "Reads the screen back at the end of this frame, as a task of the game's task host")
      .Method("ScreenShootToTex2d",
              [](ResMgr& m, Component* host) { return HostedTask::Start(TaskHost(host), m.ScreenShootToTex2d()); },
              "(host) The same as a task of the caller's component")
      .Method("GetScreenShot", &ResMgr::GetScreenShot)
      .Method("SetLanguage", &ResMgr::SetLanguage, "(language) Loads i18n/i18n_<language>")
      .Method("ChangeLanguage", &ResMgr::ChangeLanguage, "(path) Installs a translation")
      .Static("GetLinkMultiplePath", &ResMgr::GetLinkMultiplePath, "(dir, resName) A file or directory found below dir")
      .Property("urlTextureList", &UrlTextures, "Downloaded images by user id (a copy of the live entries)")
      .Property("I18nList", [](const ResMgr&) { return lua::StringMapProxy{I18nAccess()}; },
                [](ResMgr& m, const lua::StringMapEntries& list) {
                  // Assignment replaces the whole map with the given entries, and paths missing
                  // from the new list are dropped. Proxies a script obtained earlier show the new
                  // content, because I18nAccess reads the member again at each access.
                  m.I18nList = {list.items.begin(), list.items.end()};
                },
                "Translation path -> XML text that ChangeLanguage prefers to the bundles (a live view scripts can write)")
      // Script loading
      .Static("GetLuaFile", &ResMgr::GetLuaFile, "(relPath) A Lua module's bytes from the script bundles")
      .Static("doPreloadLua", &ResMgr::doPreloadLua, "(prefix, relPath) Loads Lua/relPath as a script archive")
      .Method("UpdateNet", &ResMgr::UpdateNet, "(content) Stores a Base64 script archive as Lua/clientNet.zip")
      .Static("GetPbFile", &ResMgr::GetPbFile, "The protocol schema, or nil")
      .StaticProperty("pbFile", [] { return ResMgr::GetPbFile(); },
                      [](std::optional<Bytes> bytes) { ResMgr::SetPbFile(std::move(bytes)); })
      // Background downloads
      .Static("InitDownTask", &ResMgr::InitDownTask, "A new download manager (scheduling starts with ReStartDown)")
      .Static("SetTaskCore", &ResMgr::SetTaskCore, "(core, kbs) At most min(core, 8) downloads; kbs x core KB receive buffers")
      .Static("TaskEnqueue", [](const lua::LuaTable& info) { ResMgr::TaskEnqueue(ReadTaskInfo(info)); },
              "(taskInfo: table) Queues {saveName, bundleName, resUrl, md5, totalSize, errorCount, callback, process}")
      .Static("TaskUpdateOrder", &ResMgr::TaskUpdateOrder,
              "(saveName, timestamp, manualFirst) Priority (larger first; 0 never starts); manualFirst pushes it ahead")
      .Static("ReStartDown", &ResMgr::ReStartDown, "Starts the scheduling loop on the launcher component")
      .Static("StopDown", &ResMgr::StopDown, "Stops the scheduling loop; running requests are ignored until restarted")
      .Static("SetLuaLoadResFun",
              [](lua::LuaFunction fn) {
                // fn is captured by value, so the stored loader keeps the script function after
                // this call ends. The assignment goes through Mgr(), which throws std::logic_error
                // when there is no download manager.
                ResMgr::SetLuaLoadResFun([fn](const std::string& path, const std::any& cb,
                                              const std::function<void(const std::string&)>& done) {
                  // cb is expected in one of two shapes: a LuaValue from the script overload of
                  // DownLoadResByLua, or a std::function from the C++ overload. any_cast on a
                  // pointer gives null when the stored type differs, so the branches try them in
                  // turn, and any other content is replaced by an empty LuaValue. done is passed
                  // in each case, so the loader can report through it whatever cb holds.
                  GuardedCall("dynamic load", [&] {
                    // The caller's own callback as it gave it: a script's function is passed on as is.
                    if (const auto* script = std::any_cast<lua::LuaValue>(&cb)) fn.Call(path, *script, done);
                    else if (const auto* native = std::any_cast<std::function<void(const std::string&)>>(&cb))
                      fn.Call(path, *native, done);
                    else fn.Call(path, lua::LuaValue(), done);
                  });
                });
              },
              "(dynamicLoad: function(resPath, cb, done)) The function DownLoadResByLua calls")
      .Static("DownLoadResByLua",
              [](const std::string& resPath, lua::LuaFunction cb) {
                // cb travels twice: inside the std::any, for a loader that wants the script's own
                // function, and inside a native lambda that calls it with the text. The conversion
                // to LuaValue is needed because any_cast matches the exact type; a LuaFunction
                // stored as it is would match neither branch in SetLuaLoadResFun. Without a
                // download manager the call does nothing, and cb is not called.
                ResMgr::DownLoadResByLua(resPath, std::any(lua::LuaValue(cb)),
                                         [cb](const std::string& text) { cb.Call(text); });
              },
              "(resPath, cb(path)) Calls the stored function with (resPath, cb, a function calling cb)")
      .Static("ClearDownloadMgr", &ResMgr::ClearDownloadMgr, "Disposes the download manager")
      .StaticProperty("_donwMgr", [] { return ResMgr::_donwMgr; });

  using GameEngine::Download::DownloadManager;
  // TaskCount and DowningCount are methods in C++ but properties for scripts, so each read calls
  // the manager again; the results are cast to int64_t to give scripts a signed integer.
  lua::Class<DownloadManager>("DownloadManager", "The background download manager (ResMgr._donwMgr; nil before InitDownTask)")
      .Namespace("GameEngine.Download")
      .Field("Max_Buff_Size", &DownloadManager::Max_Buff_Size)
      .Field("_maxDownCore", &DownloadManager::_maxDownCore)
      .Field("_percentCall", &DownloadManager::_percentCall)
      .Property("TaskCount", [](const DownloadManager& m) { return static_cast<int64_t>(m.TaskCount()); })
      .Property("DowningCount", [](const DownloadManager& m) { return static_cast<int64_t>(m.DowningCount()); });
  // The Assets set is not exposed here. UsedAt is in whole seconds since the epoch and is updated
  // by each RetainBundle call, but not by a release.
  lua::Class<RefInfo>("RefInfo", "A bundle's reference record")
      .Field("RelPath", &RefInfo::RelPath)
      .Field("RefCount", &RefInfo::RefCount)
      .Field("UsedAt", &RefInfo::UsedAt);
}

}  // namespace shell
