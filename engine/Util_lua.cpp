#include <cstring>

#include "engine/Log.h"
#include "engine/Util.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaMapProxy.h"

namespace shell {
namespace {

// Util.CallScriptMethod(luaPath, func, ...) / Util.CallMethod(table, func, ...): the results,
// or nil when the function is missing.
int CallHelper(lua_State* L, bool byModule) {
  char error[1024] = {};
  int pushed = -1;
  {
    if (!byModule) luaL_checktype(L, 1, LUA_TTABLE);
    size_t n = 0, m = 0;
    const char* first = byModule ? luaL_checklstring(L, 1, &n) : nullptr;
    const char* func = luaL_checklstring(L, 2, &m);
    try {
      std::vector<lua::LuaValue> args;
      for (int i = 3; i <= lua_gettop(L); ++i) args.push_back(lua::LuaValue::FromStack(L, i));
      std::optional<std::vector<lua::LuaValue>> results =
          byModule ? Util::CallScriptMethod(std::string_view(first, n), std::string_view(func, m), args)
                   : Util::CallMethod(lua::LuaTable::FromStack(L, 1), std::string_view(func, m), args);
      if (!results) {
        lua_pushnil(L);
        pushed = 1;
      } else {
        if (!lua_checkstack(L, static_cast<int>(results->size()) + 1)) throw lua::Error("too many results");
        for (const auto& v : *results) v.Push(L);
        pushed = static_cast<int>(results->size());
      }
    } catch (const std::exception& e) {
      std::string text = e.what();
      if (dynamic_cast<const AssertError*>(&e)) text = std::string(first, n) + " Script Must Return Lua Table with functions!";
      std::strncpy(error, text.c_str(), sizeof(error) - 1);
    }
  }
  if (pushed >= 0) return pushed;
  return luaL_error(L, "%s", error);
}

using LanguageList = std::vector<std::pair<std::string, std::string>>;

LanguageList::iterator FindLanguage(const std::string& name) {
  auto& list = Util::languages();
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; });
}

// The language table keeps its insertion order: a new name goes last, a removed one leaves
// its place.
const std::shared_ptr<const lua::StringMapAccess>& LanguagesAccess() {
  static const auto access = std::make_shared<const lua::StringMapAccess>(lua::StringMapAccess{
      [] { return Util::languages(); },
      [](const std::string& name) -> std::optional<std::string> {
        auto it = FindLanguage(name);
        if (it == Util::languages().end()) return std::nullopt;
        return it->second;
      },
      [](const std::string& name, const std::optional<std::string>& code) {
        auto& list = Util::languages();
        auto it = FindLanguage(name);
        if (!code) {
          if (it != list.end()) list.erase(it);
        } else if (it != list.end()) {
          it->second = *code;
        } else {
          list.emplace_back(name, *code);
        }
      }});
  return access;
}

// Assigning a whole table: names already known keep their order, new ones follow in name
// order, names not given go.
void ReplaceLanguages(const LanguageList& given) {
  std::map<std::string, std::string> m(given.begin(), given.end());
  LanguageList next;
  for (auto& [name, code] : Util::languages())
    if (auto it = m.find(name); it != m.end()) {
      next.emplace_back(name, it->second);
      m.erase(it);
    }
  for (auto& e : m) next.push_back(e);
  Util::languages() = std::move(next);
}

// The script's Click handler (the slot keeps it; nothing native calls it but through the slot).
lua::LuaValue& ClickHandler() {
  static lua::LuaValue handler;
  return handler;
}

lua::LuaValue GetClick() {
  lua::LuaValue& h = ClickHandler();
  return h.Valid() ? h : lua::LuaValue();
}

void SetClick(const lua::LuaValue& value) {
  if (value.Type() != LUA_TNIL && value.Type() != LUA_TFUNCTION) throw std::invalid_argument("Util.Click: function or nil expected");
  if (value.Type() == LUA_TNIL) {
    ClickHandler() = {};
    Util::Click = nullptr;
    return;
  }
  ClickHandler() = value;
  Util::Click = [](const std::string& arg, Object* target) {
    lua::LuaValue& h = ClickHandler();
    if (h.Type() == LUA_TFUNCTION) h.As<lua::LuaFunction>().Call(arg, target);
  };
}

// The raw native transformations for scripts: `len` bytes of `content` in; the output bytes
// (a copy: the native buffer is freed here, scripts have no allocator for it) and their count
// out, nil and 0 when the transformation gives nothing.
std::tuple<std::optional<Bytes>, int> RawTransform(uint8_t* (*fn)(const uint8_t*, int, int*), std::span<const uint8_t> content,
                                                   int len) {
  if (len < 0 || static_cast<size_t>(len) > content.size())
    throw std::invalid_argument("len " + std::to_string(len) + " is outside the content of " +
                                std::to_string(content.size()) + " bytes");
  int outlen = 0;
  uint8_t* out = fn(content.data(), len, &outlen);
  std::optional<Bytes> bytes;
  if (out && outlen > 0) bytes.emplace(out, out + outlen);
  std::free(out);
  const int count = bytes ? outlen : 0;
  return {std::move(bytes), count};
}

}  // namespace

