// Version-list lines as the content server may write them: which lines are entries, what the
// dynamic list may delete, and what sizes add up to.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "config/GateConfig.h"
#include "engine/Util.h"
#include "launcher/FileVersionList.h"
#include "launcher/PreReleaseDownloader.h"
#include "launcher/SpaceCheck.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

const std::string kMd5 = Util::md5("content");

// One row per line: whether it is an entry, and the size it gives.
TEST(VersionListLine, OnlyWellFormedLinesAreEntries) {
  test::Areas areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}});
  struct Case {
    std::string line;
    bool entry;
    int64_t size = 0;
  } cases[] = {
      {"a.txt|" + kMd5 + "|12", true, 12},
      {"sub/dir/a.txt|" + kMd5 + "|12\r", true, 12},  // "\r" before the line break
      {"a.txt|" + kMd5 + "|", true, 0},               // an empty size is 0
      {"a.txt|" + kMd5 + "| 7 ", true, 7},
      {"a.txt|" + kMd5 + "|-5", false},
      {"a.txt|" + kMd5 + "|+5", false},
      {"a.txt|" + kMd5 + "|99999999999999999999", false},
      {"a.txt|" + kMd5 + "|9223372036854775807", false},  // no file is that large
      {"a.txt|" + kMd5 + "|12abc", false},
      {"a.txt|" + kMd5 + "|1e3", false},
      {"a.txt|" + std::string(31, 'a') + "|1", false},
      {"a.txt|" + Util::md5("x").substr(0, 31) + "G|1", false},
      {"a.txt|ABCDEF0123456789ABCDEF0123456789|1", false},  // digests are lower case
      {"|" + kMd5 + "|1", false},
      {"../a.txt|" + kMd5 + "|1", false},
      {"a/../../b|" + kMd5 + "|1", false},
      {"/etc/a|" + kMd5 + "|1", false},
      {"a\\b|" + kMd5 + "|1", false},
      {std::string("a\0b", 3) + "|" + kMd5 + "|1", false},
      {"a\tb|" + kMd5 + "|1", false},
      {"a\x7f|" + kMd5 + "|1", false},
      {"a//b|" + kMd5 + "|1", false},
      {"./a|" + kMd5 + "|1", false},
      {"a/|" + kMd5 + "|1", false},
      {std::string(251, 'n') + "|" + kMd5 + "|1", false},  // its ".part" file could not be named
      {"d/" + std::string(250, 'n') + "|" + kMd5 + "|1", true, 1},
      {"über/名前.txt|" + kMd5 + "|1", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto list = FileVersionList::parse("http://h", c.line + "\n");
    ASSERT_EQ(list.size(), c.entry ? 1u : 0u);
    if (c.entry) {
      EXPECT_EQ(list.entries()[0].Size, c.size);
    }
  }
}

TEST(VersionListLine, MalformedLinesAreLoggedAsAShortExcerpt) {
  test::Areas areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}});
  test::LogCapture log;
  std::string text = "a|b|c|d\n\n|only|\nbad\n" + std::string(100000, 'n') + "|" + kMd5 + "|1\n";
  for (int i = 0; i < 5000; ++i) text += "junk" + std::to_string(i) + "\n";
  auto list = FileVersionList::parse("http://h", text);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(test::Logged(log, "Invalid file info: a"));
  EXPECT_TRUE(test::Logged(log, "Invalid file info: bad"));
  for (const auto& e : log.Entries()) EXPECT_LT(e.condition.size(), 1024u);
  EXPECT_LT(log.Matching("Invalid file info: ").size(), 100u);
  EXPECT_TRUE(test::Logged(log, "more invalid lines"));
}

