// lumora-pack's patches: a server tree that already holds earlier versions gets zstd patches
// of the changed files against them, a patch index and the per-version figures.
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <set>

#include "engine/Util.h"
#include "launcher/ListSignature.h"
#include "launcher/PatchApplier.h"
#include "launcher/PatchIndex.h"
#include "launcher/VersionListParser.h"
#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
std::string Inflated(const std::string& gz) {
  std::string why;
  auto text = VersionListParser::Gunzip(Span(gz), 64 << 20, why);
  EXPECT_TRUE(text) << why;
  return text ? *text : std::string();
}

// Script text as a game's modules look: many small functions over a vocabulary.
std::string Module(int n, uint32_t seed) {
  static const char* words[] = {"hero", "level",    "gold",  "troop", "march",
                                "city", "alliance", "rally", "skill", "quest"};
  std::mt19937 rng(seed);
  std::string s = "local M" + std::to_string(n) + " = {}\n";
  for (int f = 0; f < 120; ++f) {
    const std::string a = words[rng() % 10], b = words[rng() % 10];
    s += "function M" + std::to_string(n) + "." + a + "_" + b + std::to_string(f) + "(" + a + ", " + b +
         ")\n  return " + a + " * " + std::to_string(rng() % 1000) + " + " + b + "." + words[rng() % 10] + "\nend\n";
  }
  return s + "return M" + std::to_string(n) + "\n";
}

class LumoraPackPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(fs::path(LUMORA_SOURCE_DIR) / "sample", src_, fs::copy_options::recursive);
    for (int i = 0; i < 40; ++i) test::WriteFile(src_ / "lua/big" / ("Big" + std::to_string(i) + ".lua"), Module(i, i));
  }
  static std::string V(int i) { return "1.0.10090080" + std::to_string(10 + i); }
  // Packs release `i` into the server tree; release i rewrites module i of the big script group.
  test::PackResult Pack(int i, const std::string& extra = "") {
    std::string pack = FileText(src_ / "pack.json");
    pack = std::regex_replace(pack, std::regex("\"version\": \"[0-9.]+\""), "\"version\": \"" + V(i) + "\"");
    test::WriteFile(src_ / "pack.json", pack);
    if (i > 0) test::WriteFile(src_ / "lua/big" / ("Big" + std::to_string(i) + ".lua"), Module(i, 1000 + i));
    return test::RunPack(src_.string() + " --app " + (dir_.path() / ("app" + V(i))).string() + " --server " +
                         cdn_.string() + " " + extra);
  }
  fs::path Bundles() const { return cdn_ / "1.0/Bundles/Android"; }
  // name -> md5 of a version's list.
  std::map<std::string, std::string> List(int i) const {
    std::map<std::string, std::string> out;
    for (auto& e : VersionListParser::Parse(Inflated(FileText(Bundles() / ("version_list." + V(i))))).entries)
      out[e.name] = e.md5;
    return out;
  }

  test::TempDir dir_;
  const fs::path src_ = dir_.path() / "src";
  const fs::path cdn_ = dir_.path() / "cdn";
};

