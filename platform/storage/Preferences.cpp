#include "platform/storage/Preferences.h"

#include <sqlite3.h>

#include <map>
#include <optional>
#include <variant>

#include "platform/base/EngineLog.h"

namespace shell {
namespace {

// Stored kinds, kept in the "kind" column.
enum Kind : int { kString = 0, kInt = 1, kFloat = 2 };
using Value = std::variant<std::string, int, float>;

constexpr double kFlushDelay = 0.5;

struct Store {
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
  std::map<std::string, Value, std::less<>> values;
  // Changes not yet on disk: a value, or nullopt for a deleted key.
  std::map<std::string, std::optional<Value>, std::less<>> pending;
  bool pendingDeleteAll = false;
  // Tick time at which the oldest pending change was first seen; negative while none.
  double pendingSince = -1;
  // Why the last Open failed (empty after a successful one, or before any).
  std::string openFailure;
};

Store& S() {
  static Store store;
  return store;
}

bool HasPending(const Store& s) { return s.pendingDeleteAll || !s.pending.empty(); }

void LogDbError(const char* what, sqlite3* db) {
  EngineLog::Write(LogType::Error, std::string("Preferences: ") + what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

bool Exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    EngineLog::Write(LogType::Error, std::string("Preferences: ") + sql + ": " + (err ? err : sqlite3_errstr(rc)));
    sqlite3_free(err);
    return false;
  }
  return true;
}

void CloseDb(Store& s) {
  sqlite3_finalize(s.upsert);
  sqlite3_finalize(s.remove);
  s.upsert = s.remove = nullptr;
  if (s.db) sqlite3_close(s.db);
  s.db = nullptr;
}

bool LoadAll(Store& s) {
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(s.db, "SELECT key, kind, value FROM prefs", -1, &q, nullptr) != SQLITE_OK) {
    LogDbError("read", s.db);
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    if (!keyText) continue;
    const std::string key(keyText, static_cast<size_t>(sqlite3_column_bytes(q, 0)));
    switch (sqlite3_column_int(q, 1)) {
      case kInt: s.values[key] = Value(std::in_place_index<1>, sqlite3_column_int(q, 2)); break;
      case kFloat: s.values[key] = Value(std::in_place_index<2>, static_cast<float>(sqlite3_column_double(q, 2))); break;
      default: {
        const unsigned char* text = sqlite3_column_text(q, 2);
        int n = sqlite3_column_bytes(q, 2);
        s.values[key] = Value(std::in_place_index<0>, std::string(text ? reinterpret_cast<const char*>(text) : "", size_t(n)));
      }
    }
  }
  sqlite3_finalize(q);
  if (rc != SQLITE_DONE) {
    LogDbError("read", s.db);
    return false;
  }
  return true;
}

// Writes every pending change in one transaction. On failure the changes stay pending.
bool Flush(Store& s) {
  if (!HasPending(s)) return true;
  if (!s.db) return false;
  if (!Exec(s.db, "BEGIN IMMEDIATE")) return false;
  bool ok = !s.pendingDeleteAll || Exec(s.db, "DELETE FROM prefs");
  for (auto it = s.pending.begin(); ok && it != s.pending.end(); ++it) {
    const std::string& key = it->first;
    sqlite3_stmt* st = it->second ? s.upsert : s.remove;
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (it->second) {
      const Value& v = *it->second;
      sqlite3_bind_int(st, 2, static_cast<int>(v.index()));
      switch (v.index()) {
        case kString: {
          const std::string& t = std::get<0>(v);
          sqlite3_bind_text(st, 3, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
          break;
        }
        case kInt: sqlite3_bind_int(st, 3, std::get<1>(v)); break;
        default: sqlite3_bind_double(st, 3, std::get<2>(v)); break;
      }
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) LogDbError("write", s.db);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  if (ok) ok = Exec(s.db, "COMMIT");
  if (!ok) {
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  s.pending.clear();
  s.pendingDeleteAll = false;
  s.pendingSince = -1;
  return true;
}

void Change(std::string_view key, std::optional<Value> value) {
  Store& s = S();
  if (value) s.values.insert_or_assign(std::string(key), *value);
  else if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
  if (s.db) s.pending.insert_or_assign(std::string(key), std::move(value));
}

template <size_t I, class T>
T Read(std::string_view key, T fallback) {
  Store& s = S();
  auto it = s.values.find(key);
  if (it == s.values.end() || it->second.index() != I) return fallback;
  return std::get<I>(it->second);
}

// Opens the database at `file` into `s` and loads its rows into `s.values`. On failure the
// database handle stays open so that the caller can read the error.
bool OpenDb(Store& s, const std::filesystem::path& file) {
  int rc = sqlite3_open_v2(file.string().c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  bool ok = rc == SQLITE_OK;
  if (!ok) LogDbError("open", s.db);
  if (ok) sqlite3_busy_timeout(s.db, 2000);
  // WAL with NORMAL sync: every commit is atomic, and a killed process never corrupts the file.
  ok = ok && Exec(s.db, "PRAGMA journal_mode=WAL") && Exec(s.db, "PRAGMA synchronous=NORMAL") &&
       Exec(s.db, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
  if (ok && (sqlite3_prepare_v2(s.db, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)", -1,
                                &s.upsert, nullptr) != SQLITE_OK ||
             sqlite3_prepare_v2(s.db, "DELETE FROM prefs WHERE key = ?1", -1, &s.remove, nullptr) != SQLITE_OK)) {
    LogDbError("prepare", s.db);
    ok = false;
  }
  return ok && LoadAll(s);
}

bool IsDamaged(sqlite3* db) {
  int rc = db ? sqlite3_errcode(db) & 0xFF : SQLITE_OK;
  return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Renames a damaged database and its journal files to the first free "<file>.damaged[.N]";
// returns the new name of the database, or empty when it could not be moved.
std::filesystem::path MoveAside(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path aside = file.string() + ".damaged";
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside.string() + "-wal", ec); ++n)
    aside = file.string() + ".damaged." + std::to_string(n);
  fs::rename(file, aside, ec);
  if (ec) return {};
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(file.string() + suffix, ignored)) fs::rename(file.string() + suffix, aside.string() + suffix, ignored);
  }
  return aside;
}

}  // namespace

bool Preferences::Open(const std::filesystem::path& file) {
  Close();
  Store& s = S();
  s.values.clear();
  s.openFailure.clear();
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  bool ok = OpenDb(s, file);
  if (!ok && IsDamaged(s.db)) {
    // A damaged file would keep every value in memory only, for good: keep it for
    // inspection and start again with an empty store.
    std::string why = sqlite3_errmsg(s.db);
    CloseDb(s);
    s.values.clear();
    std::filesystem::path aside = MoveAside(file);
    if (!aside.empty()) {
      EngineLog::Write(LogType::Error, "Preferences: " + file.string() + " is damaged (" + why + "); moved to " +
                                           aside.string() + ", starting with empty preferences");
      ok = OpenDb(s, file);
    }
  }
  if (!ok) {
    s.openFailure = "cannot open " + file.string() + (s.db ? std::string(": ") + sqlite3_errmsg(s.db) : "");
    EngineLog::Write(LogType::Error, "Preferences: " + s.openFailure + "; values are kept in memory only");
    CloseDb(s);
    s.values.clear();
  }
  return ok;
}

void Preferences::Close() {
  Store& s = S();
  s.openFailure.clear();
  if (!s.db) return;
  if (!Flush(s)) EngineLog::Write(LogType::Error, "Preferences: unsaved changes lost on close");
  CloseDb(s);
  s.pending.clear();
  s.pendingDeleteAll = false;
  s.pendingSince = -1;
}

bool Preferences::IsOpen() { return S().db != nullptr; }

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
  return Read<kString>(key, std::string(defaultValue));
}
int Preferences::GetInt(std::string_view key, int defaultValue) { return Read<kInt>(key, defaultValue); }
float Preferences::GetFloat(std::string_view key, float defaultValue) { return Read<kFloat>(key, defaultValue); }

