#include "platform/host/AndroidHelper.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/base/EngineLog.h"
#include "platform/base/RegularFile.h"
#include "platform/base/Settings.h"
#include "platform/host/JavaBridge.h"
#include "platform/scene/Application.h"
#include "platform/storage/ZipEntry.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};

struct HelperState {
  std::mutex mutex;
  fs::path openPath;  // area the state below belongs to
  bool isDirectory = false;
  std::unique_ptr<zip_t, ZipCloser> package;
  std::optional<JavaClass> java;  // the Java helper class, while the bridge runs
  fs::path javaArea;              // area the Java helper was pointed at
};

HelperState& State() {
  static HelperState state;
  return state;
}

// Relative asset paths only: no empty, absolute or ".." segment names an asset.
bool IsAssetName(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return path.find(':') == std::string_view::npos;
}

// Opens the current area when it changed. Caller holds the mutex.
void EnsureOpen(HelperState& s) {
  const fs::path& area = Application::streamingAssetsPath();
  if (!s.openPath.empty() && s.openPath == area) return;
  s.package.reset();
  s.openPath.clear();
  if (area.empty()) throw AssetHelperError("AndroidHelper: no in-app area");
  std::error_code ec;
  if (fs::is_directory(area, ec)) {
    s.isDirectory = true;
  } else {
    int err = 0;
    zip_t* z = zip_open(area.c_str(), ZIP_RDONLY, &err);
    if (!z) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, err);
      std::string msg = std::string("AndroidHelper: cannot open package ") + area.string() + ": " +
                        zip_error_strerror(&ze);
      zip_error_fini(&ze);
      throw AssetHelperError(msg);
    }
    s.isDirectory = false;
    s.package.reset(z);
  }
  s.openPath = area;
}

std::string EntryName(std::string_view path) { return "assets/" + std::string(path); }

// Runs `call` with the host's Java helper class, pointed at the current area. Caller holds
// the mutex. Java errors become AssetHelperError.
template <class F>
auto ViaJava(HelperState& s, F&& call) {
  const fs::path& area = Application::streamingAssetsPath();
  if (area.empty()) throw AssetHelperError("AndroidHelper: no in-app area");
  try {
    if (!s.java) s.java = JavaClass::Find(Settings::Get("android.assetHelperClass", "com.lumora.host.AndroidHelper"));
    if (s.javaArea != area) {
      SyncHostAssetArea(*s.java, area);
      s.javaArea = area;
    }
    return call(*s.java);
  } catch (const JavaError& e) {
    throw AssetHelperError(std::string("AndroidHelper: ") + e.what());
  }
}

}  // namespace

bool AndroidHelper::isAssetExists(std::string_view path) {
  HelperState& s = State();
  std::lock_guard lock(s.mutex);
  if (JavaBridge::IsAvailable())
    return ViaJava(s, [&](const JavaClass& j) { return IsAssetName(path) && j.CallStatic<bool>("isAssetExists", {path}); });
  EnsureOpen(s);
  if (!IsAssetName(path)) return false;
  if (s.isDirectory) {
    std::error_code ec;
    return fs::is_regular_file(s.openPath / fs::path(std::string(path)), ec);
  }
  std::string name = EntryName(path);
  return zip_name_locate(s.package.get(), name.c_str(), 0) >= 0;
}

std::optional<std::vector<uint8_t>> AndroidHelper::getAssetBytes(std::string_view path, uint64_t maxBytes) {
  HelperState& s = State();
  std::lock_guard lock(s.mutex);
  if (JavaBridge::IsAvailable())
    return ViaJava(s, [&](const JavaClass& j) -> std::optional<std::vector<uint8_t>> {
      if (!IsAssetName(path) || !j.CallStatic<bool>("isAssetExists", {path})) return std::nullopt;
      return j.CallStatic<std::vector<uint8_t>>("getAssetBytes", {path});
    });
  EnsureOpen(s);
  if (!IsAssetName(path)) return std::nullopt;
  if (s.isDirectory) {
    fs::path file = s.openPath / fs::path(std::string(path));
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    std::string why;
    auto bytes = RegularFile::Read(file, &why, maxBytes);
    if (!bytes) EngineLog::Write(LogType::Warning, "in-app file " + file.string() + " not read: " + why);
    return bytes;
  }
  std::string name = EntryName(path);
  zip_int64_t index = zip_name_locate(s.package.get(), name.c_str(), 0);
  if (index < 0) return std::nullopt;
  std::string why;
  auto bytes = ZipEntry::Read(s.package.get(), static_cast<zip_uint64_t>(index), maxBytes, &why);
  if (!bytes) EngineLog::Write(LogType::Warning, "package entry " + name + " not read: " + why);
  return bytes;
}

std::optional<std::string> AndroidHelper::getAssetString(std::string_view path, uint64_t maxBytes) {
  auto bytes = getAssetBytes(path, maxBytes);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void AndroidHelper::Reset() {
  HelperState& s = State();
  std::lock_guard lock(s.mutex);
  s.package.reset();
  s.openPath.clear();
  s.javaArea.clear();
}

}  // namespace shell
