#include "platform/notify/NotificationService.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <variant>

#include "platform/base/CallOut.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Application.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Services.h"

extern char** environ;

namespace shell {
namespace {

struct Entry {
  LocalNotification n;
  int64_t seq = 0;  // scheduling order among equal fire times
};

struct State {
  sqlite3* db = nullptr;
  std::filesystem::path dbFile;
  std::vector<Entry> pending;  // sorted by (fire time, seq)
  std::map<std::string, NotificationChannel> channels;
  int64_t nextSeq = 1;
  std::map<int, NotificationService::Received> subscribers;
  int nextToken = 1;
  std::function<int64_t()> wallClock;
  std::string notifier = "notify-send";
  std::vector<pid_t> children;
  Engine* hookedEngine = nullptr;
  // The system time when the hook was attached and the engine's real time then: the wall
  // clock advances with the engine's clock from there.
  int64_t anchorWallMs = 0;
  double anchorEngineSeconds = 0;
};

int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

State& S() {
  static State s;
  return s;
}

// Destroyed with the engine's hook, so a new engine gets a hook of its own.
struct HookToken {
  ~HookToken() { S().hookedEngine = nullptr; }
};

void LogError(const std::string& what) { EngineLog::Write(LogType::Error, "NotificationService: " + what); }

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    LogError(std::string(sql) + ": " + (err ? err : "error"));
    sqlite3_free(err);
    return false;
  }
  return true;
}

std::string Column(sqlite3_stmt* q, int i) {
  const unsigned char* t = sqlite3_column_text(q, i);
  return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(q, i)) : std::string();
}

// Runs one statement with text/integer parameters bound in order.
using Param = std::variant<int64_t, std::string>;
void Run(const char* sql, const std::vector<Param>& params) {
  sqlite3* db = S().db;
  if (!db) return;
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) != SQLITE_OK) {
    LogError(std::string(sql) + ": " + sqlite3_errmsg(db));
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    int at = static_cast<int>(i) + 1;
    if (const auto* v = std::get_if<int64_t>(&params[i]))
      sqlite3_bind_int64(q, at, *v);
    else {
      const auto& s = std::get<std::string>(params[i]);
      sqlite3_bind_text(q, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
  }
  if (sqlite3_step(q) != SQLITE_DONE) LogError(std::string(sql) + ": " + sqlite3_errmsg(db));
  sqlite3_finalize(q);
}

void SortPending() {
  std::stable_sort(S().pending.begin(), S().pending.end(), [](const Entry& a, const Entry& b) {
    return a.n.fireTimeMs != b.n.fireTimeMs ? a.n.fireTimeMs < b.n.fireTimeMs : a.seq < b.seq;
  });
}

void Load() {
  State& s = S();
  s.pending.clear();
  s.channels.clear();
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(s.db, "SELECT id, seq, channel, title, body, fire, small_icon, large_icon, intent FROM notifications",
                         -1, &q, nullptr) == SQLITE_OK) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      Entry e;
      e.n.id = static_cast<int32_t>(sqlite3_column_int64(q, 0));
      e.seq = sqlite3_column_int64(q, 1);
      e.n.channel = Column(q, 2);
      e.n.title = Column(q, 3);
      e.n.text = Column(q, 4);
      e.n.fireTimeMs = sqlite3_column_int64(q, 5);
      e.n.smallIcon = Column(q, 6);
      e.n.largeIcon = Column(q, 7);
      e.n.intentData = Column(q, 8);
      s.nextSeq = std::max(s.nextSeq, e.seq + 1);
      s.pending.push_back(std::move(e));
    }
  }
  sqlite3_finalize(q);
  if (sqlite3_prepare_v2(s.db, "SELECT id, name, description, importance FROM channels", -1, &q, nullptr) == SQLITE_OK) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      NotificationChannel c{Column(q, 0), Column(q, 1), Column(q, 2),
                            static_cast<NotificationImportance>(sqlite3_column_int(q, 3))};
      s.channels[c.id] = c;
    }
  }
  sqlite3_finalize(q);
  SortPending();
}

void CloseDb() {
  State& s = S();
  if (s.db) sqlite3_close(s.db);
  s.db = nullptr;
  s.dbFile.clear();
}

void ReapChildren() {
  auto& c = S().children;
  c.erase(std::remove_if(c.begin(), c.end(), [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }), c.end());
}

// Shows `n` through the desktop notifier, without a shell; a missing program is no error.
void ShowOnDesktop(const LocalNotification& n) {
  State& s = S();
  if (s.notifier.empty()) return;
  std::string summary = n.title.empty() ? n.text : n.title;
  std::string body = n.title.empty() ? std::string() : n.text;
  std::vector<std::string> args = {s.notifier, "--app-name=Lumora", "--", summary};
  if (!body.empty()) args.push_back(body);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, s.notifier.c_str(), &actions, nullptr, argv.data(), environ) == 0) s.children.push_back(pid);
  posix_spawn_file_actions_destroy(&actions);
}

