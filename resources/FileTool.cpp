#include "resources/FileTool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "resources/KResourceModule.h"

namespace shell::Lumora::Utils {
namespace {

namespace fs = std::filesystem;

// Entries of a directory in name order (the listing order used throughout).
std::vector<fs::directory_entry> Listing(const fs::path& dir) {
  std::vector<fs::directory_entry> entries(fs::directory_iterator(dir), fs::directory_iterator{});
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

bool WriteBytes(const std::string& path, std::span<const uint8_t> array, std::ios::openmode mode) {
  std::ofstream out(path, std::ios::binary | mode);
  if (!out) throw std::ios_base::failure("Could not open file '" + path + "'.");
  out.write(reinterpret_cast<const char*>(array.data()), static_cast<std::streamsize>(array.size()));
  out.close();
  if (!out) throw std::ios_base::failure("Could not write file '" + path + "'.");
  return true;
}

std::string WriteAvatar(const Bytes& bytes, const std::string& name) {
  std::string path = FileTool::AvatarFolder() + name + ".jpg";
  Util::WriteFile(path, bytes, false);
  return path;
}

}  // namespace

std::string FileTool::AvatarFolder() { return Application::persistentDataPath().generic_string() + "/Avatar/"; }

void FileTool::CreateEmptyPath(const std::string& path) {
  if (fs::is_directory(path))
    CleanFolder(path);
  else
    fs::create_directories(path);
}

void FileTool::CleanFolder(const std::string& path) {
  if (!fs::is_directory(path)) return;
  DeletePathFiles(path);
  for (const auto& entry : Listing(path))
    if (entry.is_directory()) fs::remove_all(entry.path());
}

void FileTool::DeletePathFiles(const std::string& path) {
  EngineLog::Write(LogType::Log, "DeletePathFiles = " + path);
  if (!fs::is_directory(path)) return;
  for (const auto& entry : Listing(path))
    if (!entry.is_directory()) fs::remove(entry.path());
  EngineLog::Write(LogType::Log, "DeletePathFiles finish !");
}

void FileTool::CreateFileDirectory(const std::string& filePath) {
  fs::path parent = fs::path(filePath).parent_path();
  if (!parent.empty() && !fs::exists(parent)) fs::create_directories(parent);
}

void FileTool::CreateDirectory(const std::string& directory) {
  if (!fs::exists(directory)) fs::create_directories(directory);
}

void FileTool::EnsureDirExist(const std::string& path) { CreateDirectory(path); }

int64_t FileTool::GetFileSize(const std::string& filePath) { return static_cast<int64_t>(fs::file_size(filePath)); }

std::string FileTool::CombinePath(std::string_view path1, std::string_view path2) {
  std::string a(path1), b(path2);
  std::replace(a.begin(), a.end(), '\\', '/');
  std::replace(b.begin(), b.end(), '\\', '/');
  if (a.empty() || a.back() != '/') a += '/';
  if (!b.empty() && b.front() == '/') b.erase(0, 1);
  return a + b;
}

bool FileTool::AppendFile(const std::string& str, const std::string& fileName, std::span<const uint8_t> array) {
  try {
    CreateDirectory(str);
    return WriteBytes(str + fileName, array, std::ios::app);
  } catch (const std::ios_base::failure& e) {
    Log::Error("{0}", e.what());
  } catch (const fs::filesystem_error& e) {
    Log::Error("{0}", e.what());
  }
  return false;
}

bool FileTool::CreateFile(const std::string& str, const std::string& fileName, std::span<const uint8_t> array) {
  try {
    std::string path = str + fileName;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (fs::is_regular_file(path)) fs::remove(path);
    if (!dir.empty()) CreateDirectory(dir);
    return WriteBytes(path, array, std::ios::trunc);
  } catch (const std::ios_base::failure& e) {
    Log::Error("{0}", e.what());
  } catch (const fs::filesystem_error& e) {
    Log::Error("{0}", e.what());
  }
  return false;
}

std::optional<Bytes> FileTool::ReadFile(const std::string& filePath) {
  if (!fs::is_regular_file(filePath)) return std::nullopt;
  return KResourceModule::ReadAllBytes(filePath);
}

void FileTool::CopyFileOrDirectory(const std::string& srcPath, const std::string& dstPath) {
  fs::create_directories(dstPath);
  if (fs::is_regular_file(srcPath)) {
    fs::copy_file(srcPath, fs::path(dstPath) / fs::path(srcPath).filename(), fs::copy_options::overwrite_existing);
    return;
  }
  for (const auto& entry : Listing(srcPath)) {
    if (entry.is_directory())
      CopyFileOrDirectory(entry.path().string(), (fs::path(dstPath) / entry.path().filename()).string());
    else
      fs::copy_file(entry.path(), fs::path(dstPath) / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}

void FileTool::CopyFile(const std::string& sourceFile, const std::string& targetFile) {
  if (!fs::is_regular_file(sourceFile)) {
    EngineLog::Write(LogType::Log, "sourceFile " + sourceFile + " is not exist");
    return;
  }
  if (fs::exists(targetFile)) fs::remove(targetFile);
  CreateFileDirectory(targetFile);
  fs::copy_file(sourceFile, targetFile);
}

void FileTool::CopyFolder(const std::string& source, const std::string& dest, std::string_view searchPattern,
                          SearchOption option) {
  if (fs::exists(dest)) fs::remove_all(dest);
  std::vector<fs::path> files;
  if (option == SearchOption::AllDirectories) {
    for (const auto& e : fs::recursive_directory_iterator(source))
      if (e.is_regular_file() && MatchPattern(e.path().filename().string(), searchPattern)) files.push_back(e.path());
  } else {
    for (const auto& e : fs::directory_iterator(source))
      if (e.is_regular_file() && MatchPattern(e.path().filename().string(), searchPattern)) files.push_back(e.path());
  }
  for (const auto& file : files) {
    fs::path target = fs::path(dest + "/" + fs::relative(file, source).generic_string());
    fs::create_directories(target.parent_path());
    fs::copy_file(file, target, fs::copy_options::overwrite_existing);
  }
}

void FileTool::CopyFloder2(const std::string& source, const std::string& dest) {
  EngineLog::Write(LogType::Log, source + "=\ndest" + dest);
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(source))
    if (e.is_regular_file()) files.push_back(e.path());
  for (const auto& file : files) MoveFile(file.string(), dest + "/" + fs::relative(file, source).generic_string());
}

void FileTool::MoveFile(const std::string& srcPath, const std::string& dstPath) {
  CreateFileDirectory(dstPath);
  if (fs::exists(dstPath)) fs::remove(dstPath);
  std::error_code ec;
  fs::rename(srcPath, dstPath, ec);
  if (ec == std::errc::cross_device_link) {
    fs::copy_file(srcPath, dstPath);
    fs::remove(srcPath);
  } else if (ec) {
    throw fs::filesystem_error("MoveFile", srcPath, dstPath, ec);
  }
}

std::vector<std::string> FileTool::FindFile(const std::string& FoldPath, std::string_view filter) {
  std::vector<std::string> result;
  auto entries = Listing(FoldPath);
  for (const auto& e : entries)
    if (e.is_directory()) {
      auto sub = FindFile(e.path().string(), filter);
      result.insert(result.end(), sub.begin(), sub.end());
    }
  for (const auto& e : entries)
    if (e.is_regular_file() && MatchPattern(e.path().filename().string(), filter)) result.push_back(e.path().string());
  return result;
}

void FileTool::SafeDeleteFile(const std::string& filePath) {
  if (fs::is_regular_file(filePath)) fs::remove(filePath);
}

void FileTool::DeleteFile(const std::string& filePath) { fs::remove(filePath); }

void FileTool::DeleteFolder(const std::string& path) {
  if (fs::is_directory(path)) fs::remove_all(path);
}

bool FileTool::IsFileExist(const std::string& path) { return fs::is_regular_file(path); }
bool FileTool::IsFolderExist(const std::string& path) { return fs::is_directory(path); }

Bytes FileTool::GetImgData(std::string_view data, std::string_view fileName) {
  try {
    return Util::FromBase64String(data);
  } catch (const std::invalid_argument& e) {
    Log::Error("Decode {0} Error: {1} ", fileName, e.what());
  }
  // The decoder skips white space, so the padding is counted over the other characters.
  std::string repaired;
  repaired.reserve(data.size() + 2);
  for (char c : data)
    if (c != '\n' && c != '\r' && c != ' ' && c != '\t') repaired.push_back(c);
  if (repaired.size() % 4 == 2)
    repaired += "==";
  else if (repaired.size() % 4 == 3)
    repaired += "=";
  return Util::FromBase64String(repaired);
}

std::optional<std::string> FileTool::Base64ToImg(std::string_view data, const std::string& imgFileName) {
  if (!KResourceModule::CheckAreaPath(imgFileName, "Base64ToImg")) return std::nullopt;
  Bytes bytes = GetImgData(data, imgFileName);
  if (bytes.empty()) return std::nullopt;
  return WriteAvatar(bytes, imgFileName);
}

std::optional<std::string> FileTool::Base64ToImg(std::string_view data) {
  Bytes bytes = GetImgData(data, "");
  if (bytes.empty()) return std::nullopt;
  std::string md5 = Util::md5bytes(std::span<const uint8_t>(bytes));
  WriteAvatar(bytes, md5);
  return md5;
}

bool FileTool::MatchPattern(std::string_view name, std::string_view pattern) {
  if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
  // Iterative wildcard match with backtracking over the last "*".
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace shell::Lumora::Utils
