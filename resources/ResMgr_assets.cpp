// ResMgr: the per-kind asset registry, typed asset access and release, texture helpers
// and translations.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <type_traits>

#include "engine/Log.h"
#include "platform/assets/AnimationClip.h"
#include "platform/assets/AnimatorController.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/Material.h"
#include "platform/assets/Mesh.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/assets/ScreenBuffer.h"
#include "platform/assets/SkeletonData.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/timeline/TimelineAsset.h"
#include "platform/assets/Texture.h"
#include "platform/base/EngineLog.h"
#include "platform/ui/TranslationSource.h"
#include "platform/web/WebRequest.h"
#include "resources/ResMgr.h"
#include "platform/base/Text.h"

namespace shell {
namespace {

int64_t NowSeconds() {
  using namespace std::chrono;
  return static_cast<int64_t>(std::llround(duration<double>(system_clock::now().time_since_epoch()).count()));
}

using text::Lower;

}  // namespace

// --- Registry ---

template <class T>
void SAsset<T>::Del() {
  LoadedSAssets::Del<T>(RelPath);
}

template <class T>
SAssetDict<T>& LoadedSAssets::Dict() {
  static auto* dict = new SAssetDict<T>();  // outlives static destructors of users
  return *dict;
}

template <class T>
void LoadedSAssets::Add(const std::string& relPath, T* obj, const std::string& bundlePath) {
  auto& d = Dict<T>();
  auto e = std::make_shared<SAsset<T>>();
  e->RelPath = relPath;
  e->Object = obj;
  e->RefCount = 1;
  e->UsedAt = NowSeconds();
  e->BundlePath = bundlePath.empty() ? relPath : bundlePath;
  if (auto old = d.Loaded.find(relPath); old != d.Loaded.end()) {
    ResMgr::ForgetBundleAsset(old->second->BundlePath, old->second);
    d.index.erase(Key(old->second->Object.Handle()));
  }
  d.Loaded[relPath] = e;
  if (obj) d.index.try_emplace(Key(obj->Handle()), relPath);
  ResMgr::RetainBundle(e->BundlePath, e);
}

template <class T>
T* LoadedSAssets::Get(std::string_view relPath) {
  auto& d = Dict<T>();
  auto it = d.Loaded.find(relPath);
  if (it == d.Loaded.end()) return nullptr;
  auto e = it->second;
  ++e->RefCount;
  e->UsedAt = NowSeconds();
  ResMgr::RetainBundle(e->BundlePath, e);
  return e->Object.Get();
}

template <class T>
bool LoadedSAssets::Contains(std::string_view relPath) {
  return Dict<T>().Loaded.count(relPath) > 0;
}

template <class T>
void LoadedSAssets::Del(std::string_view relPath) {
  auto& d = Dict<T>();
  auto it = d.Loaded.find(relPath);
  if (it == d.Loaded.end()) return;
  auto e = it->second;
  d.Loaded.erase(it);
  d.index.erase(Key(e->Object.Handle()));
  ResMgr::ForgetBundleAsset(e->BundlePath, e);
  if constexpr (!std::is_same_v<T, ObjectTemplate>) AssetStore::Unload(e->Object.Get());
}

template <class T>
bool LoadedSAssets::Release(T* obj) {
  if (!obj) return false;
  auto& d = Dict<T>();
  auto it = d.index.find(Key(obj->Handle()));
  if (it == d.index.end()) return false;
  std::string path = it->second;
  return Release<T>(std::string_view(path));
}

template <class T>
bool LoadedSAssets::Release(std::string_view relPath) {
  auto& d = Dict<T>();
  auto it = d.Loaded.find(relPath);
  if (it == d.Loaded.end() || it->second->RefCount == 0) return false;
  auto e = it->second;
  if (e->RefCount-- == 1) Del<T>(relPath);
  ResMgr::ReleaseBundle(e->BundlePath);
  return true;
}

template <class T>
T* LoadedSAssets::UnloadAsset(std::string_view relPath) {
  auto& d = Dict<T>();
  auto it = d.Loaded.find(relPath);
  if (it == d.Loaded.end()) return nullptr;
  auto e = it->second;
  ResMgr::ReleaseBundle(e->BundlePath);
  if (auto again = d.Loaded.find(relPath); again != d.Loaded.end() && again->second == e) d.Loaded.erase(again);
  d.index.erase(Key(e->Object.Handle()));
  ResMgr::ForgetBundleAsset(e->BundlePath, e);
  return e->Object.Get();
}

template <class T>
void LoadedSAssets::Clean() {
  Dict<T>().Loaded.clear();
  Dict<T>().index.clear();
}

// --- Generic lookup ---

template <class T>
T* ResMgr::GetAsset(std::string_view name, std::string_view /*extension*/) {
  const std::string n(name);
  if (T* hit = LoadedSAssets::Get<T>(n)) return hit;
  const std::string bundleName = GetBundleName(n);
  if (bundleName.empty()) {
    Log::Error("GetAsset failed: no bundle name, bundleName: {0}, name: {1}", bundleName, n);
    return nullptr;
  }
  AssetBundle* bundle = Instance().LoadBundleSync(bundleName, false);
  if (!bundle) {
    Log::Error("GetAsset failed: bundle not loaded, bundleName: {0}, name: {1}", bundleName, n);
    return nullptr;
  }
  T* asset = bundle->LoadAsset<T>(GetAssetName(n));
  if (!asset) return nullptr;
  try {
    if (LoadedSAssets::Contains<T>(n)) {
      Log::Error("该资源已经加载过  name   " + n + "   BundleName " + bundleName);
      return asset;
    }
    if (bundleName.starts_with("dynamicres/") || bundleName.starts_with("atlas/"))
      Instance().AddBundleSelfReleaseMapByRelPath(bundleName);
    LoadedSAssets::Add<T>(n, asset, bundleName);
  } catch (const std::exception& e) {
    Log::Error(e.what());
    EngineLog::Write(LogType::Log, "name   " + n + "   bundleName  " + bundleName);
  }
  return asset;
}

#define LUMORA_REGISTRY_KIND(T)                                                   \
  template class SAsset<T>;                                                       \
  template SAssetDict<T>& LoadedSAssets::Dict<T>();                               \
  template void LoadedSAssets::Add<T>(const std::string&, T*, const std::string&); \
  template T* LoadedSAssets::Get<T>(std::string_view);                            \
  template bool LoadedSAssets::Contains<T>(std::string_view);                     \
  template void LoadedSAssets::Del<T>(std::string_view);                          \
  template bool LoadedSAssets::Release<T>(T*);                                    \
  template bool LoadedSAssets::Release<T>(std::string_view);                      \
  template T* LoadedSAssets::UnloadAsset<T>(std::string_view);                    \
  template void LoadedSAssets::Clean<T>();                                        \
  template T* ResMgr::GetAsset<T>(std::string_view, std::string_view);

LUMORA_REGISTRY_KIND(ObjectTemplate)
LUMORA_REGISTRY_KIND(Texture2D)
LUMORA_REGISTRY_KIND(Mesh)
LUMORA_REGISTRY_KIND(Material)
LUMORA_REGISTRY_KIND(SpriteAtlas)
LUMORA_REGISTRY_KIND(Sprite)
LUMORA_REGISTRY_KIND(TextAsset)
LUMORA_REGISTRY_KIND(AudioClip)
LUMORA_REGISTRY_KIND(AnimationClip)
LUMORA_REGISTRY_KIND(AnimatorController)
LUMORA_REGISTRY_KIND(SkeletonData)
LUMORA_REGISTRY_KIND(TimelineAsset)
#undef LUMORA_REGISTRY_KIND

namespace {
template <class T>
std::shared_ptr<ISAsset> EntryIn(const Object* asset) {
  if (!dynamic_cast<const T*>(asset)) return nullptr;
  auto& d = LoadedSAssets::Dict<T>();
  auto path = d.index.find(LoadedSAssets::Key(asset->Handle()));
  if (path == d.index.end()) return nullptr;
  auto it = d.Loaded.find(path->second);
  return it == d.Loaded.end() ? nullptr : it->second;
}
}  // namespace

std::shared_ptr<ISAsset> LoadedSAssets::EntryOf(const Object* asset) {
  if (!asset) return nullptr;
  for (auto find : {&EntryIn<ObjectTemplate>, &EntryIn<Texture2D>, &EntryIn<Mesh>, &EntryIn<Material>,
                    &EntryIn<SpriteAtlas>, &EntryIn<Sprite>, &EntryIn<TextAsset>, &EntryIn<AudioClip>,
                    &EntryIn<AnimationClip>, &EntryIn<AnimatorController>, &EntryIn<SkeletonData>})
    if (auto e = find(asset)) return e;
  return nullptr;
}

// --- Typed getters ---

ObjectTemplate* ResMgr::GetPrefab(std::string_view path) { return GetAsset<ObjectTemplate>(path); }

SceneObject* ResMgr::Instantiate(std::string_view path) {
  ObjectTemplate* t = GetPrefab(path);
  return t ? t->Instantiate() : nullptr;
}

Mesh* ResMgr::GetMesh(std::string_view path) { return GetAsset<Mesh>(path); }
Material* ResMgr::GetMaterial(std::string_view materialName) { return GetAsset<Material>(materialName); }
Sprite* ResMgr::GetSingleSprite(std::string_view sprite) { return GetAsset<Sprite>(Lower(sprite)); }
SpriteAtlas* ResMgr::LoadSpriteAtlasSync(std::string_view atlasName) { return GetAsset<SpriteAtlas>(Lower(atlasName)); }

std::optional<std::string> ResMgr::GetText(std::string_view relPath) {
  TextAsset* t = GetAsset<TextAsset>(relPath);
  if (!t) return std::nullopt;
  return t->text();
}

std::optional<Bytes> ResMgr::LoadBytesFromBundle(std::string_view relPath) {
  TextAsset* t = GetAsset<TextAsset>(relPath);
  if (!t) return std::nullopt;
  return t->bytes();
}

AudioClip* ResMgr::GetAudioClip(std::string_view relPath) { return GetAsset<AudioClip>(relPath); }
Texture2D* ResMgr::GetTexture2D(std::string_view relPath) { return GetAsset<Texture2D>(relPath); }
AnimatorController* ResMgr::GetAnimatorController(std::string_view resName) {
  return GetAsset<AnimatorController>(Lower(resName));
}

SkeletonData* ResMgr::LoadSpineSync(std::string_view path) {
  try {
    return GetAsset<SkeletonData>(path);
  } catch (const std::exception& e) {
    Log::Warning("LoadSpineSync failed: {0}: {1}", path, e.what());
    return nullptr;
  }
}

Sprite* ResMgr::GetSprite(std::string_view atlasName, std::string_view spriteName) {
  const std::string key = std::string(atlasName) + std::string(spriteName);
  if (Sprite* hit = LoadedSAssets::Get<Sprite>(key)) return hit;
  SpriteAtlas* atlas = LoadSpriteAtlasSync(atlasName);
  if (!atlas) {
    Log::Error("atlas is nil , atlasName---" + std::string(atlasName) + "spriteName----" + std::string(spriteName));
    return nullptr;
  }
  Sprite* sprite = atlas->GetSprite(spriteName);
  if (!sprite) {
    Log::Error("sprite is nil , atlasName---" + std::string(atlasName) + "spriteName----" + std::string(spriteName));
    return nullptr;
  }
  LoadedSAssets::Add<Sprite>(key, sprite, GetBundleName(atlasName));
  return sprite;
}

Task ResMgr::LoadPrefab(std::string path) {
  GetPrefab(path);
  co_return;
}
Task ResMgr::LoadMaterial(std::string materialName) {
  GetMaterial(materialName);
  co_return;
}
Task ResMgr::LoadSpriteAtlas(std::string atlasName) {
  LoadSpriteAtlasSync(atlasName);
  co_return;
}

// --- Release ---

bool ResMgr::Release(ObjectTemplate* obj) { return LoadedSAssets::Release<ObjectTemplate>(obj); }
bool ResMgr::Release(Texture2D* obj) { return LoadedSAssets::Release<Texture2D>(obj); }
bool ResMgr::Release(Material* obj) { return LoadedSAssets::Release<Material>(obj); }
bool ResMgr::Release(SpriteAtlas* obj) { return LoadedSAssets::Release<SpriteAtlas>(obj); }
bool ResMgr::Release(Sprite* obj) { return LoadedSAssets::Release<Sprite>(obj); }
bool ResMgr::Release(TextAsset* obj) { return LoadedSAssets::Release<TextAsset>(obj); }
bool ResMgr::Release(AudioClip* obj) { return LoadedSAssets::Release<AudioClip>(obj); }
bool ResMgr::Release(AnimationClip* obj) { return LoadedSAssets::Release<AnimationClip>(obj); }
bool ResMgr::Release(AnimatorController* obj) { return LoadedSAssets::Release<AnimatorController>(obj); }
bool ResMgr::UnloadTexure(std::string_view path) { return LoadedSAssets::Release<Texture2D>(path); }
bool ResMgr::UnloadSpine(std::string_view path) { return LoadedSAssets::Release<SkeletonData>(path); }

namespace {
template <class T>
void ReleaseAndUnload(std::string_view name) {
  if (T* obj = LoadedSAssets::UnloadAsset<T>(name)) AssetStore::Unload(obj);
}
}  // namespace

void ResMgr::ReleaseTexture2D(std::string_view name) { ReleaseAndUnload<Texture2D>(name); }
void ResMgr::ReleaseMaterial(std::string_view name) { ReleaseAndUnload<Material>(name); }
void ResMgr::ReleaseSpriteAtlas(std::string_view name) { ReleaseAndUnload<SpriteAtlas>(name); }
void ResMgr::ReleaseSprite(std::string_view name) { ReleaseAndUnload<Sprite>(name); }
void ResMgr::ReleaseTextAsset(std::string_view name) { ReleaseAndUnload<TextAsset>(name); }
void ResMgr::ReleaseAudioClip(std::string_view name) { ReleaseAndUnload<AudioClip>(name); }
void ResMgr::ReleaseAnimation(std::string_view name) { ReleaseAndUnload<AnimationClip>(name); }
void ResMgr::ReleaseRuntimeAnimatorController(std::string_view name) { ReleaseAndUnload<AnimatorController>(name); }
void ResMgr::ReleaseGameObject(std::string_view name) { LoadedSAssets::UnloadAsset<ObjectTemplate>(name); }

// --- Texture helpers ---

Task ResMgr::DownloadImage(std::string userId, std::string url) {
  if (urlTextureList.count(userId)) co_return;
  std::unique_ptr<WebRequest> request = WebRequest::Get(url);
  request->Send();
  WebRequest* r = request.get();
  co_await WaitUntil([r] { return r->isDone(); });
  auto tex = std::make_unique<Texture2D>(1200, 1200);
  const std::string& body = r->text();
  // A failed request or undecodable body leaves the placeholder pixels.
  tex->LoadImage({reinterpret_cast<const uint8_t*>(body.data()), body.size()});
  urlTextureList[userId] = AssetStore::Adopt(std::move(tex));
  request->Dispose();
}

Texture2D* ResMgr::GetImage(std::string_view key) {
  auto it = urlTextureList.find(key);
  return it == urlTextureList.end() ? nullptr : it->second.Get();
}

Texture2D* ResMgr::GetTexture2DByFullPath(const std::string& fullPath) {
  auto it = avatarFile.find(fullPath);
  if (it == avatarFile.end() || !it->second) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fullPath, ec)) return nullptr;
    Bytes bytes = KResourceModule::ReadAllBytes(fullPath);
    if (bytes.empty()) return nullptr;
    auto tex = std::make_unique<Texture2D>(width, height);
    if (tex->LoadImage(bytes)) avatarFile[fullPath] = AssetStore::Adopt(std::move(tex));
  }
  it = avatarFile.find(fullPath);
  if (it != avatarFile.end())
    if (Texture2D* t = it->second.Get()) return t;
  EngineLog::Write(LogType::Log, "图片尚未加载");
  return nullptr;
}

