// Signatures of version lists: the Base64 signature text (the ".sig" body from the content
// server), checked against a public key for a list kind, a version and the list's bytes.
// The first byte picks the parts: bit 0 clear, the public key of a pair made at start-up,
// with the rest split at NUL bytes into signature text, version and body; set, the key text
// comes first from the input as well. Bit 1: the dynamic list's kind, else the main list's.
// Bit 2: the signature is the pair's own signature of the message with its bytes flipped by
// the signature part, so that signatures near a valid one are tried. A signature accepted
// by the check must verify on its own for exactly that key and message (checked again with
// the pair), and the pair's signature of the message is accepted for its kind only.
#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Util.h"
#include "launcher/ListSignature.h"
#include "platform/base/EngineLog.h"

using namespace shell;

namespace {

struct KeyPair {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
  std::string publicText;
  KeyPair() {
    EVP_PKEY* k = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                    EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &k) != 1) __builtin_trap();
    key.reset(k);
    uint8_t raw[32];
    size_t n = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(k, raw, &n) != 1 || n != 32) __builtin_trap();
    publicText = Util::ToBase64String(std::span<const uint8_t>(raw, n));
  }
  std::string Sign(const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    uint8_t sig[64];
    size_t n = sizeof sig;
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &n, reinterpret_cast<const uint8_t*>(message.data()), message.size()) != 1)
      __builtin_trap();
    return Util::ToBase64String(std::span<const uint8_t>(sig, n));
  }
  bool Verify(const std::vector<uint8_t>& sig, const std::string& message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), reinterpret_cast<const uint8_t*>(message.data()),
                            message.size()) == 1;
  }
};

// The next part of `rest` up to a NUL byte (all of it when there is none).
std::string_view Part(std::string_view& rest) {
  const size_t nul = rest.find('\0');
  std::string_view part = rest.substr(0, nul);
  rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (EngineLog::SetMuted(true), true);
  (void)quiet;
  static const KeyPair pair;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool ownKey = data[0] & 1;
  const std::string_view kind = (data[0] & 2) ? ListSignature::kDynamicList : ListSignature::kMainList;
  const std::string_view key = ownKey ? Part(rest) : std::string_view(pair.publicText);
  const std::string_view signaturePart = Part(rest);
  const std::string_view version = Part(rest);
  const std::string_view body = rest;
  const std::string message = ListSignature::Message(kind, version, body);
  std::string signature(signaturePart);
  if (data[0] & 4) {
    std::vector<uint8_t> sig = Util::FromBase64String(pair.Sign(message));
    for (size_t i = 0; i < signaturePart.size(); ++i) sig[i % sig.size()] ^= uint8_t(signaturePart[i]);
    signature = Util::ToBase64String(sig);
  }
  const std::string verdict = ListSignature::Check(key, kind, version, body, signature);
  if (!ownKey) {
    if (verdict.empty()) {
      std::vector<uint8_t> sig;
      try {
        sig = Util::FromBase64String(signature);
      } catch (const std::exception&) {
        __builtin_trap();
      }
      if (!pair.Verify(sig, message)) __builtin_trap();  // accepted without verifying
    }
    // The release's own signature of this message is accepted, and only for this kind.
    const std::string good = pair.Sign(message);
    if (!ListSignature::Check(key, kind, version, body, good).empty()) __builtin_trap();
    const std::string_view other =
        kind == ListSignature::kMainList ? ListSignature::kDynamicList : ListSignature::kMainList;
    if (ListSignature::Check(key, other, version, body, good).empty()) __builtin_trap();
  }
  return 0;
}
