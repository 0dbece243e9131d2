// Util: gzip, zip archives, Base64 and the bridge's byte transformations.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "engine/Util.h"
#include "platform/base/Text.h"
#include "platform/storage/BundleWrap.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

Util::NativeTransform g_escape = BundleWrap::escape;
Util::NativeTransform g_strip = BundleWrap::strip;

Bytes ApplyTransform(Util::NativeTransform fn, const Bytes& content) {
  if (content.empty()) return content;
  int outlen = 0;
  uint8_t* out = fn(content.data(), static_cast<int>(content.size()), &outlen);
  if (outlen <= 0 || !out) {
    std::free(out);
    return content;
  }
  Bytes result(out, out + outlen);
  std::free(out);
  return result;
}

struct ZipArchive {
  zip_t* z = nullptr;
  explicit ZipArchive(const std::string& file) {
    int err = 0;
    z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create zip archive " + file);
  }
  ~ZipArchive() {
    if (z) zip_discard(z);
  }
  void AddFile(const fs::path& file, const std::string& entryName) {
    zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
    if (!src) throw std::runtime_error(std::string("zip: ") + zip_strerror(z));
    zip_int64_t index = zip_file_add(z, entryName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(src);
      throw std::runtime_error(std::string("zip: ") + zip_strerror(z));
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
  }
  void Close() {
    if (zip_close(z) != 0) throw std::runtime_error(std::string("zip: ") + zip_strerror(z));
    z = nullptr;
  }
};

// Files below `root` (recursive), with their paths relative to it in "/" form, sorted.
std::vector<std::pair<fs::path, std::string>> FilesBelow(const fs::path& root) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back(entry.path(), fs::relative(entry.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return files;
}


}  // namespace

Bytes Util::Zip(std::span<const uint8_t> bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit failed");
  Bytes out(deflateBound(&zs, bytes.size()) + 32);
  zs.next_in = const_cast<Bytef*>(bytes.data());
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  out.resize(produced);
  return out;
}

Bytes Util::Zip(std::string_view str) {
  return Zip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(str.data()), str.size()));
}

namespace {

// gzip data (one or more members) into `Out`, at most `limit` bytes of it.
template <class Out>
Out Inflate(std::span<const uint8_t> bytes, size_t limit) {
  Out out;
  if (bytes.empty()) return out;
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::runtime_error("gzip: inflateInit failed");
  struct End {
    z_stream& zs;
    ~End() { inflateEnd(&zs); }
  } end{zs};
  uint8_t buffer[64 * 1024];
  zs.next_in = const_cast<Bytef*>(bytes.data());
  zs.avail_in = static_cast<uInt>(bytes.size());
  bool ended = false;
  for (;;) {
    zs.next_out = buffer;
    zs.avail_out = sizeof buffer;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t produced = sizeof buffer - zs.avail_out;
    if (produced > limit - out.size())
      throw std::length_error("gzip: the data inflates past " + std::to_string(limit) + " bytes");
    out.insert(out.end(), buffer, buffer + produced);
    if (rc == Z_STREAM_END) {
      ended = true;
      if (zs.avail_in == 0) break;
      inflateReset(&zs);  // a further gzip member follows
      ended = false;
      continue;
    }
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
    if (rc != Z_OK) throw std::runtime_error("gzip: the data is not a valid gzip stream");
  }
  if (!ended) throw std::runtime_error("gzip: unexpected end of the gzip stream");
  return out;
}

}  // namespace

Bytes Util::UnzipBytes(std::span<const uint8_t> bytes) { return Inflate<Bytes>(bytes, SIZE_MAX); }

std::string Util::Unzip(std::span<const uint8_t> bytes) { return Inflate<std::string>(bytes, SIZE_MAX); }

std::string Util::UnzipAtMost(std::span<const uint8_t> bytes, size_t limit) {
  return Inflate<std::string>(bytes, limit);
}

void Util::ZipFolder(const std::string& targetDir, const std::string& zipFile) {
  std::string dir = targetDir;
  if (dir.empty() || (dir.back() != '/' && dir.back() != '\\')) dir += '/';
  auto files = FilesBelow(dir);
  ZipArchive archive(zipFile);
  for (auto& [path, rel] : files) archive.AddFile(path, rel);
  archive.Close();
}

void Util::PackZip(const std::string& source, const std::string& target) {
  std::error_code ec;
  fs::remove(target, ec);
  auto files = FilesBelow(source);
  ZipArchive archive(target);
  for (auto& [path, rel] : files)
    if (!IsIgnoreFile(rel)) archive.AddFile(path, rel);
  archive.Close();
}

void Util::CopyTo(std::istream& src, std::ostream& dest) {
  char buffer[4096];
  while (src) {
    src.read(buffer, sizeof buffer);
    if (src.gcount() > 0) dest.write(buffer, src.gcount());
  }
}

uint8_t* Util::escape(const uint8_t* content, int len, int* outlen) { return g_escape(content, len, outlen); }
uint8_t* Util::strip(const uint8_t* content, int len, int* outlen) { return g_strip(content, len, outlen); }
Bytes Util::Escape(const Bytes& content) { return ApplyTransform(g_escape, content); }
Bytes Util::Strip(const Bytes& content) { return ApplyTransform(g_strip, content); }

void Util::SetNativeTransforms(NativeTransform escapeFn, NativeTransform stripFn) {
  g_escape = escapeFn ? escapeFn : BundleWrap::escape;
  g_strip = stripFn ? stripFn : BundleWrap::strip;
}

Bytes Util::FromBase64String(std::string_view str) { return text::FromBase64(str); }

std::string Util::ToBase64String(std::span<const uint8_t> bytes) { return text::ToBase64(bytes); }

}  // namespace shell
