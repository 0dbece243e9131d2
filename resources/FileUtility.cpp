#include "resources/FileUtility.h"

#include <openssl/evp.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/base/Settings.h"
#include "resources/KResourceModule.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

struct Keys {
  FileUtility::Bytes key, iv;
};
// The current keys, read from the settings on first use. A reload publishes a new set and
// keeps the earlier ones, so references handed out stay valid on every thread.
struct KeyStore {
  std::once_flag loaded;
  std::atomic<const Keys*> current{nullptr};
  std::mutex mutex;
  std::vector<std::unique_ptr<const Keys>> all;
};
KeyStore& Store() {
  static KeyStore store;
  return store;
}
void LoadKeys() {
  auto keys = std::make_unique<Keys>();
  std::string key = Settings::Get("FileUtility.AesKey");
  std::string iv = Settings::Get("FileUtility.AesIV");
  keys->key.assign(key.begin(), key.end());
  keys->iv.assign(iv.begin(), iv.end());
  KeyStore& s = Store();
  std::lock_guard lock(s.mutex);
  s.current.store(keys.get());
  s.all.push_back(std::move(keys));
}
const Keys& CurrentKeys() {
  KeyStore& s = Store();
  std::call_once(s.loaded, [&] {
    if (!s.current.load()) LoadKeys();
  });
  return *s.current.load();
}

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

FileUtility::Bytes RunCipher(bool encrypt, std::span<const uint8_t> input, std::span<const uint8_t> key,
                             std::span<const uint8_t> iv) {
  if (iv.size() != 16) throw std::invalid_argument("AES: the IV has 16 bytes");
  std::array<uint8_t, 32> fullKey{};
  std::copy_n(key.begin(), std::min<size_t>(key.size(), fullKey.size()), fullKey.begin());
  CipherCtx c;
  if (!c.ctx || EVP_CipherInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, fullKey.data(), iv.data(), encrypt ? 1 : 0) != 1)
    throw std::runtime_error("AES: cipher unavailable");
  FileUtility::Bytes out(input.size() + 16);
  int written = 0, last = 0;
  if (EVP_CipherUpdate(c.ctx, out.data(), &written, input.data(), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(c.ctx, out.data() + written, &last) != 1)
    throw std::runtime_error("AES: the data is not a valid cipher text");
  out.resize(static_cast<size_t>(written + last));
  return out;
}

}  // namespace

const FileUtility::Bytes& FileUtility::AesKey() { return CurrentKeys().key; }

const FileUtility::Bytes& FileUtility::AesIV() { return CurrentKeys().iv; }

void FileUtility::ReloadKeys() { LoadKeys(); }

void FileUtility::EncyptAssetBundle(const std::string& path) {
  Log::Info("开始加密...");
  fs::path root = fs::path("Assets/StreamingAssets/" + path);
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() != ".meta") files.push_back(e.path());
  for (const auto& file : files) {
    Bytes plain = KResourceModule::ReadAllBytes(file.string());
    Util::WriteFile(file.string(), Encrypt(plain, AesKey(), AesIV()), false);
  }
  Log::Info("加密完成...");
}

FileUtility::Bytes FileUtility::Encrypt(std::span<const uint8_t> plainText, std::span<const uint8_t> key,
                                        std::span<const uint8_t> iv) {
  return RunCipher(true, plainText, key, iv);
}

FileUtility::Bytes FileUtility::DecryptBytes(std::span<const uint8_t> cipherText, std::span<const uint8_t> key,
                                             std::span<const uint8_t> iv) {
  return RunCipher(false, cipherText, key, iv);
}

void FileUtility::Decrypt(Bytes& /*bytes*/) {}

}  // namespace shell
