// Signed version lists: with a public key in the settings, only a list whose signature
// verifies is used; nothing is downloaded otherwise.
#include "launcher/ListSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include "launcher/PatchIndex.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/ZstdPatch.h"

namespace shell {
namespace {

using test::Bdir;
using test::LauncherWorld;
using test::Logged;

const std::string v1 = "1.0.1009008000";
const std::string v2 = "1.0.1009008001";

struct KeyPair {
  KeyPair() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    unsigned char pub[32];
    size_t n = sizeof pub;
    EVP_PKEY_get_raw_public_key(key, pub, &n);
    publicB64 = Util::ToBase64String(std::span<const uint8_t>(pub, n));
  }
  ~KeyPair() { EVP_PKEY_free(key); }
  std::string Sign(const std::string& data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char sig[64];
    size_t len = sizeof sig;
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
    const std::string message = ListSignature::Message(ListSignature::kMainList, v2, list);
    Case c = row == 0   ? Case{"valid", release.Sign(message), nullptr}
             : row == 1 ? Case{"missing", "", "version list signature missing"}
             : row == 2 ? Case{"other key", other.Sign(message), "the signature does not verify"}
                        : Case{"not base64", "%%%", "the signature is not Base64"};
    SCOPED_TRACE(c.name);
    if (!c.signature.empty()) test::WriteText(listFile.string() + ".sig", c.signature);
    world.Release("update_type = 3\ntarget = " + v2 + "\n");
    Settings::Set(ListSignature::kPublicKeySetting, release.publicB64);
    test::LogCapture log;
    world.Launch();
    if (!c.complaint) {
      ASSERT_TRUE(world.RunUntilInGame(10));
      EXPECT_EQ(world.DocText(Bdir() + "a.txt"), "alpha 2");
    } else {
      ASSERT_TRUE(world.RunUntil([&] { return Logged(log, c.complaint); }, 10));
      world.RunFor(0.5);
      EXPECT_FALSE(world.InGame());
      EXPECT_TRUE(world.server().FileRequests().empty());
      EXPECT_EQ(world.DocText("version.txt"), v1);
    }
    Settings::Set(ListSignature::kPublicKeySetting, "");
  }
}

// With signed lists the patch index counts only with its own signature, bound to its kind and
// version as a list's is; the update goes on with whole files otherwise.
TEST(ListSignature, PatchIndexNeedsItsOwnSignature) {
  KeyPair release;
  const std::string a1(300000, 'a');
  std::string a2 = a1;
  a2.replace(1000, 20, "twenty changed bytes");
  const std::string patch = test::MakeZstdPatch(a1, a2);
  const PatchEntry entry{"a.bin", Util::md5(a1), Util::md5(a2), Util::md5(patch), static_cast<int64_t>(patch.size())};
  const std::string index = test::Gzip(PatchIndex::Line(entry));
  const std::string kind(PatchIndex::kKind), list(ListSignature::kMainList);
  struct Case {
    const char* name;
    std::string signature;  // "" publishes none
    bool patched;
  };
  const Case cases[] = {
      {"valid", release.Sign(ListSignature::Message(kind, v2, index)), true},
      {"missing", "", false},
      {"signed as a version list", release.Sign(ListSignature::Message(list, v2, index)), false},
      {"signed for another version", release.Sign(ListSignature::Message(kind, v1, index)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherWorld world(v1, {{"a.bin", a1}});
    world.Publish(v2, {{"a.bin", a2}});
    const auto dir = world.content() / "1.0" / Bdir();
    const std::string listBody = test::ReadText(dir / ("version_list." + v2));
    test::WriteText(dir / ("version_list." + v2 + ".sig"),
                    release.Sign(ListSignature::Message(ListSignature::kMainList, v2, listBody)));
    test::WriteText(dir / PatchIndex::PatchFileName("a.bin", entry.baseMD5, entry.targetMD5), patch);
    test::WriteText(dir / PatchIndex::FileName(v2), index);
    if (!c.signature.empty()) test::WriteText(dir / (PatchIndex::FileName(v2) + ".sig"), c.signature);
    world.Release("update_type = 3\ntarget = " + v2 + "\n");
    Settings::Set(ListSignature::kPublicKeySetting, release.publicB64);
    test::LogCapture log;
    world.Launch();
    ASSERT_TRUE(world.RunUntilInGame(20));
    EXPECT_EQ(world.DocText(Bdir() + "a.bin"), a2);
    const std::string patchPath = "/1.0/" + Bdir() + PatchIndex::PatchFileName("a.bin", entry.baseMD5, entry.targetMD5);
    EXPECT_EQ(world.server().ContentRequests(patchPath), c.patched ? 1 : 0);
    EXPECT_EQ(world.server().ContentRequests("/1.0/" + Bdir() + "a.bin." + entry.targetMD5), c.patched ? 0 : 1);
    if (!c.patched) {
      EXPECT_TRUE(Logged(log, "changed files come whole"));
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
  EXPECT_EQ(ListSignature::Check(release.publicB64, main, version, body, sig), "");
  EXPECT_NE(ListSignature::Check(release.publicB64, main, version, body + " ", sig), "");
  EXPECT_NE(ListSignature::Check(release.publicB64, main, "1.0.1009008001", body, sig), "");
  EXPECT_NE(ListSignature::Check(release.publicB64, dyn, version, body, sig), "");
}

}  // namespace
}  // namespace shell
