// Util: MD5 digests.
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Md5Digest.h"
#include "engine/Util.h"
#include "platform/base/RegularFile.h"

namespace shell {
namespace {

// One reusable digest per thread, started afresh for each digest.
Md5Digest& ThreadDigest() {
  thread_local Md5Digest digest;
  digest.Reset();
  return digest;
}

struct Md5Cache {
  std::map<std::string, std::string> cachedMD5;  // path -> digest
  std::map<std::string, std::string> md5ToPath;  // digest -> path
};
Md5Cache& Cache() {
  static Md5Cache cache;
  return cache;
}

}  // namespace

std::string Util::md5(std::string_view source) {
  return MD5ForBytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(source.data()), source.size()));
}

// Same digest as md5: both reuse one digest context per thread.
std::string Util::md5str(std::string_view source) { return md5(source); }

std::string Util::md5bytes(const Bytes* data) { return data ? MD5ForBytes(*data) : std::string(); }
std::string Util::md5bytes(std::span<const uint8_t> data) { return MD5ForBytes(data); }

std::string Util::MD5ForBytes(std::span<const uint8_t> data) {
  Md5Digest& d = ThreadDigest();
  d.Update(data.data(), data.size());
  return d.HexFinal();
}

std::string Util::GetHexString(std::span<const uint8_t> digest) {
  if (digest.size() != 16) throw std::invalid_argument("GetHexString: a digest has 16 bytes");
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (size_t i = 0; i < 16; ++i) {
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

std::string Util::md5file(const std::string& file) {
  if (std::error_code ec; std::filesystem::exists(file, ec) && !RegularFile::Is(file))
    throw std::runtime_error("Could not read file '" + file + "': not a regular file.");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Could not find file '" + file + "'.");
  return Md5FileStream(in);
}

std::string Util::Md5FileStream(std::istream& reader) {
  try {
    Md5Digest& d = ThreadDigest();
    std::vector<char> md5Buff(65536);
    while (reader) {
      reader.read(md5Buff.data(), static_cast<std::streamsize>(md5Buff.size()));
      if (reader.bad()) throw std::runtime_error("read error");
      d.Update(md5Buff.data(), static_cast<size_t>(reader.gcount()));
    }
    if (reader.bad()) throw std::runtime_error("read error");
    return d.HexFinal();
  } catch (const std::exception& e) {
    Log::Error(std::string("=md5验证失败=") + e.what());
    return "";
  }
}

std::string Util::MD5Path(const std::string& source) {
  Md5Cache& c = Cache();
  if (auto it = c.cachedMD5.find(source); it != c.cachedMD5.end()) return it->second;
  std::string digest = md5(source);
  c.cachedMD5[source] = digest;
  c.md5ToPath[digest] = source;
  return digest;
}

std::string Util::MD5ToPath(const std::string& md5) {
  Md5Cache& c = Cache();
  auto it = c.md5ToPath.find(md5);
  return it == c.md5ToPath.end() ? md5 : it->second;
}

}  // namespace shell
