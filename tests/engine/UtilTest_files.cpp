// Util: compression, archives, native transformations, files, preferences and device queries.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/LuaModule.h"
#include "engine/Util.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleBuilder.h"
#include "platform/assets/TextAsset.h"
#include "platform/base/Settings.h"
#include "platform/storage/BundleWrap.h"
#include "platform/storage/Preferences.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

Bytes Of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(UtilGzip, RoundTripsAndRejectsOtherData) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  Bytes packed = Util::Zip(text);
  ASSERT_GE(packed.size(), 18u);
  EXPECT_EQ(packed[0], 0x1f);  // gzip member
  EXPECT_EQ(packed[1], 0x8b);
  EXPECT_LT(packed.size(), text.size() / 4);
  EXPECT_EQ(Util::Unzip(packed), text);
  EXPECT_EQ(Util::UnzipBytes(Util::Zip(Bytes{})), Bytes{});

  Bytes twoMembers = Util::Zip(std::string_view("ab"));
  Bytes second = Util::Zip(std::string_view("cd"));
  twoMembers.insert(twoMembers.end(), second.begin(), second.end());
  EXPECT_EQ(Util::Unzip(twoMembers), "abcd");

  EXPECT_THROW(Util::UnzipBytes(Of("plain text, not gzip")), std::runtime_error);
  Bytes truncated(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
  EXPECT_THROW(Util::UnzipBytes(truncated), std::runtime_error);
}

TEST(UtilGzip, ReadableByTheGzipCommand) {
  TempDir dir;
  Util::WriteTextFile((dir.path() / "a.gz").string(), "hello gzip", true);
  std::string cmd = "gzip -dc '" + (dir.path() / "a.gz").string() + "' > '" + (dir.path() / "a.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadText(dir.path() / "a.txt"), "hello gzip");
}

TEST(UtilFiles, WriteFilesCompressedOrNot) {
  TempDir dir;
  const std::string text = "版本 list\n";
  Util::WriteTextFile((dir.path() / "deep/er/t.gz").string(), text, true);
  std::string raw = ReadText(dir.path() / "deep/er/t.gz");
  EXPECT_EQ(Util::UnzipBytes(Of(raw)), Of(text));
  Util::WriteTextFile((dir.path() / "plain.txt").string(), text, false);
  EXPECT_EQ(Util::GetFileText((dir.path() / "plain.txt").string()), text);
  EXPECT_EQ(Util::fileSize((dir.path() / "plain.txt").string()), static_cast<int64_t>(text.size()));
  Util::WriteFile((dir.path() / "b/bytes.bin").string(), Bytes{1, 2, 3}, false);
  EXPECT_EQ(ReadText(dir.path() / "b/bytes.bin"), std::string("\1\2\3"));

  Util::DeleteFile((dir.path() / "plain.txt").string());
  Util::DeleteFile((dir.path() / "plain.txt").string());  // absent: nothing happens
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plain.txt"));
  Util::DeleteDir((dir.path() / "deep").string());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "deep"));
  EXPECT_THROW(Util::GetFileText((dir.path() / "gone").string()), std::runtime_error);
}

TEST(UtilFiles, DirectoryCopySkipsIgnoredNames) {
  TempDir dir;
  WriteText(dir.path() / "src/a.lua", "a");
  WriteText(dir.path() / "src/a.lua.meta", "m");
  WriteText(dir.path() / "src/sub/b.lua", "b");
  WriteText(dir.path() / "dst/a.lua", "old");
  Util::DirectoryCopy((dir.path() / "src").string(), (dir.path() / "dst").string(), {".meta"});
  EXPECT_EQ(ReadText(dir.path() / "dst/a.lua"), "a");
  EXPECT_EQ(ReadText(dir.path() / "dst/sub/b.lua"), "b");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dst/a.lua.meta"));
  try {
    Util::DirectoryCopy((dir.path() / "none").string(), (dir.path() / "x").string(), {});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Source directory does not exist or could not be found: " + (dir.path() / "none").string());
  }
}

