#include "resources/FileUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/base/Settings.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using Bytes = FileUtility::Bytes;

std::string Hex(const Bytes& b) {
  static const char k[] = "0123456789abcdef";
  std::string s;
  for (uint8_t c : b) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Runs the openssl command line on `input`; returns its output.
Bytes OpenSsl(const std::string& args, const Bytes& input, const test::TempDir& dir) {
  test::WriteText(dir.path() / "in.bin", std::string(input.begin(), input.end()));
  std::string cmd = "openssl enc " + args + " -in '" + (dir.path() / "in.bin").string() + "' -out '" + (dir.path() / "out.bin").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::string out = test::ReadText(dir.path() / "out.bin");
  return Bytes(out.begin(), out.end());
}

// Test key material, made at run time.
struct KeyPair {
  Bytes key, iv;
  KeyPair() {
    for (int i = 0; i < 32; ++i) key.push_back(static_cast<uint8_t>('A' + (i * 7) % 26));
    for (int i = 0; i < 16; ++i) iv.push_back(static_cast<uint8_t>('a' + (i * 5) % 26));
  }
};

TEST(FileUtilityAes, MatchesTheOpensslCommandLineBothWays) {
  test::TempDir dir;
  KeyPair k;
  const std::string flags = "-aes-256-cbc -K " + Hex(k.key) + " -iv " + Hex(k.iv);
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{1000}}) {
    SCOPED_TRACE(size);
    Bytes plain(size);
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
    Bytes ours = FileUtility::Encrypt(plain, k.key, k.iv);
    EXPECT_EQ(ours.size(), (size / 16 + 1) * 16);  // PKCS#7 always pads
    EXPECT_EQ(ours, OpenSsl(flags, plain, dir));
    EXPECT_EQ(OpenSsl("-d " + flags, ours, dir), plain);
    EXPECT_EQ(FileUtility::DecryptBytes(ours, k.key, k.iv), plain);
  }
}

TEST(FileUtilityAes, ShortKeysAreZeroFilledAndLongKeysCut) {
  test::TempDir dir;
  KeyPair k;
  Bytes shortKey(k.key.begin(), k.key.begin() + 10);
  Bytes padded = shortKey;
  padded.resize(32, 0);
  Bytes longKey = k.key;
  longKey.push_back('!');
  const Bytes plain = Of("bundle bytes");
  EXPECT_EQ(FileUtility::Encrypt(plain, shortKey, k.iv), FileUtility::Encrypt(plain, padded, k.iv));
  EXPECT_EQ(FileUtility::Encrypt(plain, longKey, k.iv), FileUtility::Encrypt(plain, k.key, k.iv));
  EXPECT_EQ(FileUtility::Encrypt(plain, shortKey, k.iv),
            OpenSsl("-aes-256-cbc -K " + Hex(padded) + " -iv " + Hex(k.iv), plain, dir));
  EXPECT_THROW(FileUtility::Encrypt(plain, k.key, Bytes(8)), std::invalid_argument);
  EXPECT_THROW(FileUtility::DecryptBytes(Of("not a multiple of 16"), k.key, k.iv), std::runtime_error);
}

TEST(FileUtilityAes, KeysComeFromTheSettings) {
  KeyPair k;
  Settings::Set("FileUtility.AesKey", std::string(k.key.begin(), k.key.end()));
  Settings::Set("FileUtility.AesIV", std::string(k.iv.begin(), k.iv.end()));
  FileUtility::ReloadKeys();
  EXPECT_EQ(FileUtility::AesKey(), k.key);
  EXPECT_EQ(FileUtility::AesIV(), k.iv);
  Bytes same = Of("unchanged");
  FileUtility::Decrypt(same);
  EXPECT_EQ(same, Of("unchanged"));
}

// Workers read the keys while the main thread reloads them: every read sees one whole key,
// and a reference taken before a reload stays readable.
TEST(FileUtilityAes, KeysReadFromWorkersDuringReloads) {
  const std::string shortKey(32, 'k'), longKey(4096, 'L');
  Settings::Set("FileUtility.AesKey", shortKey);
  FileUtility::ReloadKeys();
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        const Bytes& key = FileUtility::AesKey();
        std::string seen(key.begin(), key.end());
        if (seen != shortKey && seen != longKey) ++torn;
      }
    });
  for (int i = 0; i < 2000; ++i) {
    Settings::Set("FileUtility.AesKey", i % 2 ? shortKey : longKey);
    FileUtility::ReloadKeys();
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn, 0);
  Settings::Set("FileUtility.AesKey", "");
  FileUtility::ReloadKeys();
}

}  // namespace
}  // namespace shell
