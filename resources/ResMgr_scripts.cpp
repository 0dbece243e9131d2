// ResMgr: Lua modules from script bundles, zip archives of scripts and the protocol schema.
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/Log.h"
#include "engine/LuaModule.h"
#include "engine/Util.h"
#include "platform/assets/TextAsset.h"
#include "platform/base/EngineLog.h"
#include "platform/lua/LuaEnv.h"
#include "platform/storage/ZipEntry.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"
#include "resources/ResMgr.h"
#include "resources/ResMgrState.h"
#include "platform/base/Text.h"

namespace shell {
namespace {

// Largest protocol schema taken from a script archive.
constexpr uint64_t kMaxSchemaBytes = 16u << 20;

ResMgrState& St() { return ResMgrState::Get(); }

using text::Lower;

const std::string& LuaAssetName(const std::string& source) {
  auto& names = St().luaAssetNames;
  auto it = names.find(source);
  if (it == names.end()) it = names.emplace(source, BundleNaming::TransBundleName(source)).first;
  return it->second;
}

// Whether a script build (the configuration bundle) is present, without logging.
bool HasScriptBuild() {
  KResourceModule::Instance();
  const std::string confs = KResourceModule::BundlesPathRelative + "confs";
  std::error_code ec;
  if (KResourceModule::UseDocFiles && std::filesystem::is_regular_file(KResourceModule::DocumentPath() + confs, ec))
    return true;
  try {
    return CorvelAndroidPlugin::isAssetExists(confs);
  } catch (const std::exception&) {
    return false;  // no in-app area at all
  }
}

// The Lua host finds modules in the script bundles. Without a script build (a loose-file
// development run) the provider finds nothing and the other searchers run.
[[maybe_unused]] const bool kLuaFileProvider = [] {
  LuaModule::SetLuaFileProvider([](const std::string& relPath) -> std::vector<uint8_t> {
    if (!HasScriptBuild()) return {};
    return ResMgr::GetLuaFile(relPath);
  });
  return true;
}();

// A module of the script build is named by its source file ("lua/<group>/<path>.lua"), so
// its errors and tracebacks point at the file the programmer edits.
[[maybe_unused]] const bool kScriptNameProvider = [] {
  LuaModule::SetScriptNameProvider([](const std::string& relPath) -> std::string {
    if (!HasScriptBuild()) return {};  // modules of another provider keep their names
    try {
      const auto& map = BundleDataConfig::LuaFileMap();
      auto it = map.find(Lower(relPath) + ".lua");
      return it == map.end() ? std::string() : "lua/" + it->second;
    } catch (const std::exception&) {
      return {};
    }
  });
  return true;
}();

// Scripts ask whether a script file is packaged: the in-app area answers.
[[maybe_unused]] const bool kScriptExistsProvider = [] {
  LuaModule::SetScriptExistsProvider(
      [](const std::string& relPath) { return KResourceModule::IsStreamingAssetsExists(relPath); });
  return true;
}();

}  // namespace

Bytes ResMgr::GetLuaFile(std::string_view relPath) {
  const std::string source = Lower(relPath) + ".lua";
  GetBundleSetting();  // the rules first, as the configuration bundle gives them
  ResMgrState::InstallConfigReader();
  const auto& map = BundleDataConfig::LuaFileMap();
  if (auto it = map.find(source); it != map.end()) {
    const std::string& mapped = it->second;
    const std::string group = mapped.substr(0, mapped.find('/'));
    const std::string bundleName = GetBundleName("ldt/" + group);
    auto& scripts = St().luaLoadedBundle;
    AssetBundle* bundle = nullptr;
    if (auto b = scripts.find(bundleName); b != scripts.end()) bundle = b->second.Get();
    if (!bundle) {
      auto bytes = LoadFileBytes(KResourceModule::BundlesPathRelative + bundleName, false);
      if (!bytes) throw std::runtime_error("script bundle " + bundleName + " of " + source + " not found");
      bundle = AssetBundle::LoadFromMemory(Util::Strip(*bytes), KResourceModule::BundlesPathRelative + bundleName);
      if (!bundle) throw std::runtime_error("script bundle " + bundleName + " of " + source + " cannot be opened");
      scripts[bundleName] = bundle;
    }
    if (auto* text = bundle->LoadAsset<TextAsset>(LuaAssetName(source))) return text->bytes();
  }
  if (source != Lower(std::string(lua::LuaEnv::kHelperModule) + ".lua")) Log::Error("Lua not found: " + source);
  return {};
}

std::optional<Bytes> ResMgr::LoadLuaText(std::string_view name) {
  return LoadFileBytes("Lua/" + std::string(name) + ".lua", true);
}

void ResMgr::doPreloadLua(const std::string& prefix, const std::string& relPath) {
  std::optional<std::string> fullPath;
  if (KResourceModule::GetResourceFullPath("Lua/" + relPath, false, fullPath, true) != GetResourceFullPathType::Invalid)
    loadLuaZip(prefix, *fullPath);
}

void ResMgr::loadLuaZip(const std::string& prefix, const std::string& zipFullPath) {
  Bytes content;
  constexpr std::string_view kJar = "jar:file://";
  if (zipFullPath.starts_with(kJar)) {
    // An in-app archive inside the package: read it through the asset helper.
    size_t bang = zipFullPath.find("!/assets/");
    if (bang == std::string::npos) throw std::runtime_error("loadLuaZip: bad package URL " + zipFullPath);
    content = KResourceModule::LoadSyncFromStreamingAssets(zipFullPath.substr(bang + 9));
  } else {
    content = KResourceModule::ReadAllBytes(zipFullPath);
  }
  content = Util::Strip(content);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(content.data(), content.size(), 0, &error);
  zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    std::string why = zip_error_strerror(&error);
    if (src) zip_source_free(src);
    zip_error_fini(&error);
    throw std::runtime_error("loadLuaZip: " + zipFullPath + " is no zip archive: " + why);
  }
  zip_error_fini(&error);
  // Only the schema entry is kept, so only it is read (the others would be dropped unread
  // either way); its length is bounded by the archive's own and by a limit.
  const uint64_t limit = std::min<uint64_t>(kMaxSchemaBytes, uint64_t(content.size()) * ZipEntry::kMaxInflateRatio);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* entryName = zip_get_name(archive, zip_uint64_t(i), 0);
    if (!entryName) continue;
    std::string name = entryName;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::string fullName = prefix + name;
    if (fullName != "Lua/gen/net/protocol.pb") continue;
    std::string why;
    std::optional<Bytes> bytes = ZipEntry::Read(archive, zip_uint64_t(i), limit, &why);
    if (!bytes) {
      Log::Warning("loadLuaZip: entry {0} of {1} skipped: {2}", name, zipFullPath, why);
      continue;
    }
    St().pbFile = std::move(*bytes);
  }
  zip_discard(archive);
}

void ResMgr::UpdateNet(std::string_view content) {
  Bytes bytes = Util::FromBase64String(content);
  Util::WriteFile(KResourceModule::DocumentPath() + "Lua/clientNet.zip", bytes, false);
}

void ResMgr::copyLuaFile(std::string_view relPath) {
  if (!KResourceModule::CheckAreaPath(relPath, "copyLuaFile")) return;
  Bytes bytes = LoadInAppFileBytes(relPath);
  std::string target = KResourceModule::DocumentPath() + std::string(relPath);
  Util::WriteFile(target, bytes, false);
  Log::Info("copyFile: {0} -> {1}", relPath, target);
}

std::optional<Bytes> ResMgr::GetPbFile() { return St().pbFile; }
void ResMgr::SetPbFile(std::optional<Bytes> bytes) { St().pbFile = std::move(bytes); }

const std::map<std::string, Ref<AssetBundle>>& ResMgr::GetLuaLoadedBundles() { return St().luaLoadedBundle; }

}  // namespace shell
