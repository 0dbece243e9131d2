#include "platform/base/Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace shell {
namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings::Clear();
    dir_ = std::filesystem::temp_directory_path() / ("lumora_settings_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    Settings::Clear();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    auto p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(SettingsTest, ParsesKeyValueLines) {
  std::map<std::string, std::string, std::less<>> out;
  EXPECT_TRUE(Settings::Parse(
      "\xEF\xBB\xBF# comment\r\n"
      "  gate.url = https://gate.example/ \r\n"
      "\n"
      "salt=ab#c=d\n"
      "empty =\n"
      "  # indented comment\n"
      "dup = 1\n"
      "dup = 2",
      out));
  EXPECT_EQ(out, (std::map<std::string, std::string, std::less<>>{
                     {"gate.url", "https://gate.example/"}, {"salt", "ab#c=d"}, {"empty", ""}, {"dup", "2"}}));

  out.clear();
  EXPECT_FALSE(Settings::Parse("a = 1\nno equals sign\n = value\nb = 2\n", out));
  EXPECT_EQ(out.size(), 2u);  // the good lines are kept
  EXPECT_EQ(out["b"], "2");
}

TEST_F(SettingsTest, LaterSourcesWin) {
  auto app = Write("app.settings", "a = app\nb = app\n");
  auto doc = Write("doc.settings", "b = doc\nc = doc\n");
  EXPECT_TRUE(Settings::LoadFile(app));
  EXPECT_TRUE(Settings::LoadFile(doc));
  EXPECT_TRUE(Settings::LoadFile(dir_ / "missing.settings"));
  Settings::Set("c", "override");
  EXPECT_EQ(Settings::Get("a"), "app");
  EXPECT_EQ(Settings::Get("b"), "doc");
  EXPECT_EQ(Settings::Get("c"), "override");
  EXPECT_EQ(Settings::Find("d"), std::nullopt);
  EXPECT_EQ(Settings::Get("d", "fallback"), "fallback");
  EXPECT_FALSE(Settings::LoadFile(dir_));  // a directory cannot be read
}

// A FIFO is refused without waiting for a writer; a file beyond the limit is refused whole.
TEST_F(SettingsTest, ReadsOnlyRegularFilesWithinTheLimit) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo.settings").c_str(), 0600), 0);
  EXPECT_FALSE(Settings::LoadFile(dir_ / "fifo.settings"));
  std::string big = "a = 1\n";
  big.resize(Settings::kMaxFileBytes + 1, '#');
  EXPECT_FALSE(Settings::LoadFile(Write("big.settings", big)));
  EXPECT_EQ(Settings::Find("a"), std::nullopt);
  big.resize(Settings::kMaxFileBytes);
  EXPECT_TRUE(Settings::LoadFile(Write("big.settings", big)));
  EXPECT_EQ(Settings::Get("a"), "1");
}

TEST_F(SettingsTest, TypedGettersFallBackOnBadValues) {
  Settings::Set("i", "42");
  Settings::Set("neg", "-3");
  Settings::Set("bad", "42x");
  Settings::Set("d", "0.25");
  Settings::Set("yes", "TRUE");
  Settings::Set("off", "off");
  Settings::Set("maybe", "perhaps");
  EXPECT_EQ(Settings::GetInt("i", 0), 42);
  EXPECT_EQ(Settings::GetInt("neg", 0), -3);
  EXPECT_EQ(Settings::GetInt("bad", 7), 7);
  EXPECT_EQ(Settings::GetInt("missing", 9), 9);
  EXPECT_DOUBLE_EQ(Settings::GetDouble("d", 0), 0.25);
  EXPECT_DOUBLE_EQ(Settings::GetDouble("bad", 1.5), 1.5);
  EXPECT_TRUE(Settings::GetBool("yes", false));
  EXPECT_FALSE(Settings::GetBool("off", true));
  EXPECT_TRUE(Settings::GetBool("maybe", true));
}

TEST_F(SettingsTest, ReadsWhileAnotherThreadWrites) {
  Settings::Set("k", "0");
  std::thread writer([] {
    for (int i = 0; i < 2000; ++i) Settings::Set("k", std::to_string(i));
  });
  for (int i = 0; i < 2000; ++i) {
    std::string v = Settings::Get("k");
    ASSERT_FALSE(v.empty());
  }
  writer.join();
  EXPECT_EQ(Settings::Get("k"), "1999");
}

}  // namespace
}  // namespace shell