// Against the three versions below (the default): every indexed patch turns the earlier
// file into this version's, the changed script bundle patches to a small share of itself, and
// the figures say what each earlier version's clients download.
TEST_F(LumoraPackPatchTest, PatchesAgainstTheThreeVersionsBelow) {
  for (int i = 0; i < 4; ++i) ASSERT_EQ(Pack(i).status, 0);
  const auto r = Pack(4);
  ASSERT_EQ(r.status, 0) << r.output;
  const auto now = List(4);
  std::set<std::string> bases;
  const auto index = PatchIndex::Parse(Inflated(FileText(Bundles() / PatchIndex::FileName(V(4)))));
  EXPECT_EQ(index.invalidCount, 0u);
  for (int from = 1; from <= 3; ++from) {
    SCOPED_TRACE(V(from));
    const auto before = List(from);
    int patched = 0;
    for (const auto& [name, md5] : now) {
      auto it = before.find(name);
      if (it == before.end() || it->second == md5) continue;
      const PatchEntry* e = index.index.Find(name, it->second, md5);
      ASSERT_NE(e, nullptr) << name;
      ++patched;
      const std::string patch = FileText(Bundles() / PatchIndex::PatchFileName(name, e->baseMD5, e->targetMD5));
      EXPECT_EQ(int64_t(patch.size()), e->size);
      EXPECT_EQ(Util::md5(patch), e->patchMD5);
      const std::string base = FileText(Bundles() / (name + "." + e->baseMD5));
      const std::string target = FileText(Bundles() / (name + "." + md5));
      EXPECT_LT(patch.size() * 2, target.size());  // the share rule
      std::string why;
      const std::string out = (dir_.path() / "applied").string();
      EXPECT_EQ(PatchApplier::Apply(Span(base), Span(patch), out, int64_t(target.size()), md5, why),
                PatchApplier::Outcome::Applied)
          << why;
      EXPECT_EQ(FileText(out), target);
      // One module of forty changed: the rest of the bundle keeps its compressed bytes.
      if (from == 3) {
        EXPECT_LT(patch.size() * 5, target.size()) << name;
      }
      bases.insert(name + e->baseMD5);
    }
    EXPECT_GE(patched, 1);
  }
  EXPECT_EQ(index.index.size(), bases.size());  // nothing indexed for other versions
  EXPECT_NE(r.output.find("patches: " + std::to_string(index.index.size()) + " against the 3 versions below"),
            std::string::npos)
      << r.output;
  std::smatch m;
  const std::regex line("a client of ([0-9.]+) downloads ([0-9]+) bytes with patches, ([0-9]+) without");
  std::vector<std::string> versions;
  for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), line); it != std::sregex_iterator(); ++it) {
    versions.push_back((*it)[1]);
    EXPECT_LT(std::stoll((*it)[2]) * 2, std::stoll((*it)[3])) << (*it)[0];
  }
  EXPECT_EQ(versions, (std::vector<std::string>{V(3), V(2), V(1)}));
}

struct Ed25519Key {
  Ed25519Key() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    unsigned char pub[32];
    size_t n = sizeof pub;
    EVP_PKEY_get_raw_public_key(key, pub, &n);
    publicB64 = Util::ToBase64String(std::span<const uint8_t>(pub, n));
  }
  ~Ed25519Key() { EVP_PKEY_free(key); }
  void WritePem(const fs::path& file) const {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  EVP_PKEY* key = nullptr;
  std::string publicB64;
};

// The settings, the share rule, the signature bound to the index's kind and version, and a
// rerun that keeps no patch taking the earlier index away.
TEST_F(LumoraPackPatchTest, SettingsShareRuleAndSignature) {
  ASSERT_EQ(Pack(0).status, 0);
  ASSERT_EQ(Pack(1).status, 0);
  ASSERT_EQ(Pack(2, "--patch-versions 0").status, 0);
  const fs::path index2 = Bundles() / PatchIndex::FileName(V(2));
  EXPECT_FALSE(fs::exists(index2));
  auto r = Pack(2, "--patch-versions 1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("a client of " + V(1) + " downloads"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("a client of " + V(0)), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(index2));

  Ed25519Key key;
  key.WritePem(dir_.path() / "key.pem");
  ASSERT_EQ(Pack(2, "--sign " + (dir_.path() / "key.pem").string()).status, 0);
  const std::string body = FileText(index2), sig = FileText(index2.string() + ".sig");
  const std::string kind(PatchIndex::kKind), list(ListSignature::kMainList);
  EXPECT_EQ(ListSignature::Check(key.publicB64, kind, V(2), body, sig), "");
  EXPECT_NE(ListSignature::Check(key.publicB64, list, V(2), body, sig), "");  // not as a version list
  EXPECT_NE(ListSignature::Check(key.publicB64, kind, V(1), body, sig), "");  // not as another version's
  EXPECT_EQ(PatchIndex::Parse(Inflated(body)).index.size(), 2u);              // the script bundle against 1 and 0

  r = Pack(2, "--patch-share 1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("patches: none smaller than their share"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(index2));
  EXPECT_FALSE(fs::exists(index2.string() + ".sig"));

  for (const char* bad : {"--patch-versions x", "--patch-versions -1", "--patch-share 0", "--patch-share 101"})
    EXPECT_EQ(Pack(2, bad).status, 2) << bad;
}

}  // namespace
}  // namespace shell
