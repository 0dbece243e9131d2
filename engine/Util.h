#pragma once
// Static helpers shared by scripts and native code: conversion and time, GBK text length,
// emoji filtering, hashing, gzip and zip, files, preferences, device and language queries,
// memory housekeeping and scene/texture helpers. Main thread unless noted.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/Texture.h"
#include "platform/base/Math.h"
#include "platform/lua/LuaHandle.h"
#include "platform/scene/SceneObject.h"

namespace shell {

using Bytes = std::vector<uint8_t>;

class Util {
 public:
  // Signature of the bridge's native byte transformations: returns a malloc'd buffer (or
  // null) and its length in *outlen.
  using NativeTransform = uint8_t* (*)(const uint8_t* content, int len, int* outlen);

  // Name of the Lua bridge's native library that exports `escape` and `strip`.
  static constexpr const char* LUADLL = "lumora_lua";

  // System-language name -> game language code, in insertion order; scripts may change it.
  static std::vector<std::pair<std::string, std::string>>& languages();
  // The placeholder pattern of localised texts ({name:a|b}); SinglePattern finds its first match.
  static constexpr const char* LocalizationReg = "{.*?:.*?\\|.*?}";
  // Slot scripts may set and read; nothing native invokes it.
  static std::function<void(const std::string& arg, Object* target)> Click;

  // --- Conversion and time ---
  // Numbers round to the nearest integer (ties to even); text must be an integer.
  // Throws std::invalid_argument / std::out_of_range.
  static int32_t Int(double value);
  static int32_t Int(std::string_view text);
  static int64_t Long(double value);
  static int64_t Long(std::string_view text);
  // 32-bit float rounded to 2 decimals, ties to even.
  static float Float(double value);
  static float Float(std::string_view text);
  // Integers: [min, max) ; floats: [min, max].
  static int Random(int min, int max);
  static float Random(float min, float max);
  static std::string Uid(std::string_view uid);
  static int64_t GetTime();
  static int64_t GetNowMS();
  static int64_t GetTimestamp();
  static std::string GetBaseVersion(std::string_view version);

  // --- Text ---
  static int GetGBLength(std::string_view utf8String);
  static std::string GetStringByLimit(std::string_view utf8String, int limit);
  static std::string ClearEmoji(std::string_view str);
  // {name:a|b} -> {"name", "a", "b"}; nullopt without such a placeholder.
  static std::optional<std::vector<std::string>> SinglePattern(std::string_view srcstr);

  // --- Hashing (lower-case hex) ---
  static std::string md5(std::string_view source);
  static std::string md5str(std::string_view source);
  static std::string md5bytes(const Bytes* data);
  static std::string md5bytes(std::span<const uint8_t> data);
  static std::string MD5ForBytes(std::span<const uint8_t> data);
  static std::string GetHexString(std::span<const uint8_t> digest);
  static std::string md5file(const std::string& file);
  // "" with "=md5验证失败=" + error logged when the stream fails.
  static std::string Md5FileStream(std::istream& reader);
  static std::string MD5Path(const std::string& source);
  static std::string MD5ToPath(const std::string& md5);

  // --- Compression and archives ---
  static Bytes Zip(std::span<const uint8_t> bytes);
  static Bytes Zip(std::string_view str);
  // Throws std::runtime_error for data that is not gzip.
  static std::string Unzip(std::span<const uint8_t> bytes);
  static Bytes UnzipBytes(std::span<const uint8_t> bytes);
  // Unzip for data from outside: throws std::length_error as soon as the text would grow
  // past `limit` bytes (a small body that inflates to gigabytes stops there).
  static std::string UnzipAtMost(std::span<const uint8_t> bytes, size_t limit);
  static void ZipFolder(const std::string& targetDir, const std::string& zipFile);
  static void PackZip(const std::string& source, const std::string& target);
  static void CopyTo(std::istream& src, std::ostream& dest);
  // The bridge's escape/strip with the calling rule: empty input as is, output length 0
  // leaves the input unchanged.
  static Bytes Escape(const Bytes& content);
  static Bytes Strip(const Bytes& content);
  static uint8_t* escape(const uint8_t* content, int len, int* outlen);
  static uint8_t* strip(const uint8_t* content, int len, int* outlen);
  // Replaces the native pair (null restores the bridge library's BundleWrap pair).
  static void SetNativeTransforms(NativeTransform escapeFn, NativeTransform stripFn);
  // Standard Base64 (white space ignored). Throws std::invalid_argument on bad input.
  static Bytes FromBase64String(std::string_view str);
  static std::string ToBase64String(std::span<const uint8_t> bytes);

  // --- Files and directories (full paths) ---
  static void WriteFile(const std::string& path, std::span<const uint8_t> bytes, bool compress);
  static void WriteTextFile(const std::string& path, std::string_view content, bool compress);
  static void EnsureHaveDir(const std::string& path);
  static void DeleteFile(const std::string& path);
  static void DeleteDir(const std::string& path);
  static void DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName,
                            const std::vector<std::string>& ignores);
  static bool IsIgnoreFile(const std::string& path);
  static int64_t fileSize(const std::string& file);
  static std::string GetFileText(const std::string& path);

