#pragma once
// Ed25519 signatures of version lists. A release signs the gzip bytes of each list and
// publishes the Base64 signature as "<list URL>.sig"; an app area whose settings carry
// "launcher.list_public_key" (Base64 of the 32-byte public key) accepts only lists whose
// signature verifies. Any thread.
#include <string>
#include <string_view>

namespace shell {

class ListSignature {
 public:
  static constexpr const char* kPublicKeySetting = "launcher.list_public_key";
  // The configured public key text ("" when lists are not signed).
  static std::string PublicKey();
  // "" when `signatureText` (Base64) is a valid signature of `body` by `publicKey` (Base64);
  // otherwise why not.
  static std::string Check(std::string_view publicKey, std::string_view body, std::string_view signatureText);
};

}  // namespace shell
