#include "platform/host/AndroidHelper.h"

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/base/Settings.h"
#include "platform/host/JavaBridge.h"
#include "platform/scene/Application.h"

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

std::optional<std::vector<uint8_t>> AndroidHelper::getAssetBytes(std::string_view path) {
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
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes(fs::file_size(file, ec));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
  std::string name = EntryName(path);
  zip_int64_t index = zip_name_locate(s.package.get(), name.c_str(), 0);
  if (index < 0) return std::nullopt;
  zip_stat_t st;
  if (zip_stat_index(s.package.get(), static_cast<zip_uint64_t>(index), 0, &st) != 0) return std::nullopt;
  zip_file_t* f = zip_fopen_index(s.package.get(), static_cast<zip_uint64_t>(index), 0);
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(st.size));
  zip_int64_t got = bytes.empty() ? 0 : zip_fread(f, bytes.data(), bytes.size());
  zip_fclose(f);
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

std::optional<std::string> AndroidHelper::getAssetString(std::string_view path) {
  auto bytes = getAssetBytes(path);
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