Task ResMgr::ScreenShootToTex2d() {
  co_await WaitEndOfFrame();
  RenderTexture& screen = ScreenBuffer::Rendered();
  const int w = screen.width(), h = screen.height();
  RenderTexture* previous = RenderTexture::active();
  RenderTexture::SetActive(&screen);
  auto tex = std::make_unique<Texture2D>(w, h, TextureFormat::RGB24);
  tex->ReadPixels(Rect{0, 0, float(w), float(h)}, 0, 0);
  tex->Apply();
  RenderTexture::SetActive(previous);
  temp = AssetStore::Adopt(std::move(tex));
}

Texture2D* ResMgr::GetScreenShot() { return temp.Get(); }

// --- Translations and file search ---

void ResMgr::SetLanguage(std::string_view language) {
  I18nList.clear();
  ChangeLanguage("i18n/i18n_" + std::string(language));
}

void ResMgr::ChangeLanguage(std::string_view path) {
  std::optional<std::string> xml;
  if (auto it = I18nList.find(path); it != I18nList.end())
    xml = it->second;
  else if (TextAsset* t = GetAsset<TextAsset>(path))
    xml = t->text();
  if (!xml) {
    Log::Error("ChangeLanguage: no translation at {0}", path);
    return;
  }
  TranslationSource::SetXml(*xml);
}

std::optional<std::string> ResMgr::GetLinkMultiplePath(const std::string& dir, const std::string& resName) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string direct = dir + "/" + resName;
  if (fs::is_regular_file(direct, ec)) return direct;
  if (!fs::is_directory(dir, ec)) {
    Log::Error("GetLinkMultiplePath: directory not found, dir: {0}, resName: {1}", dir, resName);
    return std::nullopt;
  }
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_directory(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name == resName) return dir + "/" + resName;
    if (auto found = GetLinkMultiplePath(dir + "/" + name, resName)) return found;
  }
  Log::Error("GetLinkMultiplePath: path not found, dir: {0}, resName: {1}", dir, resName);
  return std::nullopt;
}

}  // namespace shell