TEST(UtilFiles, IsIgnoreFile) {
  struct Case {
    const char* path;
    bool ignored;
  } cases[] = {
      {".git/config", true}, {"a/.hidden", true}, {"x.meta", true},    {"proj/.idea/w.xml", true},
      {"a/b.iml", true},     {"s/.vscode/x", true}, {"run.rb", true},  {"Lua/main.lua", false},
      {"ui/a.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::IsIgnoreFile(c.path), c.ignored) << c.path;
}

TEST(UtilArchives, PackZipAndZipFolder) {
  TempDir dir;
  WriteText(dir.path() / "src/main.lua", "print(1)");
  WriteText(dir.path() / "src/lib/util.lua", "return {}");
  WriteText(dir.path() / "src/main.lua.meta", "meta");
  WriteText(dir.path() / "src/.hidden", "h");
  WriteText(dir.path() / "out.zip", "stale archive");
  Util::PackZip((dir.path() / "src").string(), (dir.path() / "out.zip").string());
  EXPECT_EQ(test::ZipEntries(dir.path() / "out.zip"), (std::vector<std::string>{"lib/util.lua", "main.lua"}));

  Util::ZipFolder((dir.path() / "src").string(), (dir.path() / "all.zip").string());
  EXPECT_EQ(test::ZipEntries(dir.path() / "all.zip"),
            (std::vector<std::string>{".hidden", "lib/util.lua", "main.lua", "main.lua.meta"}));

  // The archive reads back through the asset helper's reader as well.
  std::string cmd = "cd '" + dir.path().string() + "' && python3 -c \"import zipfile;print(zipfile.ZipFile('out.zip').read('lib/util.lua').decode())\" > read.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadText(dir.path() / "read.txt"), "return {}\n");
}

TEST(UtilStreams, CopyToCopiesEverything) {
  std::string data(10000, 'z');
  data[4097] = 'y';
  std::istringstream in(data);
  std::ostringstream out;
  Util::CopyTo(in, out);
  EXPECT_EQ(out.str(), data);
}

uint8_t* ReverseNative(const uint8_t* content, int len, int* outlen) {
  auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(len)));
  for (int i = 0; i < len; ++i) out[i] = content[len - 1 - i];
  *outlen = len;
  return out;
}
uint8_t* EmptyNative(const uint8_t*, int, int* outlen) {
  *outlen = 0;
  return static_cast<uint8_t*>(std::malloc(1));
}
int g_calls = 0;
uint8_t* CountingNative(const uint8_t* c, int len, int* outlen) {
  ++g_calls;
  return ReverseNative(c, len, outlen);
}

TEST(UtilNative, EscapeAndStripFollowTheCallingRule) {
  const Bytes input = Of("abc");
  Bytes wrapped = Util::Escape(input);  // the bridge library's pair
  EXPECT_TRUE(BundleWrap::IsWrapped(wrapped));
  EXPECT_EQ(Util::Strip(wrapped), input);
  EXPECT_EQ(Util::Strip(input), input);  // not wrapped: output length 0 keeps the input
  Util::SetNativeTransforms(ReverseNative, EmptyNative);
  EXPECT_EQ(Util::Escape(input), Of("cba"));
  EXPECT_EQ(Util::Strip(input), input);  // output length 0 leaves the input unchanged
  Util::SetNativeTransforms(CountingNative, CountingNative);
  EXPECT_EQ(Util::Strip(Bytes{}), Bytes{});  // empty input is returned without a native call
  EXPECT_EQ(g_calls, 0);
  int outlen = 0;
  uint8_t* raw = Util::strip(input.data(), 3, &outlen);
  EXPECT_EQ(outlen, 3);
  EXPECT_EQ(std::memcmp(raw, "cba", 3), 0);
  std::free(raw);
  Util::SetNativeTransforms(nullptr, nullptr);
}

TEST(UtilBase64, DecodesStandardText) {
  EXPECT_EQ(Util::FromBase64String("aGVsbG8="), Of("hello"));
  EXPECT_EQ(Util::FromBase64String("aGVs\r\nbG8h"), Of("hello!"));
  EXPECT_EQ(Util::FromBase64String(""), Bytes{});
  for (const char* bad : {"aGVsbG8", "aGV=bG8h", "a*==", "===="}) EXPECT_THROW(Util::FromBase64String(bad), std::invalid_argument) << bad;
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  EXPECT_EQ(Util::FromBase64String(Util::ToBase64String(all)), all);
}

