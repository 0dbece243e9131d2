#include "resources/FileTool.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/Util.h"
#include "tests/support/ResourceAreas.h"

namespace shell::Lumora::Utils {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(FileToolCombinePath, JoinsWithOneSlash) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  } cases[] = {
      {"a\\b", "/c", "a/b/c"}, {"a/", "c", "a/c"},     {"a", "c", "a/c"},   {"a/", "/c", "a/c"},
      {"a", "//c", "a//c"},    {"", "c", "/c"},        {"x\\y\\", "z\\w", "x/y/z/w"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTool::CombinePath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(FileToolFiles, CreateFileMakesSubdirectoriesAndReplaces) {
  TempDir dir;
  const std::string root = dir.path().string() + "/";
  ASSERT_TRUE(FileTool::CreateFile(root, "a/b/c.bin", AsBytes("first")));
  ASSERT_TRUE(FileTool::CreateFile(root, "a/b/c.bin", AsBytes("2nd")));
  EXPECT_EQ(ReadText(dir.path() / "a/b/c.bin"), "2nd");
  ASSERT_TRUE(FileTool::AppendFile(root + "logs/", "x.log", AsBytes("one")));
  ASSERT_TRUE(FileTool::AppendFile(root + "logs/", "x.log", AsBytes("two")));
  EXPECT_EQ(ReadText(dir.path() / "logs/x.log"), "onetwo");
  EXPECT_EQ(FileTool::ReadFile(root + "logs/x.log"), (Bytes{'o', 'n', 'e', 't', 'w', 'o'}));
  EXPECT_EQ(FileTool::ReadFile(root + "nope"), std::nullopt);
  EXPECT_EQ(FileTool::GetFileSize(root + "logs/x.log"), 6);
}

TEST(FileToolFiles, IoErrorsGiveFalse) {
  TempDir dir;
  WriteText(dir.path() / "file", "x");  // a file where a directory is needed
  const std::string root = dir.path().string() + "/";
  const struct {
    const char* what;
    std::function<bool()> write;
  } rows[] = {
      {"CreateFile below a file", [&] { return FileTool::CreateFile(root, "file/sub.txt", AsBytes("y")); }},
      {"AppendFile below a file", [&] { return FileTool::AppendFile(root + "file/", "x.log", AsBytes("y")); }},
  };
  for (const auto& r : rows) {
    test::LogCapture log;
    EXPECT_FALSE(r.write()) << r.what;
    // The I/O error reaches the error log with its message, which names the path.
    auto lines = log.Matching(root + "file");
    ASSERT_EQ(lines.size(), 1u) << r.what;
    EXPECT_EQ(lines[0].type, LogType::Error) << r.what;
  }
  EXPECT_EQ(ReadText(dir.path() / "file"), "x");
}

TEST(FileToolFiles, FindFileListsNestedFoldersFirst) {
  TempDir dir;
  for (const char* f : {"top.txt", "top.bin", "b/two.txt", "a/one.txt", "a/deeper/zero.txt", "z.txt"})
    WriteText(dir.path() / f, "x");
  auto found = FileTool::FindFile(dir.path().string(), "*.txt");
  std::vector<std::string> rel;
  for (auto& f : found) rel.push_back(std::filesystem::relative(f, dir.path()).generic_string());
  EXPECT_EQ(rel, (std::vector<std::string>{"a/deeper/zero.txt", "a/one.txt", "b/two.txt", "top.txt", "z.txt"}));
}

TEST(FileToolFiles, CopyMoveAndClean) {
  TempDir dir;
  WriteText(dir.path() / "src/a.txt", "a");
  WriteText(dir.path() / "src/x.bin", "x");
  WriteText(dir.path() / "src/sub/b.txt", "b");
  WriteText(dir.path() / "dst/stale.txt", "stale");

  FileTool::CopyFolder(dir.path().string() + "/src", dir.path().string() + "/dst", "*.txt", SearchOption::AllDirectories);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dst/stale.txt"));
  EXPECT_EQ(ReadText(dir.path() / "dst/sub/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "dst/x.bin"));

  FileTool::CopyFileOrDirectory(dir.path().string() + "/src", dir.path().string() + "/copy");
  EXPECT_EQ(ReadText(dir.path() / "copy/sub/b.txt"), "b");
  EXPECT_EQ(ReadText(dir.path() / "copy/x.bin"), "x");

  FileTool::CopyFile(dir.path().string() + "/missing", dir.path().string() + "/never");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "never"));

  FileTool::CopyFloder2(dir.path().string() + "/copy", dir.path().string() + "/moved");
  EXPECT_EQ(ReadText(dir.path() / "moved/sub/b.txt"), "b");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "copy/sub/b.txt"));

  FileTool::CleanFolder(dir.path().string() + "/src");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "src"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "src"));
}

TEST(FileToolImages, GetImgDataRepairsWrappedUnpaddedText) {
  // 16 bytes end their Base64 in "==", 17 bytes in "=".
  for (std::string data : {std::string("sixteen bytes!!!"), std::string("seventeen bytes!!")}) {
    SCOPED_TRACE(data);
    std::string b64 = Util::ToBase64String(AsBytes(data));
    std::string broken = b64.substr(0, b64.find('='));
    broken.insert(8, "\n");
    broken.insert(17, "\r\n");
    test::LogCapture log;
    Bytes decoded = FileTool::GetImgData(broken, "face");
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), data);
    EXPECT_TRUE(test::LoggedError(log, "Decode face Error: "));
  }
  EXPECT_THROW(FileTool::GetImgData("@@@@", "bad"), std::invalid_argument);
}

TEST(FileToolImages, Base64ToImgWritesTheAvatarFolder) {
  TempDir dir;
  Application::SetPaths(dir.path(), dir.path());
  const std::string data = "\xFF\xD8\xFFjpeg";
  const std::string b64 = Util::ToBase64String(AsBytes(data));
  auto path = FileTool::Base64ToImg(b64, "player1");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, dir.path().generic_string() + "/Avatar/player1.jpg");
  EXPECT_EQ(ReadText(*path), data);

  auto md5 = FileTool::Base64ToImg(b64);
  ASSERT_TRUE(md5);
  EXPECT_EQ(*md5, Util::md5(data));
  EXPECT_EQ(ReadText(dir.path() / ("Avatar/" + *md5 + ".jpg")), data);

  EXPECT_EQ(FileTool::Base64ToImg("", "empty"), std::nullopt);
  EXPECT_EQ(FileTool::Base64ToImg(b64, "../../escaped"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escaped.jpg"));
  Application::SetPaths({}, {});
}

TEST(FileToolPattern, MatchesWildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.txt", "*.txt", true}, {"a.txt.bak", "*.txt", false}, {"ab.lua", "a?.lua", true}, {"a.lua", "a?.lua", false},
      {"x", "*", true},         {"x", "", true},               {"abc", "a*c", true},      {"abd", "a*c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileTool::MatchPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

}  // namespace
}  // namespace shell::Lumora::Utils
