#include "launcher/ListSignature.h"

#include <openssl/evp.h>

#include <memory>

#include "engine/Util.h"
#include "platform/base/Settings.h"

namespace shell {

std::string ListSignature::PublicKey() { return Settings::Get(kPublicKeySetting); }

std::string ListSignature::Check(std::string_view publicKey, std::string_view kind, std::string_view version,
                                 std::string_view body, std::string_view signatureText) {
  Bytes key, sig;
  try {
    key = Util::FromBase64String(publicKey);
  } catch (const std::exception&) {
    return "the configured public key is not Base64";
  }
  if (key.size() != 32) return "the configured public key is not a 32-byte Ed25519 key";
  if (signatureText.size() > kMaxSignatureBytes) return "the signature is not Base64 of 64 bytes";
  try {
    sig = Util::FromBase64String(signatureText);
  } catch (const std::exception&) {
    return "the signature is not Base64";
  }
  if (sig.size() != 64) return "the signature is not 64 bytes";
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return "the configured public key is not usable";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return "verifier unavailable";
  const std::string message = Message(kind, version, body);
  const int ok = EVP_DigestVerify(ctx.get(), sig.data(), sig.size(),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size());
  return ok == 1 ? std::string()
                 : "the signature does not verify for " + std::string(kind) + " " + std::string(version);
}

}  // namespace shell