TEST(UtilPreferences, PlayerDataAndLanguageCode) {
  Util::SetPlayerData("k", "v");
  EXPECT_EQ(Util::GetPlayerData("k"), "v");
  EXPECT_EQ(Util::GetPlayerData("absent"), "");
  Util::CleanPlayerData();
  EXPECT_EQ(Util::GetPlayerData("k"), "");

  struct Case {
    const char* preference;
    const char* systemLanguage;
    const char* code;
  } cases[] = {
      {"zh", "English", "zh"},   // a substring of "zh-cn"
      {"zh-tw", "French", "zh-tw"}, {"xx", "French", "fr"}, {"", "ChineseSimplified", "zh-cn"},
      {"", "German", "gr"},      {"", "Italian", "en"},       // unmapped system language
      {"xx", "Klingon", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.preference) + "/" + c.systemLanguage);
    Util::SetPlayerData("SDK_LANGUAGE", c.preference);
    Settings::Set("system_language", c.systemLanguage);
    EXPECT_EQ(Util::GetLocalLanguage(), c.systemLanguage);
    EXPECT_EQ(Util::GetLanguageCode(), c.code);
  }
  Settings::Set("system_language", "");
  Util::CleanPlayerData();
}

TEST(UtilDevice, HostFactsAndAndroidAnswers) {
  EXPECT_TRUE(Util::IsAndroid());
  EXPECT_FALSE(Util::IsIos() || Util::IsWin() || Util::IsEditor());
  EXPECT_EQ(Util::GetPlatformStr(), "ANDROID");
  EXPECT_EQ(Util::GetDeviceOS(), "Android");
  EXPECT_EQ(Util::ModeInfo(), "");
  EXPECT_GT(std::stoi(Util::GetDeviceMemory()), 0);
  EXPECT_GE(Util::GetProcessorCount(), 1);
  EXPECT_FALSE(Util::GetDevice().empty());
  auto v4 = Util::GetLocalIP(0);
  ASSERT_TRUE(v4);
  if (!v4->empty()) {
    in_addr a;
    EXPECT_EQ(inet_pton(AF_INET, v4->c_str(), &a), 1) << *v4;
  }
  auto v6 = Util::GetLocalIP(1);
  if (v6 && !v6->empty()) {
    in6_addr a;
    EXPECT_EQ(inet_pton(AF_INET6, v6->substr(0, v6->find('%')).c_str(), &a), 1) << *v6;
  }
}

// The collection runs on the environment scripts use: Lua garbage and the native objects
// it held are released at once, not a tick at a time.
TEST(UtilMemory, MonoGcCollectsTheLuaEnvironment) {
  LuaModule& host = LuaModule::Instance();
  host.Shutdown();
  host.InitEnv();
  lua::LuaEnv& env = *host.luaEnv();
  env.DoString("collectgarbage('stop')\n"
               "local t = {} for i = 1, 20000 do t[i] = {i, tostring(i)} end t = nil\n"
               "for i = 1, 100 do local b = ByteBuffer(16, false) end");
  lua_State* L = env.State();
  const int heapBefore = lua_gc(L, LUA_GCCOUNT, 0);
  const size_t objectsBefore = env.ObjectCount();
  ASSERT_GE(objectsBefore, 100u);
  test::LogCapture log;
  Util::MonoGc();
  EXPECT_LT(lua_gc(L, LUA_GCCOUNT, 0), heapBefore / 2) << "KiB before: " << heapBefore;
  EXPECT_LE(env.ObjectCount(), objectsBefore - 100);
  EXPECT_EQ(env.PendingReleaseCount(), 0u);
  EXPECT_EQ(env.MaxCheckPerTick(), 30) << "the per-tick count is kept";
  EXPECT_TRUE(test::Logged(log, "MonoGc! use "));
  host.Shutdown();
  Util::MonoGc();  // without an environment: nothing to collect, no crash
}

TEST(UtilMemory, ResourcesUnloadUnusedAssetsUnloadsFromTheStore) {
  AssetBundleBuilder b;
  b.Add("readme", AssetKind::Text, std::vector<uint8_t>{'h', 'i'});
  b.Add("other", AssetKind::Text, std::vector<uint8_t>{'o'});
  AssetBundle* bundle = AssetBundle::LoadFromMemory(b.Build(), "unused-test");
  ASSERT_NE(bundle, nullptr);
  Ref<TextAsset> unused = bundle->LoadAsset<TextAsset>("readme");
  Ref<TextAsset> used = bundle->LoadAsset<TextAsset>("other");
  bundle->Unload(false);  // closed, its assets kept
  AssetUse<TextAsset> mark(used.Get());
  const size_t before = AssetStore::LoadedCount();
  test::LogCapture log;
  Util::ResourcesUnloadUnusedAssets();
  EXPECT_EQ(AssetStore::LoadedCount(), before - 1);
  EXPECT_FALSE(unused);
  EXPECT_TRUE(used) << "an asset in use stays";
  EXPECT_TRUE(test::Logged(log, "ResourcesUnloadUnusedAssets! use "));
  AssetStore::Unload(used.Get());
}

}  // namespace
}  // namespace shell
