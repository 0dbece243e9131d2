#include "platform/storage/Preferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/EngineLog.h"

namespace shell {
namespace {

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("lumora_prefs_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    file_ = dir_ / "sub" / "preferences.db";
  }
  void TearDown() override {
    Preferences::Close();
    Preferences::DeleteAll();
    std::filesystem::remove_all(dir_);
  }

  // Reads a stored value through a separate connection, as another process would see the file.
  std::optional<std::string> OnDisk(const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> out;
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }

  std::string IntegrityCheck() {
    sqlite3* db = nullptr;
    std::string out = "cannot open";
    if (sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }

  // Runs `work` in a forked child that reports progress through `report`, then kills it
  // with SIGKILL once `killWhen` accepts a reported number.
  template <class Work, class Pred>
  int RunChildAndKill(Work work, Pred killWhen) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      ::alarm(30);  // never outlive a failed parent
      auto report = [fd = fds[1]](int n) {
        if (::write(fd, &n, sizeof n) != sizeof n) ::_exit(3);
      };
      work(report);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    int last = -1;
    int n = 0;
    while (::read(fds[0], &n, sizeof n) == sizeof n) {
      last = n;
      if (killWhen(n)) break;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended early";
    return last;
  }

  std::filesystem::path dir_;
  std::filesystem::path file_;
};

TEST_F(PreferencesTest, TypedValuesWithDefaultsAndDeletion) {
  ASSERT_TRUE(Preferences::Open(file_));
  EXPECT_EQ(Preferences::GetString("missing", "dflt"), "dflt");
  EXPECT_EQ(Preferences::GetInt("missing", 5), 5);
  Preferences::SetString("s", "text");
  Preferences::SetInt("i", -12);
  Preferences::SetFloat("f", 0.25f);
  EXPECT_EQ(Preferences::GetString("s"), "text");
  EXPECT_EQ(Preferences::GetInt("i"), -12);
  EXPECT_EQ(Preferences::GetFloat("f"), 0.25f);
  // A value of another kind reads as the default.
  EXPECT_EQ(Preferences::GetInt("s", 7), 7);
  EXPECT_EQ(Preferences::GetString("i", "d"), "d");
  Preferences::SetInt("s", 3);  // replacing changes the kind
  EXPECT_EQ(Preferences::GetInt("s"), 3);
  EXPECT_TRUE(Preferences::HasKey("i"));
  Preferences::DeleteKey("i");
  EXPECT_FALSE(Preferences::HasKey("i"));
  EXPECT_EQ(Preferences::GetInt("i", 1), 1);
}

TEST_F(PreferencesTest, SavedValuesReloadVerbatim) {
  const std::string tricky = "it's \"quoted\"'); DROP TABLE prefs; --";
  ASSERT_TRUE(Preferences::Open(file_));
  Preferences::SetString(tricky, tricky);
  Preferences::SetString("utf8", "\xE4\xBD\xA0\xE5\xA5\xBD");
  Preferences::SetFloat("pi", 3.14159f);
  Preferences::SetInt("big", 2147483647);
  Preferences::SetInt("gone", 1);
  const std::string nulKey("a\0b", 3), nulValue("x\0y", 3);
  Preferences::SetString(nulKey, nulValue);
  Preferences::SetString("a", "plain a");
  Preferences::Save();
  Preferences::DeleteKey("gone");
  Preferences::Close();
  EXPECT_FALSE(Preferences::IsOpen());

  ASSERT_TRUE(Preferences::Open(file_));
  EXPECT_EQ(Preferences::GetString(tricky), tricky);
  EXPECT_EQ(Preferences::GetString("utf8"), "\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(Preferences::GetFloat("pi"), 3.14159f);
  EXPECT_EQ(Preferences::GetInt("big"), 2147483647);
  EXPECT_EQ(Preferences::GetString(nulKey), nulValue);  // keys and values keep embedded NULs
  EXPECT_EQ(Preferences::GetString("a"), "plain a");
  EXPECT_FALSE(Preferences::HasKey("gone"));  // Close flushed the deletion

  Preferences::DeleteAll();
  Preferences::SetString("after", "x");
  Preferences::Close();
  ASSERT_TRUE(Preferences::Open(file_));
  EXPECT_FALSE(Preferences::HasKey(tricky));
  EXPECT_EQ(Preferences::GetString("after"), "x");
}

TEST_F(PreferencesTest, TickFlushesOnceTheOldestChangeIsHalfASecondOld) {
  ASSERT_TRUE(Preferences::Open(file_));
  Preferences::SetString("k", "v1");
  Preferences::Tick(100.0);
  Preferences::Tick(100.3);
  Preferences::SetString("k2", "later");  // does not restart the wait
  Preferences::Tick(100.49);
  EXPECT_EQ(OnDisk("k"), std::nullopt);
  Preferences::Tick(100.5);
  EXPECT_EQ(OnDisk("k"), "v1");
  EXPECT_EQ(OnDisk("k2"), "later");
  // Nothing pending: ticks do nothing until the next change.
  Preferences::Tick(200.0);
  Preferences::SetString("k", "v2");
  Preferences::Tick(200.1);
  Preferences::Tick(200.4);
  EXPECT_EQ(OnDisk("k"), "v1");
  Preferences::Tick(200.7);
  EXPECT_EQ(OnDisk("k"), "v2");
}

TEST_F(PreferencesTest, UnopenableFileFailsAndWorksInMemory) {
  std::filesystem::create_directories(file_);  // a directory cannot hold the store
  std::vector<std::string> errors;
  int hook = EngineLog::AddHook([&](const std::string& text, const std::string&, LogType t) {
    if (t == LogType::Error) errors.push_back(text);
  });
  EXPECT_FALSE(Preferences::Open(file_));
  EXPECT_FALSE(Preferences::IsOpen());
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("values are kept in memory only"), std::string::npos) << errors.back();
  Preferences::SetInt("n", 4);
  errors.clear();
  Preferences::Save();  // says that nothing was saved
  EngineLog::RemoveHook(hook);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Preferences: not saved, cannot open " + file_.string()), std::string::npos) << errors[0];
  EXPECT_EQ(Preferences::GetInt("n"), 4);
  EXPECT_TRUE(std::filesystem::is_directory(file_));
}

// A damaged store (a file that is no database, a database with a scribbled page) is moved
// aside, kept for inspection, and replaced by a fresh store that saves again.
TEST_F(PreferencesTest, DamagedFileIsMovedAsideAndReplaced) {
  struct Case {
    const char* what;
    size_t offset;  // where garbage overwrites the saved store
  } cases[] = {{"header", 0}, {"table page", 4096 + 8}};
  int round = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Preferences::Open(file_));
    for (int i = 0; i < 300; ++i) Preferences::SetString("key" + std::to_string(i), std::string(100, char('a' + i % 26)));
    Preferences::Close();
    std::string bytes;
    {
      std::ifstream in(file_, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), c.offset + 4096);
    for (size_t i = 0; i < 4000; ++i) bytes[c.offset + i] = char(0xA5 ^ (i * 7));
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;

