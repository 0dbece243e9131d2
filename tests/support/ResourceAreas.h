#pragma once
// Test fixtures for file work: a temporary directory, file helpers, zip packages built with
// libzip, an in-app + document area pair installed as the application's paths, and a
// capture of engine log lines.
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Application.h"
#include "platform/EngineLog.h"
#include "resources/KResourceModule.h"

namespace shell::test {

// A fresh directory below the system temp directory, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("lumora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

inline void WriteText(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a zip archive holding `entries` (name -> content).
inline void MakeZip(const std::filesystem::path& file, const std::map<std::string, std::string>& entries) {
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, content] : entries) {
    void* copy = content.empty() ? nullptr : std::malloc(content.size());
    if (copy) std::memcpy(copy, content.data(), content.size());
    zip_source_t* src = zip_source_buffer(z, copy, content.size(), copy ? 1 : 0);
    ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Entry names of a zip archive, in archive order.
inline std::vector<std::string> ZipEntries(const std::filesystem::path& file) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &err);
  if (!z) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
  zip_discard(z);
  return names;
}

// Engine log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    id_ = EngineLog::AddHook([this](const std::string& condition, const std::string&, LogType type) {
      std::lock_guard lock(mutex_);
      lines_.push_back({type, condition});
    });
  }
  ~LogCapture() { EngineLog::RemoveHook(id_); }
  bool Contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.second.find(text) != std::string::npos) return true;
    return false;
  }
  bool ContainsError(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_)
      if (l.first == LogType::Error && l.second.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  int id_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::pair<LogType, std::string>> lines_;
};

// How the in-app area is packaged.
enum class PackageKind { Directory, Zip };

inline std::string PackageKindName(const ::testing::TestParamInfo<PackageKind>& info) {
  return info.param == PackageKind::Directory ? "Directory" : "Zip";
}

// An in-app area (a directory, or a zip package with the files under "assets/") and a
// document area, installed as the application's paths with fresh resource paths.
class Areas {
 public:
  Areas(PackageKind kind, const std::map<std::string, std::string>& inApp) {
    doc_ = root_ / "doc";
    std::filesystem::create_directories(doc_);
    if (kind == PackageKind::Directory) {
      app_ = root_ / "app";
      std::filesystem::create_directories(app_);
      for (const auto& [name, content] : inApp) WriteText(app_ / name, content);
    } else {
      app_ = root_ / "game.apk";
      std::map<std::string, std::string> entries{{"AndroidManifest.xml", "<manifest/>"}};
      for (const auto& [name, content] : inApp) entries["assets/" + name] = content;
      MakeZip(app_, entries);
    }
    Application::SetPaths(app_, doc_);
    KResourceModule::Reset();
    KResourceModule::UseDocFiles = true;
    KResourceModule::Instance();
  }
  ~Areas() {
    KResourceModule::Reset();
    KResourceModule::UseDocFiles = true;
    Application::SetPaths({}, {});
  }
  Areas(const Areas&) = delete;
  Areas& operator=(const Areas&) = delete;

  void Doc(const std::string& rel, std::string_view text) const { WriteText(doc_ / rel, text); }
  const std::filesystem::path& app() const { return app_; }
  const std::filesystem::path& doc() const { return doc_; }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  TempDir root_;
  std::filesystem::path app_, doc_;
};

}  // namespace shell::test