// A name of the new dynamic list that climbs out of "dynamicres/" deletes nothing.
TEST(VersionListLine, DynamicListDeletesOnlyBelowItsDirectory) {
  test::Areas areas(test::PackageKind::Directory, {{"version.txt", "1.0.0"}});
  const std::string escape = "../../../../victim.txt";
  test::WriteText(areas.root() / "victim.txt", "keep me");
  areas.Doc("Bundles/Android/dynamicres/bank.bin", "old bank");
  FileVersionList::OldDyn =
      std::map<std::string, std::string>{{escape, Util::md5("old")}, {"bank.bin", Util::md5("old bank")}};
  FileVersionList::ParseDyn(escape + "|" + Util::md5("new") + "|3\nbank.bin|" + Util::md5("new bank") + "|8\n", true);
  EXPECT_EQ(test::ReadText(areas.root() / "victim.txt"), "keep me");
  EXPECT_FALSE(std::filesystem::exists(areas.doc() / "Bundles/Android/dynamicres/bank.bin"));
  FileVersionList::OldDyn.reset();
}

// Sizes never wrap, however many and however large the files.
// Big lists are inflated and parsed on workers; the reader may be dropped (a launcher torn
// down or restarted) while they run, and the next reader gets whole lists. ASan builds see
// a worker that touched what the dropped reader owned.
TEST(VersionListLine, ListsParsedOnWorkersOutliveTheirReader) {
  std::string inApp, local;
  for (int i = 0; i < 50000; ++i) {
    inApp += "p" + std::to_string(i) + ".bundle|" + kMd5 + "|" + std::to_string(i) + "\n";
    if (i % 2 == 0) local += "q" + std::to_string(i) + ".bundle|" + kMd5 + "|1\n";
  }
  auto gzip = [](const std::string& text) {
    Bytes z = Util::Zip(text);
    return std::string(z.begin(), z.end());
  };
  test::Areas areas(test::PackageKind::Directory,
                    {{"version.txt", "1.0.0"},
                     {"stage", "Develop"},
                     {"config.json", R"({"Develop": {"Gate": "http://gate", "Hotupdate": "http://cdn"}})"},
                     {"Bundles/Android/version_list", gzip(inApp)}});
  GateConfig::Reset();
  areas.Doc("PreReleaseUpdate/version.txt", "1.0.1009008009");
  areas.Doc("PreReleaseUpdate/version_list", gzip(local));
  for (int i = 0; i < 8; ++i) PreReleaseDownloader dropped(std::string("1.0.1009008009"));
  auto kept = std::make_unique<PreReleaseDownloader>(std::string("1.0.1009008009"));
  ASSERT_TRUE(kept->Local().has_value());
  EXPECT_EQ(kept->Local()->size(), 25000u);
  EXPECT_EQ(kept->InApp().size(), 50000u);
  ASSERT_NE(kept->InApp().Find("p49999.bundle"), nullptr);
  EXPECT_EQ(kept->InApp().Find("p49999.bundle")->Size, 49999);

  // A job whose result nobody takes frees it on the worker; a job of bytes that are no list
  // says why.
  for (int i = 0; i < 8; ++i) (void)FileVersionList::ParseOnWorker("http://cdn", Util::Zip(inApp));
  auto broken = FileVersionList::ParseOnWorker("http://cdn", Bytes{'n', 'o', 't'});
  broken->Wait();
  EXPECT_FALSE(broken->Result().has_value());
  EXPECT_FALSE(broken->error().empty());
  GateConfig::Reset();
}

TEST(SpaceCheck, NeededBytesSaturate) {
  const int64_t big = std::numeric_limits<int64_t>::max() / 2 + 1;
  std::vector<FileVersion> files(3);
  for (auto& f : files) f.Size = big;
  EXPECT_EQ(SpaceCheck::NeededBytes(files, ""), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(SpaceCheck::NeededBytes(files, "PreHotUpdate"), std::numeric_limits<int64_t>::max());
  files.resize(1);
  files[0].Size = 100;
  EXPECT_EQ(SpaceCheck::NeededBytes(files, "PreHotUpdate"), 200);
}

}  // namespace
}  // namespace shell
