// Util: files, directories and preferences.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/Util.h"
#include "platform/base/RegularFile.h"
#include "platform/storage/Preferences.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

void WriteAll(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Could not write file '" + path + "'.");
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("Could not write file '" + path + "'.");
}

void CopyDirectory(const fs::path& src, const fs::path& dst, const std::vector<std::string>& ignores) {
  fs::create_directories(dst);
  for (const auto& entry : fs::directory_iterator(src)) {
    const std::string full = entry.path().string();
    if (entry.is_directory()) {
      CopyDirectory(entry.path(), dst / entry.path().filename(), ignores);
      continue;
    }
    bool skip = false;
    for (const auto& ig : ignores)
      if (!ig.empty() && full.find(ig) != std::string::npos) skip = true;
    if (!skip) fs::copy_file(entry.path(), dst / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}

}  // namespace

void Util::WriteFile(const std::string& path, std::span<const uint8_t> bytes, bool compress) {
  EnsureHaveDir(path);
  if (compress) {
    Bytes packed = Zip(bytes);
    WriteAll(path, packed.data(), packed.size());
  } else {
    WriteAll(path, bytes.data(), bytes.size());
  }
}

void Util::WriteTextFile(const std::string& path, std::string_view content, bool compress) {
  WriteFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()), compress);
}

void Util::EnsureHaveDir(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::exists(parent)) fs::create_directories(parent);
}

void Util::DeleteFile(const std::string& path) {
  std::error_code ec;
  if (fs::is_regular_file(path, ec) || fs::is_symlink(path, ec)) fs::remove(path);
}

void Util::DeleteDir(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) fs::remove_all(path);
}

void Util::DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName,
                         const std::vector<std::string>& ignores) {
  if (!fs::is_directory(sourceDirName))
    throw std::runtime_error("Source directory does not exist or could not be found: " + sourceDirName);
  CopyDirectory(sourceDirName, destDirName, ignores);
}

bool Util::IsIgnoreFile(const std::string& path) {
  if (!path.empty() && path[0] == '.') return true;
  for (const char* part : {".idea", ".meta", ".vscode", ".rb", ".iml"})
    if (path.find(part) != std::string::npos) return true;
  // Hidden file: its name starts with ".".
  std::string name = fs::path(path).filename().string();
  return !name.empty() && name[0] == '.';
}

int64_t Util::fileSize(const std::string& file) { return static_cast<int64_t>(fs::file_size(file)); }

std::string Util::GetFileText(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) throw std::runtime_error("Could not find file '" + path + "'.");
  std::string why;
  auto bytes = RegularFile::Read(path, &why);
  if (!bytes) throw std::runtime_error("Could not read file '" + path + "': " + why + ".");
  return std::string(bytes->begin(), bytes->end());
}

std::string Util::GetPlayerData(std::string_view key) { return Preferences::GetString(key, ""); }
void Util::SetPlayerData(std::string_view key, std::string_view value) { Preferences::SetString(key, value); }
void Util::CleanPlayerData() { Preferences::DeleteAll(); }

}  // namespace shell