LUMORA_LUA_BINDING(Util) {
  using U = Util;
  using Span = std::span<const uint8_t>;
  lua::Class<U>("Util", "Script utility library")
      .StaticProperty("languages", [] { return lua::StringMapProxy{LanguagesAccess()}; },
                      [](const lua::StringMapEntries& m) { ReplaceLanguages(m.items); },
                      "System-language name -> game language code (a live view scripts can write)")
      .Constant("LUADLL", std::string(U::LUADLL))
      .Constant("LocalizationReg", std::string(U::LocalizationReg))
      .StaticProperty("Click", &GetClick, &SetClick, "A slot for a click handler (arg, target); nothing native calls it")
      // Conversion and time.
      .Static("Int", static_cast<int32_t (*)(double)>(&U::Int), "(o)")
      .Static("Int", static_cast<int32_t (*)(std::string_view)>(&U::Int), "(o)")
      .Static("Long", static_cast<int64_t (*)(double)>(&U::Long), "(o)")
      .Static("Long", static_cast<int64_t (*)(std::string_view)>(&U::Long), "(o)")
      .Static("Float", static_cast<float (*)(double)>(&U::Float), "(o) Rounded to 2 decimals")
      .Static("Float", static_cast<float (*)(std::string_view)>(&U::Float), "(o) Rounded to 2 decimals")
      .Static("Random", [](lua_State* L, double min, double max) -> double {
        if (lua_isinteger(L, 1) && lua_isinteger(L, 2))
          return U::Random(static_cast<int>(lua_tointeger(L, 1)), static_cast<int>(lua_tointeger(L, 2)));
        return U::Random(static_cast<float>(min), static_cast<float>(max));
      }, "(min, max) Integers: max exclusive; floats: both ends inclusive")
      .Static("Uid", &U::Uid, "(uid)")
      .Static("GetTime", &U::GetTime)
      .Static("GetNowMS", &U::GetNowMS)
      .Static("GetTimestamp", &U::GetTimestamp)
      .Static("GetBaseVersion", &U::GetBaseVersion, "(version)")
      // Text.
      .Static("GetGBLength", &U::GetGBLength, "(utf8String)")
      .Static("GetStringByLimit", &U::GetStringByLimit, "(utf8String, limit)")
      .Static("ClearEmoji", &U::ClearEmoji, "(str)")
      .Static("SinglePattern", &U::SinglePattern, "(srcstr) Parts of the first {a:b|c} placeholder, or nil")
      // Hashing.
      .Static("md5", &U::md5, "(source)")
      .Static("md5str", &U::md5str, "(source)")
      .Static("md5bytes", [](std::optional<std::vector<uint8_t>> data) { return data ? U::md5bytes(Span(*data)) : ""; },
              "(data)")
      .Static("MD5ForBytes", &U::MD5ForBytes, "(data)")
      .Static("GetHexString", &U::GetHexString, "(bytes)")
      .Static("md5file", &U::md5file, "(file)")
      .Static("MD5Path", &U::MD5Path, "(source)")
      .Static("MD5ToPath", &U::MD5ToPath, "(md5)")
      // Compression and archives.
      .Static("Zip", static_cast<Bytes (*)(Span)>(&U::Zip), "(bytes)")
      .Static("Unzip", &U::Unzip, "(bytes)")
      .Static("UnzipBytes", &U::UnzipBytes, "(bytes)")
      .Static("ZipFolder", &U::ZipFolder, "(targetDir, zipFile)")
      .Static("PackZip", &U::PackZip, "(source, target)")
      .Static("Escape", &U::Escape, "(content)")
      .Static("Strip", &U::Strip, "(content)")
      .Static("escape", [](std::span<const uint8_t> c, int len) { return RawTransform(&U::escape, c, len); },
              "(content, len) The native escape of the first len bytes: output bytes (nil when none) and their count")
      .Static("strip", [](std::span<const uint8_t> c, int len) { return RawTransform(&U::strip, c, len); },
              "(content, len) The native strip of the first len bytes: output bytes (nil when none) and their count")
      .Static("FromBase64String", &U::FromBase64String, "(str)")
      // Files and directories.
      .Static("WriteFile", &U::WriteFile, "(path, bytes, compress)")
      .Static("WriteTextFile", &U::WriteTextFile, "(path, content, compress)")
      .Static("EnsureHaveDir", &U::EnsureHaveDir, "(path)")
      .Static("DeleteFile", &U::DeleteFile, "(path)")
      .Static("DeleteDir", &U::DeleteDir, "(path)")
      .Static("DirectoryCopy", &U::DirectoryCopy, "(sourceDirName, destDirName, ignores)")
      .Static("IsIgnoreFile", &U::IsIgnoreFile, "(path)")
      .Static("fileSize", &U::fileSize, "(file)")
      .Static("GetFileText", &U::GetFileText, "(path)")
      // Preferences.
      .Static("GetPlayerData", &U::GetPlayerData, "(key)")
      .Static("SetPlayerData", &U::SetPlayerData, "(key, value)")
      .Static("CleanPlayerData", &U::CleanPlayerData)
      // Device, platform and language.
      .Static("GetLocalLanguage", &U::GetLocalLanguage)
      .Static("GetLanguageCode", &U::GetLanguageCode)
      .Static("GetCountry", &U::GetCountry)
      .Static("GetDevice", &U::GetDevice)
      .Static("GetDeviceMemory", &U::GetDeviceMemory)
      .Static("GetProcessorCount", &U::GetProcessorCount)
      .Static("GetSystemInfoProcessorFrequency", &U::GetSystemInfoProcessorFrequency)
      .Static("GetDeviceOS", &U::GetDeviceOS)
      .Static("GetPlatformStr", &U::GetPlatformStr)
      .Static("IsAndroid", &U::IsAndroid)
      .Static("IsIos", &U::IsIos)
      .Static("IsWin", &U::IsWin)
      .Static("IsEditor", &U::IsEditor)
      .Static("GetPlatformUrl", &U::GetPlatformUrl)
      .Static("GetLocalIP", &U::GetLocalIP, "(Addfam) 0: IPv4, 1: IPv6")
      .Static("ModeInfo", &U::ModeInfo)
      // Memory and engine helpers.
      .Static("MonoGc", &U::MonoGc)
      .Static("ResourcesUnloadUnusedAssets", &U::ResourcesUnloadUnusedAssets)
      .Static("GetStartMemoryLeakCheck", &U::GetStartMemoryLeakCheck)
      .Static("GetCurrentMemoryLeakCheck", &U::GetCurrentMemoryLeakCheck)
      .Static("GetConpareMemoryLeakCheck", &U::GetConpareMemoryLeakCheck)
      .Static("SetMultiTouchEnabled", &U::SetMultiTouchEnabled, "(value)")
      .Static("Child", static_cast<SceneObject* (*)(SceneObject*, std::string_view)>(&U::Child),
              "(go, subnode) The object at a path below go, or nil")
      .Static("Child", static_cast<Transform* (*)(Transform*, std::string_view)>(&U::Child), "(go, subnode)")
      .Static("Peer", static_cast<SceneObject* (*)(SceneObject*, std::string_view)>(&U::Peer),
              "(go, subnode) The object at a path below go's parent, or nil")
      .Static("Peer", static_cast<Transform* (*)(Transform*, std::string_view)>(&U::Peer), "(go, subnode)")
      .Static("ClearChild", &U::ClearChild, "(go) Destroys all children, last to first")
      .Static("GetNewMat", &U::GetNewMat, "(mat) A copy of a material")
      .Static("SpriteCreate", &U::SpriteCreate, "(texture, rect, pivot) A sprite over a rectangle of a texture")
      .Static("ParticleSystemLength", &U::ParticleSystemLength,
              "(transform) Longest particle-system length below transform; -1 when one loops")
      .Static("Tex2Base64", &U::Tex2Base64, "(ntex) PNG of the texture scaled to 150 by 150, in Base64")
      // Calls into the scripts and device identifiers.
      .RawStatic("CallScriptMethod", [](lua_State* L) { return CallHelper(L, true); },
                 "(luaPath: string, func: string, ...: any): any Calls a function of a module's table; nil when missing")
      .RawStatic("CallMethod", [](lua_State* L) { return CallHelper(L, false); },
                 "(table: table, func: string, ...: any): any Calls a function of a table; nil when missing")
      .Static("GetUdid", &U::GetUdid, "The device id of the crash reports and funnel")
      .Static("GetDeviceId", &U::GetDeviceId, "The SDK's device id")
      .Static("GetDeviceAdId", &U::GetDeviceAdId, "Raises \"SetAdVertisingID\" with the advertising id, later");

  lua::Class<Debugger>("Debugger", "Lua debugger switches")
      .StaticProperty("LuaDebugEnable", &Debugger::LuaDebugEnable, &Debugger::SetLuaDebugEnable)
      .StaticProperty("ConnectType", &Debugger::ConnectType, &Debugger::SetConnectType);
}

}  // namespace shell