    std::vector<std::string> errors;
    int hook = EngineLog::AddHook([&](const std::string& text, const std::string&, LogType t) {
      if (t == LogType::Error) errors.push_back(text);
    });
    EXPECT_TRUE(Preferences::Open(file_));
    EngineLog::RemoveHook(hook);
    std::string aside = file_.string() + (round++ == 0 ? ".damaged" : ".damaged.2");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find(file_.string() + " is damaged ("), std::string::npos) << errors.back();
    EXPECT_NE(errors.back().find("moved to " + aside + ", starting with empty preferences"), std::string::npos)
        << errors.back();
    {
      std::ifstream in(aside, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);  // kept as it was
    }
    EXPECT_TRUE(Preferences::IsOpen());
    EXPECT_FALSE(Preferences::HasKey("key1"));
    Preferences::SetString("fresh", "saved");
    Preferences::Close();
    EXPECT_EQ(OnDisk("fresh"), "saved");
    EXPECT_EQ(IntegrityCheck(), "ok");
  }
}

TEST_F(PreferencesTest, ValuesSurviveAKilledProcess) {
  RunChildAndKill(
      [this](auto report) {
        if (!Preferences::Open(file_)) ::_exit(2);
        Preferences::SetString("saved", "by save");
        Preferences::SetInt("count", 41);
        Preferences::Save();
        Preferences::SetFloat("ticked", 1.5f);
        Preferences::Tick(10.0);
        Preferences::Tick(10.6);  // flushed by the frame loop's tick
        Preferences::SetString("late", "unsaved");
        Preferences::Tick(10.7);  // younger than the delay: still pending
        report(1);
      },
      [](int) { return true; });

  EXPECT_EQ(IntegrityCheck(), "ok");
  ASSERT_TRUE(Preferences::Open(file_));
  EXPECT_EQ(Preferences::GetString("saved"), "by save");
  EXPECT_EQ(Preferences::GetInt("count"), 41);
  EXPECT_EQ(Preferences::GetFloat("ticked"), 1.5f);
  EXPECT_FALSE(Preferences::HasKey("late"));  // set < 0.5 s before the kill: lost, file intact
  Preferences::SetString("late", "now saved");
  Preferences::Save();
  EXPECT_EQ(OnDisk("late"), "now saved");
}

TEST_F(PreferencesTest, KillDuringWritesNeverCorruptsTheFile) {
  int acknowledged = RunChildAndKill(
      [this](auto report) {
        if (!Preferences::Open(file_)) ::_exit(2);
        for (int i = 1; i < 1000000; ++i) {
          Preferences::SetInt("counter", i);
          Preferences::SetString("payload" + std::to_string(i % 16), std::string(2000 + i % 500, char('a' + i % 26)));
          Preferences::Save();
          report(i);
        }
      },
      [](int n) { return n >= 150; });
  ASSERT_GE(acknowledged, 150);

  EXPECT_EQ(IntegrityCheck(), "ok");
  ASSERT_TRUE(Preferences::Open(file_));
  EXPECT_GE(Preferences::GetInt("counter"), acknowledged);
}

}  // namespace
}  // namespace shell
