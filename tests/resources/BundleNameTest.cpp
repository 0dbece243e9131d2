#include <gmock/gmock.h>

#include <cstdlib>

#include "engine/Util.h"
#include "resources/BundleDataConfig.h"
#include "resources/BundleNaming.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

std::vector<BundleDataSetting> Rules(std::string_view json) {
  return BundleNaming::RunTimeRules(BundleDataConfig::ParsePacks(json));
}

std::string Md5(std::string_view s) { return BundleNaming::TransBundleName(s); }

TEST(BundleNameTest, NamingTable) {
  const auto ui = Rules(R"([
    {"Dir": "UI", "Strategy": 1},
    {"Dir": "UI/Common", "Strategy": "OneBundle"},
    {"Dir": "/Atlas", "Strategy": 0},
    {"Dir": "Tex", "Strategy": 2},
    {"Dir": "DynamicRes", "Strategy": 0, "MD5": true, "Depth": 1},
    {"Dir": "Hash", "Strategy": 2, "MD5": true},
    {"Dir": "Deep", "Strategy": 2, "MD5": true, "Depth": 3},
    {"Dir": "Regex", "Strategy": 4, "NameStrip": "^(regex/[a-z]+)_\\d+$"},
    {"Dir": "Plain", "Strategy": 4},
    {"Dir": "Skip", "Strategy": 5},
    {"Dir": "Unpacked", "Strategy": 5, "MD5": true},
    {"Dir": "Kept", "Strategy": 5, "MD5": true, "Depth": 1},
    {"Dir": "Odd", "Strategy": 9}
  ])");
  const auto lastDirEverywhere = Rules(R"([{"Dir": "", "Strategy": 0}])");
  const auto oneHashedBundle = Rules(R"([{"Dir": "", "Strategy": 3, "MD5": true}])");
  const std::string md5OfEmpty = "d41d8cd98f00b204e9800998ecf8427e";
  struct Case {
    const char* path;
    const std::vector<BundleDataSetting>* rules;
    std::string bundle;
  } cases[] = {
      // deeper rules win over their parents; SubDirOrFile takes the first sub-directory
      {"UI/common/btn.png", &ui, "ui/common"},
      {"UI/main/a.png", &ui, "ui/main"},
      {"UI/main/deep/b.png", &ui, "ui/main"},
      {"UI/a.png", &ui, "ui/a"},          // a file directly under the rule's directory
      {"UI/Commonx/y.png", &ui, "ui/common"},  // prefix on characters, not segments
      {"Atlas/icons/x.png", &ui, "atlas/icons"},  // leading "/" of a rule dropped at run time
      {"Tex/Loading.PNG", &ui, "tex/loading"},
      {"ui/v1.2/a.png", &ui, "ui/v1"},    // cut at the first dot, even in a directory name
      {"DynamicRes/hero/a.png", &ui, "dynamicres/c566482452a2776fb860029ba9c5125a"},
      {"DynamicRes/a.png", &ui, "dynamicres/fe62eb70064f13cfad97faff8850906e"},  // LastDir of a/b is a
      {"Hash/x.png", &ui, "b56d9a48e5fb3f423780ec084e79c126"},
      {"Deep/a/b.png", &ui, "d29a3a632d26d03974b0b4585d2ef356"},  // fewer than 3 "/": MD5 name alone
      {"Regex/hero_12.png", &ui, "regex/hero"},
      {"Plain/Keep.png", &ui, "plain/keep"},   // ByRegex without expression keeps the path
      {"Skip/a.png", &ui, ""},
      {"Unpacked/a.png", &ui, md5OfEmpty},          // MD5 names hash even the empty name
      {"Kept/a.png", &ui, "kept/" + md5OfEmpty},
      {"any/where.png", &oneHashedBundle, md5OfEmpty},  // OneBundle of an empty Dir
      {"Odd/a.png", &ui, "odd/a"},             // unknown strategy: logged, path itself
      {"Other/a.png", &ui, ""},                // default rule: not packed
      {"DynamicRes/Video/Intro.MP4", &ui, "dynamicres/video/intro.mp4"},  // excluded: kept whole
      {"dynamicres/Video/Intro.MP4", &ui, "dynamicres/f5193650f88350c5efc283f61ff75072"},  // exclusion is case-sensitive
      {"icon.png", &lastDirEverywhere, "icon"},
      {"/icon.png", &lastDirEverywhere, "/icon"},  // "/" at position 0 is no directory
      {".hidden/a.png", &lastDirEverywhere, ".hidden"},  // a first dot at position 0 cuts nothing
  };
  for (const auto& c : cases) EXPECT_EQ(BundleNaming::GetBundleName(c.path, *c.rules), c.bundle) << c.path;
}

