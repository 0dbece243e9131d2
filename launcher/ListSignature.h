#pragma once
// Ed25519 signatures of version lists. A release signs, for each list, a message that binds
// the list's kind and the version it belongs to to the list's gzip bytes (Message), and
// publishes the Base64 signature as "<list URL>.sig"; an app area whose settings carry
// "launcher.list_public_key" (Base64 of the 32-byte public key) accepts a list only when its
// signature verifies for the kind and the version the gate named, so a content server
// cannot serve one version's signed list as another's. Pure functions; any thread.
#include <string>
#include <string_view>

namespace shell {

class ListSignature {
 public:
  static constexpr const char* kPublicKeySetting = "launcher.list_public_key";
  // List kinds, as their file names.
  static constexpr std::string_view kMainList = "version_list";
  static constexpr std::string_view kDynamicList = "dynamicres_version_list";
  // A signature's Base64 text is 88 bytes; a body longer than this is not one.
  static constexpr size_t kMaxSignatureBytes = 1024;

  // The configured public key text ("" when lists are not signed).
  static std::string PublicKey();
  // The bytes a release signs for the list `body` of `kind` at `version` (its text, as the
  // gate names it).
  static std::string Message(std::string_view kind, std::string_view version, std::string_view body) {
    std::string m = "lumora-list-signature-v1\n";
    m.append(kind).append("\n").append(version).append("\n").append(body);
    return m;
  }
  // "" when `signatureText` (Base64) is a valid signature by `publicKey` (Base64) of the
  // message of `kind`, `version` and `body`; otherwise why not.
  static std::string Check(std::string_view publicKey, std::string_view kind, std::string_view version,
                           std::string_view body, std::string_view signatureText);
};

}  // namespace shell
