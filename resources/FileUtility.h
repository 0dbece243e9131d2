#pragma once
// The resource-build step that encrypts packaged bundle files (AES-256-CBC, PKCS#7), and
// the client hook for encrypted files. The key (32 ASCII characters) and IV (16) are the
// build settings "FileUtility.AesKey" and "FileUtility.AesIV". Any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shell {

class FileUtility {
 public:
  using Bytes = std::vector<uint8_t>;

  // The UTF-8 bytes of the configured key and IV, read from the settings on first use.
  static const Bytes& AesKey();
  static const Bytes& AesIV();
  // Re-reads the key and IV from the settings.
  static void ReloadKeys();

  // Encrypts in place every file below "Assets/StreamingAssets/" + path except ".meta" files.
  static void EncyptAssetBundle(const std::string& path);
  // AES-256-CBC with PKCS#7: the key is the first 32 bytes of `key` (zero-filled when
  // shorter); `iv` must hold 16 bytes (std::invalid_argument otherwise).
  static Bytes Encrypt(std::span<const uint8_t> plainText, std::span<const uint8_t> key, std::span<const uint8_t> iv);
  // Inverse of Encrypt; throws std::runtime_error for bad padding or length.
  static Bytes DecryptBytes(std::span<const uint8_t> cipherText, std::span<const uint8_t> key,
                            std::span<const uint8_t> iv);
  // Client hook for encrypted files: leaves the bytes unchanged.
  static void Decrypt(Bytes& bytes);
};

}  // namespace shell