void Preferences::SetString(std::string_view key, std::string_view value) {
  Change(key, Value(std::in_place_index<0>, std::string(value)));
}
void Preferences::SetInt(std::string_view key, int value) { Change(key, Value(std::in_place_index<1>, value)); }
void Preferences::SetFloat(std::string_view key, float value) { Change(key, Value(std::in_place_index<2>, value)); }

bool Preferences::HasKey(std::string_view key) { return S().values.contains(key); }

void Preferences::DeleteKey(std::string_view key) {
  if (HasKey(key)) Change(key, std::nullopt);
}

void Preferences::DeleteAll() {
  Store& s = S();
  s.values.clear();
  s.pending.clear();
  if (s.db) s.pendingDeleteAll = true;
}

void Preferences::Save() {
  Store& s = S();
  if (!s.db && !s.openFailure.empty()) {
    EngineLog::Write(LogType::Error, "Preferences: not saved, " + s.openFailure);
    return;
  }
  if (!Flush(s) && s.db) EngineLog::Write(LogType::Error, "Preferences: save failed; changes kept for the next flush");
}

void Preferences::Tick(double realTime) {
  Store& s = S();
  if (!HasPending(s)) return;
  if (s.pendingSince < 0 || realTime < s.pendingSince) {
    s.pendingSince = realTime;
    return;
  }
  if (realTime - s.pendingSince < kFlushDelay) return;
  // On failure try again after another delay rather than every frame.
  if (!Flush(s)) s.pendingSince = realTime;
}

}  // namespace shell