TEST(BundleNameTest, EmptyDirRuleOfEqualDepthCapturesWhenConfiguredFirst) {
  auto first = Rules(R"([{"Dir": "", "Strategy": 2}, {"Dir": "ui", "Strategy": 3}])");
  auto second = Rules(R"([{"Dir": "ui", "Strategy": 3}, {"Dir": "", "Strategy": 2}])");
  EXPECT_EQ(BundleNaming::GetBundleName("ui/x/a.png", first), "ui/x/a");
  EXPECT_EQ(BundleNaming::GetBundleName("ui/x/a.png", second), "ui");
  // A deeper rule still goes first whatever its place in the file.
  auto deeper = Rules(R"([{"Dir": "", "Strategy": 2}, {"Dir": "ui/x", "Strategy": 3}])");
  EXPECT_EQ(BundleNaming::GetBundleName("ui/x/a.png", deeper), "ui/x");
  EXPECT_EQ(BundleNaming::ChooseRule("ui/x/a", deeper).Dir, "ui/x");
  EXPECT_EQ(BundleNaming::ChooseRule("zzz", Rules(R"([{"Dir": "ui"}])")).Strategy, BundlePackStrategy::None);
}

TEST(BundleNameTest, AssetNamesAndHelpers) {
  struct {
    const char* path;
    const char* name;
  } names[] = {{"UI/Main/Btn_OK.png", "btn_ok"}, {"icon", "icon"}, {"a/b.c/Tex.Final.PNG", "tex.final"},
               {"dir/", ""}, {"ldt/Net", "net"}};
  for (auto& n : names) EXPECT_EQ(BundleNaming::GetAssetName(n.path), n.name) << n.path;
  EXPECT_EQ(Md5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5("net/network.lua"), "b0cfb627915a36096a0e6bcadb51df83");
  EXPECT_EQ(Md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_TRUE(BundleNaming::IsExcludePath(BundleNaming::ExcludeOffset, "LDt/x"));
  EXPECT_FALSE(BundleNaming::IsExcludePath(BundleNaming::ExcludeOffset, "ldt/x"));
}

TEST(BundleNameTest, FillerLengthFromFirstAndLastUtf16Codes) {
  struct {
    const char* name;
    int64_t length;
  } cases[] = {
      {"ui/main", 'u' + 'n' + 50},
      {"a", 'a' * 2 + 50},                  // a single character counts twice
      {"\xC3\xA9t\xC3\xA9", 0xE9 * 2 + 50},  // U+00E9 at both ends
      {"x\xF0\x9F\x98\x80", 'x' + 0xDE00 + 50},  // U+1F600: its last UTF-16 unit
      {"\xF0\x9F\x98\x80x", 0xD83D + 'x' + 50},  // ... and its first
  };
  for (auto& c : cases) EXPECT_EQ(BundleNaming::FillerLength(c.name, 50), c.length) << c.name;
}

// Rules from a hot update nested deeper than the parser accepts are refused with a clear error;
// errors about values nested within the limit quote a short excerpt.
TEST(BundleNameTest, DeepOrHugeRulesGiveShortErrors) {
  for (size_t levels : {200u, 1000u, 100000u}) {
    std::string deep = R"([{"Strategy": )" + std::string(levels, '[') + std::string(levels, ']') + "}]";
    try {
      BundleDataConfig::ParsePacks(deep);
      ADD_FAILURE() << levels << " levels accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr("nesting deeper than 100 levels")) << levels;
    }
  }
  std::string wide = R"([{"Strategy": [")" + std::string(100000, 'x') + "\"," + std::string(97, '[') +
                     std::string(97, ']') + "]}]";
  try {
    BundleDataConfig::ParsePacks(wide);
    ADD_FAILURE() << "bad strategy accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("bad \"Strategy\" value [\"xxxx"));
    EXPECT_LT(std::string_view(e.what()).size(), 400u);
  }
}

