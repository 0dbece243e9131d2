#include "resources/CSVFileHelper.h"

#include <gtest/gtest.h>

#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

TEST(CSVFileHelper, SaveQuotesValuesThatNeedIt) {
  struct Case {
    const char* value;
    const char* written;
  } cases[] = {
      {"plain", "plain"},         {"a,b", "\"a,b\""},           {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\rhere", "\"cr\rhere\""}, {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CSVFileHelper::Quote(c.value), c.written) << c.value;

  test::TempDir dir;
  CsvTable t;
  t.columns = {"id", "name"};
  t.rows = {{"2", "b,c"}, {"1", "q\"x"}};
  CSVFileHelper::SaveCSV(t, (dir.path() / "out/table.csv").string());
  EXPECT_EQ(test::ReadText(dir.path() / "out/table.csv"), "\xEF\xBB\xBFid,name\n2,\"b,c\"\n1,\"q\"\"x\"\n");
}

TEST(CSVFileHelper, OpenSplitsAtEveryCommaAndSortsTheView) {
  test::TempDir dir;
  test::WriteText(dir.path() / "t.csv", "\xEF\xBB\xBFkey,v1,v2\r\nc,3,x\r\na,1\r\nb,\"2,5\",y,extra\r\n");
  CsvTable t = CSVFileHelper::OpenCSV((dir.path() / "t.csv").string());
  EXPECT_EQ(t.columns, (std::vector<std::string>{"key", "v1", "v2"}));
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[1], (std::vector<std::string>{"a", "1", ""}));            // missing field empty
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"b", "\"2", "5\""}));       // quotes not interpreted
  EXPECT_EQ(t.sort, "key asc");
  EXPECT_EQ(t.defaultView, (std::vector<size_t>{1, 2, 0}));
}

TEST(CSVFileHelper, HeaderOnlyGivesAnEmptyUnsortedTable) {
  test::TempDir dir;
  test::WriteText(dir.path() / "h.csv", "a,b\n");
  CsvTable t = CSVFileHelper::OpenCSV((dir.path() / "h.csv").string());
  EXPECT_EQ(t.columns, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(t.rows.empty());
  EXPECT_EQ(t.sort, "");
  EXPECT_THROW(CSVFileHelper::OpenCSV((dir.path() / "none.csv").string()), std::runtime_error);
}

}  // namespace
}  // namespace shell
