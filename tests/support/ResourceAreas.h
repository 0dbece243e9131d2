#pragma once
// Test fixtures for file work: file helpers, zip packages built with libzip, an in-app +
// document area pair installed as the application's paths, and log-capture queries.
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "resources/KResourceModule.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace shell::test {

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

// Rewrites the uncompressed length that `entry`'s local and central headers declare, as a
// crafted archive would; the stored data is left as it is.
inline void SetDeclaredZipLength(const std::filesystem::path& file, const std::string& entry, uint32_t length) {
  std::string bytes = ReadText(file);
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
  int patched = 0;
  for (size_t i = 0; i + 46 <= bytes.size(); ++i) {
    size_t lengthAt = 0, nameAt = 0, nameLen = 0;
    if (bytes.compare(i, 4, "PK\x03\x04") == 0) {
      lengthAt = i + 22, nameLen = u16(i + 26), nameAt = i + 30;
    } else if (bytes.compare(i, 4, "PK\x01\x02") == 0) {
      lengthAt = i + 24, nameLen = u16(i + 28), nameAt = i + 46;
    } else {
      continue;
    }
    if (nameAt + nameLen > bytes.size() || bytes.compare(nameAt, nameLen, entry) != 0 || nameLen != entry.size()) continue;
    for (int b = 0; b < 4; ++b) bytes[lengthAt + size_t(b)] = char((length >> (8 * b)) & 0xFF);
    ++patched;
  }
  ASSERT_EQ(patched, 2) << entry;
  WriteText(file, bytes);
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

// Whether a captured line contains `text` (of any type, or of the error channel).
inline bool Logged(const LogCapture& log, std::string_view text) { return !log.Matching(std::string(text)).empty(); }
inline bool LoggedError(const LogCapture& log, std::string_view text) {
  for (const auto& e : log.Matching(std::string(text)))
    if (e.type == LogType::Error) return true;
  return false;
}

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
    doc_ = root_.path() / "doc";
    std::filesystem::create_directories(doc_);
    if (kind == PackageKind::Directory) {
      app_ = root_.path() / "app";
      std::filesystem::create_directories(app_);
      for (const auto& [name, content] : inApp) WriteText(app_ / name, content);
    } else {
      app_ = root_.path() / "game.apk";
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