  // --- Preferences ---
  static std::string GetPlayerData(std::string_view key);
  static void SetPlayerData(std::string_view key, std::string_view value);
  static void CleanPlayerData();

  // --- Device, platform and language ---
  static std::string GetLocalLanguage();
  static std::string GetLanguageCode();
  static std::string GetCountry();
  static std::string GetDevice();
  static std::string GetDeviceMemory();
  static int GetProcessorCount();
  static int GetSystemInfoProcessorFrequency();
  static std::string GetDeviceOS() { return "Android"; }
  static std::string GetPlatformStr() { return "ANDROID"; }
  static bool IsAndroid() { return true; }
  static bool IsIos() { return false; }
  static bool IsWin() { return false; }
  static bool IsEditor() { return false; }
  static std::string GetPlatformUrl();
  // addfam 0: last IPv4 unicast address; 1: last IPv6 one; "" when none; nullopt for IPv6
  // on a host without IPv6 support.
  static std::optional<std::string> GetLocalIP(int addfam);
  static std::string ModeInfo() { return ""; }

  // --- Memory and engine helpers ---
  // Collector run by MonoGc: the Lua host installs the full collection of its environment
  // when it creates one.
  static void SetGcHook(std::function<void()> hook);
  // A full collection; logs its duration.
  static void MonoGc();
  // Unloads the assets nothing uses any more (AssetStore::UnloadUnusedAssets); logs the time.
  static void ResourcesUnloadUnusedAssets();
  static void GetStartMemoryLeakCheck() {}
  static void GetCurrentMemoryLeakCheck() {}
  static void GetConpareMemoryLeakCheck() {}
  static void SetMultiTouchEnabled(bool value);
  static bool MultiTouchEnabled();
  static SceneObject* Child(SceneObject* go, std::string_view subnode);
  static Transform* Child(Transform* go, std::string_view subnode);
  static SceneObject* Peer(SceneObject* go, std::string_view subnode);
  static Transform* Peer(Transform* go, std::string_view subnode);
  template <class T>
  static T* Get(SceneObject* go, std::string_view subnode) {
    SceneObject* child = Child(go, subnode);
    return child ? child->GetComponent<T>() : nullptr;
  }
  template <class T>
  static T* Add(SceneObject* go) {
    if (!go) return nullptr;
    for (T* old : go->GetComponents<T>()) SceneObject::DestroyImmediate(old);
    return go->AddComponent<T>();
  }
  static void ClearChild(SceneObject* go);
  // A new material copied from `mat`, held by the asset store (AssetStore::Unload frees it);
  // null for null.
  static Material* GetNewMat(const Material* mat);
  // A new sprite over a rectangle of `texture`, held by the asset store. Throws
  // std::invalid_argument for a null texture or a rectangle outside it.
  static Sprite* SpriteCreate(Texture2D* texture, Rect rect, Vector2 pivot);
  static float ParticleSystemLength(Transform* transform);
  static std::string Tex2Base64(Texture2D* ntex);

  // --- Calls into the scripts and device identifiers ---
  // Requires module `luaPath`, which must return a table (else "{0} Script Must Return Lua
  // Table with functions!" is logged and AssertError thrown), and calls its function at the
  // dotted path `func` with `args`: every result, or nullopt (and no call) when the function
  // is missing. Lua errors propagate as lua::Error. Main thread.
  static std::optional<std::vector<lua::LuaValue>> CallScriptMethod(std::string_view luaPath, std::string_view func,
                                                                    const std::vector<lua::LuaValue>& args);
  // The same on a given table.
  static std::optional<std::vector<lua::LuaValue>> CallMethod(const lua::LuaTable& table, std::string_view func,
                                                              const std::vector<lua::LuaValue>& args);
  // Where the device identifiers come from; the SDK bridge and the device services install
  // them ("" until then).
  struct DeviceIdSources {
    std::function<std::string()> udid;      // the crash-report / funnel device id
    std::function<std::string()> deviceId;  // the SDK's device id
    std::function<std::string()> adId;      // the advertising id (may block; run off the main thread)
  };
  static void SetDeviceIdSources(DeviceIdSources sources);
  static std::string GetUdid();
  // The SDK's device id; logs the warning "获取设备ID为 " + id.
  static std::string GetDeviceId();
  // Looks the advertising id up on a worker thread and raises the event "SetAdVertisingID"
  // with it (queued for the scripts' XLuaEvent.Update). Any thread.
  static void GetDeviceAdId();
  // Waits for an advertising-id lookup still running (shutdown, tests).
  static void WaitDeviceAdId();
};

class Debugger {
 public:
  static bool LuaDebugEnable() { return false; }
  static void SetLuaDebugEnable(bool value) { luaDebugEnable_ = value; }
  static int ConnectType() { return 0; }
  static void SetConnectType(int value) { connectType_ = value; }

 private:
  static inline bool luaDebugEnable_ = false;
  static inline int connectType_ = 0;
};

}  // namespace shell