TEST(BundleNameTest, ConfigurationErrorsAndCaching) {
  for (const char* bad : {"{", "{}", "[1]", R"([{"Strategy": "Sideways"}])", R"([{"MD5": "yes"}])",
                          R"([{"Strategy": 4, "NameStrip": "(unclosed"}])",
                          // Found by fuzzing: whole numbers beyond 32 bits were converted regardless.
                          R"([{"Depth": 6.7e82}])", R"([{"Priority": 4294967296}])", R"([{"Compression": -1e10}])",
                          R"([{"AddressingStrategy": -2147483649}])"})
    EXPECT_THROW(BundleDataConfig::ParsePacks(bad), std::runtime_error) << bad;
  EXPECT_THROW(BundleDataConfig::ParseLuaFileMap(R"({"a.lua": 1})"), std::runtime_error);

  int reads = 0;
  std::string packs = R"([{"Dir": "UI", "Strategy": 3}])";
  BundleDataConfig::SetReader([&](std::string_view asset) -> std::optional<std::string> {
    ++reads;
    if (asset == "bundle") return packs;
    if (asset == "filetobundle") return R"({"net/network.lua": "net/Network.lua"})";
    return std::nullopt;
  });
  BundleDataConfig::Reset();
  EXPECT_EQ(BundleDataConfig::Packs().at(0).Dir, "UI");  // configured form
  EXPECT_EQ(BundleDataConfig::Packs().size(), 1u);
  EXPECT_EQ(BundleDataConfig::LuaFileMap().at("net/network.lua"), "net/Network.lua");
  EXPECT_EQ(BundleDataConfig::LuaFileMap().size(), 1u);
  EXPECT_EQ(reads, 2);  // each read once
  packs = R"([{"Dir": "Tex", "Strategy": 2}, {"Dir": "UI", "Strategy": 3}])";
  BundleDataConfig::Reset();
  EXPECT_EQ(BundleDataConfig::Packs().size(), 2u);
  EXPECT_EQ(reads, 3);

  BundleDataConfig::SetReader(nullptr);
  BundleDataConfig::Reset();
  EXPECT_THROW(BundleDataConfig::Packs(), std::runtime_error);
  EXPECT_THROW(BundleDataConfig::LuaFileMap(), std::runtime_error);
}

// With a crypto library that offers no MD5 (a configuration loading only the base
// provider), naming fails loudly instead of encoding an unset buffer.
TEST(BundleNameChild, NoMd5Available) {
  if (!std::getenv("OPENSSL_CONF") || !std::getenv("LUMORA_NO_MD5")) GTEST_SKIP() << "started only as the child";
  EXPECT_THROW(BundleNaming::TransBundleName("ui/main"), std::runtime_error);
  EXPECT_THROW(Util::md5("ui/main"), std::runtime_error);
}

TEST(BundleNameTest, FailsLoudlyWithoutMd5) {
  test::TempDir dir;
  test::WriteText(dir.path() / "openssl.cnf",
                  "openssl_conf = init\n[init]\nproviders = providers\n[providers]\nbase = base\n[base]\nactivate = 1\n");
  test::ChildResult child = test::RunTestInChild(
      "BundleNameChild.NoMd5Available", {"OPENSSL_CONF=" + (dir.path() / "openssl.cnf").string(), "LUMORA_NO_MD5=1"});
  ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
  EXPECT_EQ(WEXITSTATUS(child.status), 0);
  EXPECT_EQ(BundleNaming::TransBundleName(""), "d41d8cd98f00b204e9800998ecf8427e");  // here MD5 works
}

}  // namespace
}  // namespace shell
