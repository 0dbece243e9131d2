// What `lumora-pack --server` says a release changes in the content-server tree, and the
// stage check, run with the real packer on small source folders.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/PackTool.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// A source folder of version `version` with the text assets `texts` (path -> content).
void WriteSource(const fs::path& dir, const std::string& version,
                 const std::vector<std::pair<std::string, std::string>>& texts, const std::string& stage = "Develop") {
  fs::remove_all(dir);
  test::WriteFile(dir / "pack.json", R"({"version": ")" + version + R"(", "stage": ")" + stage +
                                         R"(", "rules": [{"Dir": "Text", "Strategy": "SingleFile"}]})");
  test::WriteFile(dir / "config.json", R"({"Develop": {"Gate": "http://127.0.0.1:1", "Hotupdate": "http://127.0.0.1:1"},
                                           "Product": {"Gate": "https://gate.example", "Hotupdate": "https://cdn.example"}})");
  for (const auto& [path, text] : texts) test::WriteFile(dir / "assets" / "Text" / path, text);
}

class ReleaseSummaryTest : public ::testing::Test {
 protected:
  test::PackResult Pack(const std::string& version, const std::vector<std::pair<std::string, std::string>>& texts,
                        const std::string& extra = "") {
    WriteSource(tmp_.path() / "src", version, texts);
    return test::RunPack("'" + (tmp_.path() / "src").string() + "' --app '" + (tmp_.path() / "app").string() +
                         "' --server '" + tree_.string() + "'" + extra);
  }
  // The size of this version's file for list entry `name` (the tree holds the same bytes).
  uintmax_t Size(const std::string& name) const {
    return fs::file_size(tmp_.path() / "app" / "Bundles" / "Android" / name);
  }
  static bool Has(const test::PackResult& r, const std::string& line) {
    return r.output.find("lumora-pack: " + line + "\n") != std::string::npos;
  }
  test::TempDir tmp_;
  fs::path tree_ = tmp_.path() / "tree";
};

TEST_F(ReleaseSummaryTest, SaysWhatAReleaseChangesAgainstTheVersionBelowIt) {
  test::PackResult first = Pack("1.0.100", {{"keep.txt", "same"}, {"edit.txt", "old text"}, {"drop.txt", "gone"}});
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("version 1.0.100 has no version below it there"), std::string::npos) << first.output;
  EXPECT_TRUE(Has(first, "the version list is not signed (--sign KEYFILE signs it)")) << first.output;

  test::PackResult second = Pack("1.0.101", {{"keep.txt", "same"}, {"edit.txt", "new, longer text"}, {"new.txt", "n"}});
  ASSERT_EQ(second.status, 0) << second.output;
  const std::string against = "server tree " + tree_.string() + ": version 1.0.101 against 1.0.100: ";
  EXPECT_TRUE(Has(second, against + "1 file added, 2 changed, 1 removed")) << second.output;
  EXPECT_TRUE(Has(second, "  added    text/new (" + std::to_string(Size("text/new")) + " bytes)")) << second.output;
  EXPECT_TRUE(Has(second, "  changed  text/edit (" + std::to_string(Size("text/edit")) + " bytes)")) << second.output;
  EXPECT_TRUE(Has(second, "  removed  text/drop")) << second.output;
  EXPECT_EQ(second.output.find("text/keep"), std::string::npos) << "an unchanged file is not listed";
  // The bundle manifest changes with the bundles. The bytes a client of 1.0.100 downloads
  // are the tree's files of the new and changed entries; the list itself comes first.
  EXPECT_TRUE(Has(second, "  changed  Android (" + std::to_string(Size("Android")) + " bytes)")) << second.output;
  const uintmax_t bytes = Size("text/new") + Size("text/edit") + Size("Android");
  const uintmax_t list = fs::file_size(tree_ / "1.0" / "Bundles" / "Android" / "version_list.1.0.101");
  EXPECT_TRUE(Has(second, "a client of 1.0.100 downloads 3 files, " + std::to_string(bytes) +
                              " bytes, after the list (" + std::to_string(list) + " bytes)"))
      << second.output;

  // The same version packed again with the same files: nothing to warn about.
  test::PackResult same = Pack("1.0.100", {{"keep.txt", "same"}, {"edit.txt", "old text"}, {"drop.txt", "gone"}});
  EXPECT_NE(same.output.find("version 1.0.100 has no version below it there"), std::string::npos) << same.output;
  EXPECT_EQ(same.output.find("warning"), std::string::npos) << "the same files again are no warning";

  // The same version packed again with other files: clients that have it would never see them.
  test::PackResult again = Pack("1.0.101", {{"keep.txt", "changed after the release"}});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Has(again,
                  "warning: the tree already had version 1.0.101 with other files; clients that installed it "
                  "will not fetch these: give the release a new version"))
      << again.output;
}

TEST_F(ReleaseSummaryTest, SaysWhetherTheListIsSigned) {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  ASSERT_TRUE(ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &key) == 1);
  EVP_PKEY_CTX_free(ctx);
  const fs::path pem = tmp_.path() / "list-signing.pem";
  std::FILE* f = std::fopen(pem.c_str(), "wb");
  ASSERT_TRUE(f);
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  EVP_PKEY_free(key);
  test::PackResult r = Pack("1.0.7", {{"a.txt", "a"}}, " --sign '" + pem.string() + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r, "the version list is signed (version_list.1.0.7.sig)")) << r.output;
  EXPECT_TRUE(fs::exists(tree_ / "1.0" / "Bundles" / "Android" / "version_list.1.0.7.sig"));
}

TEST_F(ReleaseSummaryTest, AStageWithoutItsSectionInTheConfigurationIsRefused) {
  WriteSource(tmp_.path() / "src", "1.0.1", {{"a.txt", "a"}}, "Staging");
  test::PackResult r =
      test::RunPack("'" + (tmp_.path() / "src").string() + "' --app '" + (tmp_.path() / "app").string() + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("pack.json: stage \"Staging\" has no section in config.json (it has Develop, Product)"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(fs::exists(tmp_.path() / "app" / "version.txt")) << "nothing is written";
}

}  // namespace
}  // namespace shell