void EnsureFrameHook() {
  Engine* engine = Engine::Current();
  if (!engine || engine == S().hookedEngine) return;
  S().hookedEngine = engine;
  S().anchorWallMs = SystemNowMs();
  S().anchorEngineSeconds = engine->realtimeSinceStartup();
  engine->AddFrameHook(Engine::HookPhase::PreTasks,
                       [token = std::make_shared<HookToken>()] { NotificationService::Poll(); });
}

}  // namespace

bool NotificationService::Initialize() {
  State& s = S();
  EnsureFrameHook();
  std::filesystem::path file = Application::persistentDataPath() / "notifications.db";
  if (s.db && s.dbFile == file) return true;
  CloseDb();
  s.pending.clear();
  s.channels.clear();
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (sqlite3_open(file.string().c_str(), &s.db) != SQLITE_OK) {
    LogError("cannot open " + file.string() + ": " + (s.db ? sqlite3_errmsg(s.db) : "out of memory"));
    CloseDb();
    return false;
  }
  s.dbFile = file;
  sqlite3_busy_timeout(s.db, 1000);
  if (!Exec(s.db, "PRAGMA journal_mode=WAL") ||
      !Exec(s.db, "CREATE TABLE IF NOT EXISTS notifications (id INTEGER PRIMARY KEY, seq INTEGER, channel TEXT, "
                  "title TEXT, body TEXT, fire INTEGER, small_icon TEXT, large_icon TEXT, intent TEXT)") ||
      !Exec(s.db, "CREATE TABLE IF NOT EXISTS channels (id TEXT PRIMARY KEY, name TEXT, description TEXT, importance INTEGER)")) {
    CloseDb();
    return false;
  }
  Load();
  Services::Register("notification service", [] { NotificationService::Shutdown(); });
  return true;
}

void NotificationService::Shutdown() {
  CloseDb();
  S().pending.clear();
  S().channels.clear();
  ReapChildren();
}

void NotificationService::RegisterChannel(const NotificationChannel& channel) {
  S().channels[channel.id] = channel;
  Run("INSERT OR REPLACE INTO channels (id, name, description, importance) VALUES (?, ?, ?, ?)",
      {channel.id, channel.name, channel.description, static_cast<int64_t>(channel.importance)});
}

std::vector<NotificationChannel> NotificationService::Channels() {
  std::vector<NotificationChannel> out;
  for (const auto& [id, c] : S().channels) out.push_back(c);
  return out;
}

void NotificationService::Schedule(const LocalNotification& n) {
  if (n.fireTimeMs < 0 || n.fireTimeMs > kMaxFireTimeMs)
    throw std::out_of_range("fire time " + std::to_string(n.fireTimeMs) + " ms is outside the representable dates");
  State& s = S();
  std::erase_if(s.pending, [&](const Entry& e) { return e.n.id == n.id; });
  Entry e{n, s.nextSeq++};
  Run("INSERT OR REPLACE INTO notifications (id, seq, channel, title, body, fire, small_icon, large_icon, intent) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {int64_t{n.id}, e.seq, n.channel, n.title, n.text, n.fireTimeMs, n.smallIcon, n.largeIcon, n.intentData});
  s.pending.push_back(std::move(e));
  SortPending();
}

void NotificationService::CancelAll() {
  S().pending.clear();
  Run("DELETE FROM notifications", {});
}

std::vector<LocalNotification> NotificationService::Pending() {
  std::vector<LocalNotification> out;
  for (const auto& e : S().pending) out.push_back(e.n);
  return out;
}

int NotificationService::Subscribe(Received handler) {
  int token = S().nextToken++;
  S().subscribers[token] = std::move(handler);
  return token;
}

void NotificationService::Unsubscribe(int token) { S().subscribers.erase(token); }

void NotificationService::Poll() {
  State& s = S();
  ReapChildren();
  int64_t now = WallNowMs();
  // A subscriber may schedule or cancel: take one due notification at a time.
  while (!s.pending.empty() && s.pending.front().n.fireTimeMs <= now) {
    LocalNotification n = std::move(s.pending.front().n);
    s.pending.erase(s.pending.begin());
    Run("DELETE FROM notifications WHERE id = ?", {int64_t{n.id}});
    ShowOnDesktop(n);
    auto subscribers = s.subscribers;  // a handler may unsubscribe
    for (auto& [token, handler] : subscribers)
      if (s.subscribers.count(token)) (void)CallOut(NoOwner{}, "notification subscriber", handler, n.id, n.intentData);
  }
}

void NotificationService::SetWallClock(std::function<int64_t()> nowMs) { S().wallClock = std::move(nowMs); }

int64_t NotificationService::WallNowMs() {
  State& s = S();
  if (s.wallClock) return s.wallClock();
  Engine* engine = Engine::Current();
  if (engine && engine == s.hookedEngine)
    return s.anchorWallMs + std::llround((engine->realtimeSinceStartup() - s.anchorEngineSeconds) * 1000.0);
  return SystemNowMs();
}

void NotificationService::SetNotifierProgram(std::string program) { S().notifier = std::move(program); }

}  // namespace shell
