// Signed version lists: with a public key in the settings, only a list whose signature
// verifies is used; nothing is downloaded otherwise.
#include "launcher/ListSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include "tests/launcher/LauncherFixture.h"

namespace shell {
namespace {

using test::Bdir;
using test::LauncherWorld;
using test::Logged;

// Both tests use Ed25519 keys generated on the spot. The first publishes a newer version, puts a
// different signature file beside its list in each of four rows, and watches whether a launcher
// started on the old version reaches the game or logs a complaint. The second runs the packer as a
// separate program and passes its output straight to ListSignature::Check.
const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";

// Owns the key and frees it on destruction, so pass it by reference: a copy would free the same
// key twice.
struct KeyPair {
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    unsigned char pub[32];
    size_t n = sizeof pub;
    EVP_PKEY_get_raw_public_key(key, pub, &n);
    // The setting takes the Base64 of the 32 raw key bytes, not a PEM or DER wrapping.
    publicB64 = Util::ToBase64String(std::span<const uint8_t>(pub, n));
  }
  ~KeyPair() { EVP_PKEY_free(key); }
  std::string Sign(const std::string& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t len = sizeof sig;
    // The digest argument stays null because Ed25519 hashes internally and signs the whole message
    // in one call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    EVP_MD_CTX_free(ctx);
    return Util::ToBase64String(std::span<const uint8_t>(sig, len));
  }
  void WritePem(const std::filesystem::path& file) const {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  EVP_PKEY* key = nullptr;
  std::string publicB64;
};

TEST(ListSignature, OnlyAVerifiedListIsUsed) {
  KeyPair release, other;
  struct Case {
    const char* name;
    std::string signature;  // "" publishes none
    const char* complaint;
  };
  for (int row = 0; row < 4; ++row) {
    LauncherWorld world(v1, {{"a.txt", "alpha"}});
    world.Publish(v2, {{"a.txt", "alpha 2"}});
    const auto listFile = world.app().parent_path() / "content" / "1.0" / Bdir() / ("version_list." + v2);
    const std::string list = test::ReadText(listFile);
    // The signature covers the list's kind and version as well as its bytes, which are the gzipped
    // ones read back from the published file.
    const std::string message = ListSignature::Message(ListSignature::kMainList, v2, list);
    Case c = row == 0   ? Case{"valid", release.Sign(message), nullptr}
             : row == 1 ? Case{"missing", "", "version list signature missing"}
             : row == 2 ? Case{"other key", other.Sign(message), "the signature does not verify"}
                        : Case{"not base64", "%%%", "the signature is not Base64"};
    SCOPED_TRACE(c.name);
    if (!c.signature.empty()) test::WriteText(listFile.string() + ".sig", c.signature);
    world.Release("update_type = 3\ntarget = " + v2 + "\n");
    // Every row configures the release key, so in row 2 a well-formed signature by the other key
    // still fails.
    Settings::Set(ListSignature::kPublicKeySetting, release.publicB64);
    test::LogCapture log;
    world.Launch();
    if (!c.complaint) {
      ASSERT_TRUE(world.RunUntilInGame(10));
      EXPECT_EQ(world.DocText(Bdir() + "a.txt"), "alpha 2");
    } else {
      ASSERT_TRUE(world.RunUntil([&] { return Logged(log, c.complaint); }, 10));
      // Keeps running after the complaint, so that a launcher that logged it but carried on would
      // be caught below.
      world.RunFor(0.5);
      EXPECT_FALSE(world.InGame());
      // FileRequests leaves out version lists, so fetching the list itself does not count here.
      EXPECT_TRUE(world.server().FileRequests().empty());
      EXPECT_EQ(world.DocText("version.txt"), v1);
    }
    Settings::Set(ListSignature::kPublicKeySetting, "");
  }
}

// lumora-pack --sign writes a signature the launcher accepts.
TEST(ListSignature, PackerSignsTheServerList) {
  KeyPair release;
  test::TempDir dir;
  release.WritePem(dir.path() / "key.pem");
  const std::string cmd = std::string(LUMORA_BINARY_DIR) + "/tools/lumora-pack/lumora-pack " + LUMORA_SOURCE_DIR +
                          "/sample --app " + (dir.path() / "app").string() + " --server " +
                          (dir.path() / "content").string() + " --sign " + (dir.path() / "key.pem").string() +
                          " >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const auto list = dir.path() / "content/1.0" / Bdir() / "version_list.1.0.1009008000";
  const std::string body = test::ReadText(list);
  const std::string sig = test::ReadText(list.string() + ".sig");
  const std::string version = "1.0.1009008000", main(ListSignature::kMainList), dyn(ListSignature::kDynamicList);
  // Check returns an empty string on success and a complaint otherwise. The next three calls each
  // change one input, the body, the version or the list kind, and each change must break the
  // signature.
  EXPECT_EQ(ListSignature::Check(release.publicB64, main, version, body, sig), "");
  EXPECT_NE(ListSignature::Check(release.publicB64, main, version, body + " ", sig), "");
  EXPECT_NE(ListSignature::Check(release.publicB64, main, "1.0.1009008001", body, sig), "");
  EXPECT_NE(ListSignature::Check(release.publicB64, dyn, version, body, sig), "");
}

}  // namespace
}  // namespace shell
