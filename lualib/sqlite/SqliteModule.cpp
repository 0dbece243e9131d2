// The "sqlite" Lua module over the system SQLite library, with lsqlite3's functions,
// methods, result codes and return conventions.
//
// Lua errors longjmp through these functions, so they hold no objects with destructors
// while one may be raised: every SQLite handle lives in a userdata whose __gc/__close
// releases it, and every Lua callback runs under lua_pcall, so no error crosses SQLite's
// frames. Values are bound as parameters, never spliced into SQL text.
//
// A callback may close its own database or finalize its own statement: while SQLite
// runs (a step, a prepare, a reset), such a request only marks the object closed, and
// the work is done when SQLite has returned. SQLite forbids a hook or handler to use the
// connection that called it (its update, commit, rollback, progress and busy callbacks,
// collations and traces), so inside those the methods that would are refused with an error.
#include "lualib/sqlite/SqliteModule.h"

#include "platform/base/Settings.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

const char* const kDbMeta = "sqlite3.database";
const char* const kStmtMeta = "sqlite3.statement";
const char* const kContextMeta = "sqlite3.context";
const char* const kBackupMeta = "sqlite3.backup";
const char kModuleKey = 0;  // registry: the module table, shared by "sqlite" and "lsqlite3"

// ---- connections shared by open_ptr ------------------------------------------------------

// Every connection this module opened, with the number of database objects using it.
// open_ptr accepts only these, so an arbitrary address is never taken for a connection.
std::mutex gConnLock;
std::unordered_map<sqlite3*, int>* gConns = nullptr;

bool Retain(sqlite3* db, bool known) {
  std::lock_guard<std::mutex> lock(gConnLock);
  if (!gConns) gConns = new (std::nothrow) std::unordered_map<sqlite3*, int>();
  if (!gConns) return false;
  auto it = gConns->find(db);
  if (it == gConns->end()) {
    if (known) return false;
    try {
      gConns->emplace(db, 1);
    } catch (...) {
      return false;
    }
    return true;
  }
  ++it->second;
  return true;
}

// True when this was the last user: the caller closes the connection.
bool Release(sqlite3* db) {
  std::lock_guard<std::mutex> lock(gConnLock);
  if (!gConns) return true;
  auto it = gConns->find(db);
  if (it == gConns->end()) return true;
  if (--it->second > 0) return false;
  gConns->erase(it);
  return true;
}

// ---- objects -------------------------------------------------------------------------------

struct Db;

struct Stmt {
  sqlite3_stmt* vm;
  Db* db;
  Stmt* prev;
  Stmt* next;
  bool running;          // inside sqlite3_step (callbacks may run)
  bool finalizePending;  // finalized from inside its own step: done when the step returns
  bool temporary;        // made by an iterator of the database (db:rows, ...)
};

// A Lua function (and its data) installed as a hook or handler of a connection.
struct Hook {
  int fn = LUA_NOREF;
  int data = LUA_NOREF;
};
enum HookKind { kUpdateHook, kCommitHook, kRollbackHook, kProgressHook, kBusyHook, kTraceHook, kHookCount };

// A function, aggregate or collation created through a database object; freed by SQLite
// (its destroy callback) or when the object closes.
struct Callable {
  Db* db;
  int fn;     // function, aggregate step or collation
  int final;  // aggregate final
  int data;   // user data
  Callable* next;
  int nargs;
  bool collation;
  char name[1];  // allocated with the name's length
};

struct Db {
  sqlite3* db;        // null once closed (for Lua), also while a close waits
  sqlite3* conn;      // the connection, until it is really closed or released
  Stmt* stmts;        // live statements, finalized when the database closes
  lua_State* L;       // the thread of the call in progress; callbacks run on it
  int inSqlite;       // depth of calls into SQLite made through this object
  int restricted;     // depth of callbacks that must not use the connection
  bool closePending;  // closed from inside a callback: done when SQLite returns
  Hook hooks[kHookCount];
  Callable* callables;
};

struct Context {
  sqlite3_context* ctx;  // valid during the callback only
  Callable* fn;
};

// Per-row state of an aggregate, in SQLite's aggregate context.
struct AggregateState {
  int data;  // registry reference of the aggregate data, LUA_NOREF until set
  int count;
  bool started;
};

struct Backup {
  sqlite3_backup* bu;
  Db* target;
  Db* source;
};

// ---- entering SQLite -----------------------------------------------------------------------

void CloseNow(lua_State* L, Db* d);

inline void Enter(Db* d, lua_State* L) {
  if (d->inSqlite++ == 0) d->L = L;
}

inline void Leave(Db* d) {
  if (--d->inSqlite == 0 && d->closePending) CloseNow(d->L, d);
}

// ---- statements ----------------------------------------------------------------------------

void Link(Stmt* s, Db* d) {
  s->db = d;
  s->prev = nullptr;
  s->next = d->stmts;
  if (d->stmts) d->stmts->prev = s;
  d->stmts = s;
}

void Unlink(Stmt* s) {
  if (!s->db) return;
  if (s->prev)
    s->prev->next = s->next;
  else
    s->db->stmts = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
  s->db = nullptr;
}

int FinalizeStmt(lua_State* L, Stmt* s) {
  int rc = SQLITE_OK;
  if (s->running) {  // from inside its own step: the step finishes it
    s->finalizePending = true;
    return SQLITE_OK;
  }
  if (s->vm) {
    Db* d = s->db;
    if (d) Enter(d, L);
    rc = sqlite3_finalize(s->vm);
    s->vm = nullptr;
    Unlink(s);
    if (d) Leave(d);
  }
  Unlink(s);
  return rc;
}

Stmt* NewStmt(lua_State* L, int dbIndex) {
  dbIndex = lua_absindex(L, dbIndex);
  Stmt* s = static_cast<Stmt*>(lua_newuserdatauv(L, sizeof(Stmt), 1));
  *s = Stmt{nullptr, nullptr, nullptr, nullptr, false, false, false};
  luaL_setmetatable(L, kStmtMeta);
  lua_pushvalue(L, dbIndex);
  lua_setiuservalue(L, -2, 1);  // the statement keeps its database alive
  return s;
}

// Methods get their class's metatable as upvalue 1: checking a userdata is one compare.
inline void* ToObject(lua_State* L, int idx) {
  void* p = lua_touserdata(L, idx);
  if (p && lua_getmetatable(L, idx)) {
    const bool same = lua_rawequal(L, -1, lua_upvalueindex(1));
    lua_pop(L, 1);
    if (same) return p;
  }
  return nullptr;
}

[[noreturn]] void TypeError(lua_State* L, int idx, const char* what) {
  luaL_typeerror(L, idx, what);
  __builtin_unreachable();
}

Db* ToDb(lua_State* L, int idx) {
  Db* d = static_cast<Db*>(ToObject(L, idx));
  if (!d) TypeError(L, idx, kDbMeta);
  return d;
}

Db* CheckDb(lua_State* L, int idx) {
  Db* d = ToDb(L, idx);
  if (!d->db) luaL_argerror(L, idx, "attempt to use closed sqlite database");
  return d;
}

// A database whose connection the caller changes (prepares, runs, closes statements).
Db* CheckDbChange(lua_State* L, int idx) {
  Db* d = CheckDb(L, idx);
  if (d->restricted) luaL_error(L, "the database cannot be used from inside its own hook or handler");
  return d;
}

Stmt* ToStmt(lua_State* L, int idx) {
  Stmt* s = static_cast<Stmt*>(ToObject(L, idx));
  if (!s) TypeError(L, idx, kStmtMeta);
  return s;
}

Stmt* CheckStmt(lua_State* L, int idx) {
  Stmt* s = ToStmt(L, idx);
  if (!s->vm || s->finalizePending) luaL_argerror(L, idx, "attempt to use closed sqlite statement");
  return s;
}

Stmt* CheckStmtChange(lua_State* L, int idx) {
  Stmt* s = CheckStmt(L, idx);
  if (s->db && s->db->restricted) luaL_error(L, "the database cannot be used from inside its own hook or handler");
  return s;
}

void PushColumn(lua_State* L, sqlite3_stmt* vm, int i) {
  switch (sqlite3_column_type(vm, i)) {
    case SQLITE_INTEGER: lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_column_int64(vm, i))); break;
    case SQLITE_FLOAT: lua_pushnumber(L, static_cast<lua_Number>(sqlite3_column_double(vm, i))); break;
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(vm, i));
      int n = sqlite3_column_bytes(vm, i);
      lua_pushlstring(L, text ? text : "", text ? static_cast<size_t>(n) : 0);
      break;
    }
    case SQLITE_BLOB: {
      const char* blob = static_cast<const char*>(sqlite3_column_blob(vm, i));
      int n = sqlite3_column_bytes(vm, i);
      lua_pushlstring(L, blob ? blob : "", blob ? static_cast<size_t>(n) : 0);
      break;
    }
    default: lua_pushnil(L);
  }
}

void PushSqlValue(lua_State* L, sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_value_int64(v))); break;
    case SQLITE_FLOAT: lua_pushnumber(L, static_cast<lua_Number>(sqlite3_value_double(v))); break;
    case SQLITE_TEXT: {
      const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
      int n = sqlite3_value_bytes(v);
      lua_pushlstring(L, text ? text : "", text ? static_cast<size_t>(n) : 0);
      break;
    }
    case SQLITE_BLOB: {
      const char* blob = static_cast<const char*>(sqlite3_value_blob(v));
      int n = sqlite3_value_bytes(v);
      lua_pushlstring(L, blob ? blob : "", blob ? static_cast<size_t>(n) : 0);
      break;
    }
    default: lua_pushnil(L);
  }
}

// Binds the Lua value at `index` to parameter `n`; returns the SQLite result code.
int BindValue(lua_State* L, sqlite3_stmt* vm, int n, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return sqlite3_bind_null(vm, n);
    case LUA_TBOOLEAN: return sqlite3_bind_int(vm, n, lua_toboolean(L, index) ? 1 : 0);
    case LUA_TNUMBER:
      if (lua_isinteger(L, index))
        return sqlite3_bind_int64(vm, n, static_cast<sqlite3_int64>(lua_tointeger(L, index)));
      return sqlite3_bind_double(vm, n, static_cast<double>(lua_tonumber(L, index)));
    case LUA_TSTRING: {
      size_t len = 0;
      const char* text = lua_tolstring(L, index, &len);
      return sqlite3_bind_text64(vm, n, text, static_cast<sqlite3_uint64>(len), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    default: return luaL_error(L, "cannot bind a %s value to parameter %d", luaL_typename(L, index), n);
  }
}

// Parameter index from a number, or from a name with or without its ':', '$' or '@' prefix.
int ParamIndex(lua_State* L, sqlite3_stmt* vm, int index) {
  if (lua_type(L, index) == LUA_TSTRING) {
    const char* name = lua_tostring(L, index);
    int n = sqlite3_bind_parameter_index(vm, name);
    const char prefixes[] = {':', '$', '@'};
    for (int p = 0; n == 0 && p < 3; ++p) {
      char buf[256];
      size_t len = std::strlen(name);
      if (len + 2 > sizeof buf) break;
      buf[0] = prefixes[p];
      std::memcpy(buf + 1, name, len + 1);
      n = sqlite3_bind_parameter_index(vm, buf);
    }
    return n;
  }
  return static_cast<int>(luaL_checkinteger(L, index));
}

int StmtBind(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  int n = ParamIndex(L, s->vm, 2);
  lua_pushinteger(L, n > 0 ? BindValue(L, s->vm, n, 3) : SQLITE_RANGE);
  return 1;
}

int StmtBindBlob(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  int n = ParamIndex(L, s->vm, 2);
  size_t len = 0;
  const char* blob = luaL_checklstring(L, 3, &len);
  lua_pushinteger(L, n > 0 ? sqlite3_bind_blob64(s->vm, n, blob, static_cast<sqlite3_uint64>(len), SQLITE_TRANSIENT)
                           : SQLITE_RANGE);
  return 1;
}

// Binds the values from stack index `first` on, one per parameter; raises when their
// number is not the statement's.
int BindValuesFrom(lua_State* L, sqlite3_stmt* vm, int first, int given) {
  int expected = sqlite3_bind_parameter_count(vm);
  if (given != expected)
    return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", given, expected);
  for (int n = 1; n <= given; ++n) {
    int rc = BindValue(L, vm, n, first + n - 1);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int StmtBindValues(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  lua_pushinteger(L, BindValuesFrom(L, s->vm, 2, lua_gettop(L) - 1));
  return 1;
}

// Binds named parameters from t[name] (without the prefix), unnamed ones from t[i].
int BindNamesFrom(lua_State* L, sqlite3_stmt* vm, int t) {
  int count = sqlite3_bind_parameter_count(vm);
  for (int n = 1; n <= count; ++n) {
    const char* name = sqlite3_bind_parameter_name(vm, n);
    if (name && (name[0] == ':' || name[0] == '$' || name[0] == '@'))
      lua_getfield(L, t, name + 1);
    else
      lua_geti(L, t, n);
    int rc = BindValue(L, vm, n, -1);
    lua_pop(L, 1);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int StmtBindNames(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_pushinteger(L, BindNamesFrom(L, s->vm, 2));
  return 1;
}

int StmtBindParameterCount(lua_State* L) {
  lua_pushinteger(L, sqlite3_bind_parameter_count(CheckStmt(L, 1)->vm));
  return 1;
}

int StmtBindParameterName(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  const char* name = sqlite3_bind_parameter_name(s->vm, static_cast<int>(luaL_checkinteger(L, 2)));
  if (name)
    lua_pushstring(L, name);
  else
    lua_pushnil(L);
  return 1;
}

// Runs one step of s, with its database entered; a finalize asked for meanwhile is done after.
int StepStmt(lua_State* L, Stmt* s) {
  Db* d = s->db;
  s->running = true;
  Enter(d, L);
  int rc = sqlite3_step(s->vm);
  s->running = false;
  if (s->finalizePending) {
    s->finalizePending = false;
    sqlite3_finalize(s->vm);
    s->vm = nullptr;
    Unlink(s);
  }
  Leave(d);
  return rc;
}

int StmtStep(lua_State* L) {
  Stmt* s = CheckStmtChange(L, 1);
  if (s->running) {
    lua_pushinteger(L, SQLITE_MISUSE);
    return 1;
  }
  lua_pushinteger(L, StepStmt(L, s));
  return 1;
}

int ResetStmt(lua_State* L, Stmt* s) {
  Db* d = s->db;
  Enter(d, L);
  int rc = sqlite3_reset(s->vm);
  Leave(d);
  return rc;
}

int StmtReset(lua_State* L) {
  Stmt* s = CheckStmtChange(L, 1);
  lua_pushinteger(L, s->running ? SQLITE_MISUSE : ResetStmt(L, s));
  return 1;
}

int StmtClearBindings(lua_State* L) {
  lua_pushinteger(L, sqlite3_clear_bindings(CheckStmt(L, 1)->vm));
  return 1;
}

int StmtFinalize(lua_State* L) {
  Stmt* s = ToStmt(L, 1);
  if (s->vm && s->db && s->db->restricted)
    return luaL_error(L, "the database cannot be used from inside its own hook or handler");
  lua_pushinteger(L, FinalizeStmt(L, s));
  return 1;
}

int StmtGc(lua_State* L) {
  Stmt* s = static_cast<Stmt*>(lua_touserdata(L, 1));
  FinalizeStmt(L, s);
  return 0;
}

int StmtIsOpen(lua_State* L) {
  Stmt* s = ToStmt(L, 1);
  lua_pushboolean(L, s->vm != nullptr && !s->finalizePending);
  return 1;
}

int StmtColumns(lua_State* L) {
  lua_pushinteger(L, sqlite3_column_count(CheckStmt(L, 1)->vm));
  return 1;
}

int CheckColumn(lua_State* L, Stmt* s, int arg) {
  lua_Integer n = luaL_checkinteger(L, arg);
  luaL_argcheck(L, n >= 0 && n < sqlite3_column_count(s->vm), arg, "column index out of range");
  return static_cast<int>(n);
}

int StmtGetValue(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  PushColumn(L, s->vm, CheckColumn(L, s, 2));
  return 1;
}

int StmtGetName(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  lua_pushstring(L, sqlite3_column_name(s->vm, CheckColumn(L, s, 2)));
  return 1;
}

// The declared type of a column ("INTEGER", ...); nil for an expression.
int StmtGetType(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  lua_pushstring(L, sqlite3_column_decltype(s->vm, CheckColumn(L, s, 2)));
  return 1;
}

enum ColumnPart { kValue, kName, kType };

void PushPart(lua_State* L, sqlite3_stmt* vm, int i, ColumnPart part) {
  if (part == kValue)
    PushColumn(L, vm, i);
  else if (part == kName)
    lua_pushstring(L, sqlite3_column_name(vm, i));
  else
    lua_pushstring(L, sqlite3_column_decltype(vm, i));
}

// An array of one part of every column.
void PushArray(lua_State* L, sqlite3_stmt* vm, ColumnPart part) {
  int n = sqlite3_column_count(vm);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    PushPart(L, vm, i, part);
    lua_rawseti(L, -2, i + 1);
  }
}

// A table of one part of every column by column name.
void PushNamed(lua_State* L, sqlite3_stmt* vm, ColumnPart part) {
  int n = sqlite3_column_count(vm);
  lua_createtable(L, 0, n);
  for (int i = 0; i < n; ++i) {
    lua_pushstring(L, sqlite3_column_name(vm, i));
    PushPart(L, vm, i, part);
    lua_rawset(L, -3);
  }
}

int PushUnpacked(lua_State* L, sqlite3_stmt* vm, ColumnPart part) {
  int n = sqlite3_column_count(vm);
  luaL_checkstack(L, n, "too many columns");
  for (int i = 0; i < n; ++i) PushPart(L, vm, i, part);
  return n;
}

int StmtGetValues(lua_State* L) {
  PushArray(L, CheckStmt(L, 1)->vm, kValue);
  return 1;
}
int StmtGetNames(lua_State* L) {
  PushArray(L, CheckStmt(L, 1)->vm, kName);
  return 1;
}
int StmtGetTypes(lua_State* L) {
  PushArray(L, CheckStmt(L, 1)->vm, kType);
  return 1;
}
int StmtGetNamedValues(lua_State* L) {
  PushNamed(L, CheckStmt(L, 1)->vm, kValue);
  return 1;
}
int StmtGetNamedTypes(lua_State* L) {
  PushNamed(L, CheckStmt(L, 1)->vm, kType);
  return 1;
}
int StmtGetUValues(lua_State* L) { return PushUnpacked(L, CheckStmt(L, 1)->vm, kValue); }
int StmtGetUNames(lua_State* L) { return PushUnpacked(L, CheckStmt(L, 1)->vm, kName); }
int StmtGetUTypes(lua_State* L) { return PushUnpacked(L, CheckStmt(L, 1)->vm, kType); }

int StmtLastInsertRowid(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_last_insert_rowid(sqlite3_db_handle(s->vm))));
  return 1;
}

int StmtToString(lua_State* L) {
  Stmt* s = static_cast<Stmt*>(lua_touserdata(L, 1));
  lua_pushfstring(L, s->vm ? "sqlite statement (%p)" : "sqlite statement (closed)", static_cast<void*>(s));
  return 1;
}

// ---- row iterators -------------------------------------------------------------------------

enum RowKind { kNamedRow = 0, kArrayRow = 1, kUnpackedRow = 2 };

// Upvalues: the statement, the row kind, and whether the iterator owns (finalizes) it.
int RowIterator(lua_State* L) {
  Stmt* s = static_cast<Stmt*>(lua_touserdata(L, lua_upvalueindex(1)));
  int kind = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  bool owned = lua_toboolean(L, lua_upvalueindex(3));
  if (!s->vm || s->finalizePending) return luaL_error(L, "attempt to use closed sqlite statement");
  if (s->db->restricted) return luaL_error(L, "the database cannot be used from inside its own hook or handler");
  if (s->running) return luaL_error(L, "the statement is running");
  int rc = StepStmt(L, s);
  if (rc == SQLITE_ROW && s->vm) {
    switch (kind) {
      case kNamedRow: PushNamed(L, s->vm, kValue); return 1;
      case kArrayRow: PushArray(L, s->vm, kValue); return 1;
      default: return PushUnpacked(L, s->vm, kValue);
    }
  }
  if (!s->vm) return 0;  // finalized or closed from inside the step
  if (rc == SQLITE_DONE) {
    if (owned)
      FinalizeStmt(L, s);
    else
      ResetStmt(L, s);
    return 0;
  }
  lua_pushstring(L, s->db ? sqlite3_errmsg(s->db->conn) : sqlite3_errstr(rc));
  if (owned)
    FinalizeStmt(L, s);
  else
    ResetStmt(L, s);
  return lua_error(L);
}

// Pushes the generic-for values for the statement at `stmtIndex`; an owned statement is
// also the loop's closing value, so leaving the loop early finalizes it.
int PushIterator(lua_State* L, int stmtIndex, int kind, bool owned) {
  stmtIndex = lua_absindex(L, stmtIndex);
  lua_pushvalue(L, stmtIndex);
  lua_pushinteger(L, kind);
  lua_pushboolean(L, owned);
  lua_pushcclosure(L, RowIterator, 3);
  lua_pushnil(L);
  lua_pushnil(L);
  if (!owned) return 3;
  lua_pushvalue(L, stmtIndex);
  return 4;
}

int StmtIterate(lua_State* L, int kind) {
  CheckStmtChange(L, 1);
  return PushIterator(L, 1, kind, false);
}
int StmtNRows(lua_State* L) { return StmtIterate(L, kNamedRow); }
int StmtRows(lua_State* L) { return StmtIterate(L, kArrayRow); }
int StmtURows(lua_State* L) { return StmtIterate(L, kUnpackedRow); }

// ---- callbacks -----------------------------------------------------------------------------

// The registry values a hook or callable refers to. Releases them on the thread of d's
// current call (every release happens inside a call through d or its collection).
void Unref(lua_State* L, int* ref) {
  if (*ref != LUA_NOREF && *ref != LUA_REFNIL) luaL_unref(L, LUA_REGISTRYINDEX, *ref);
  *ref = LUA_NOREF;
}

// Whether d's callbacks may run now: only during a call made through d, on its thread.
inline bool CanCall(Db* d) { return d && d->inSqlite > 0 && d->L && !d->closePending; }

// Calls the function of hook h with its data and `extra` more arguments already pushed;
// leaves one result (nil on error) on the stack. Returns false when nothing ran.
bool CallHook(Db* d, HookKind kind, int extra, bool restricted) {
  lua_State* L = d->L;
  const Hook& h = d->hooks[kind];
  if (h.fn == LUA_NOREF) {
    lua_pop(L, extra);
    lua_pushnil(L);
    return false;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, h.fn);
  lua_rawgeti(L, LUA_REGISTRYINDEX, h.data);
  if (extra) {
    lua_rotate(L, -(extra + 2), 2);
  }
  if (restricted) ++d->restricted;
  const int status = lua_pcall(L, 1 + extra, 1, 0);
  if (restricted) --d->restricted;
  if (status != LUA_OK) {
    lua_pop(L, 1);
    lua_pushnil(L);  // an error counts as no answer
  }
  return true;
}

// Whether a Lua result stops the operation: true and not the number 0.
bool Stops(lua_State* L, int idx) {
  if (!lua_toboolean(L, idx)) return false;
  int isnum;
  lua_Number n = lua_tonumberx(L, idx, &isnum);
  return !(isnum && lua_type(L, idx) == LUA_TNUMBER && n == 0);
}

void UpdateHookCb(void* ud, int op, const char* dbname, const char* table, sqlite3_int64 rowid) {
  Db* d = static_cast<Db*>(ud);
  if (!CanCall(d)) return;
  lua_State* L = d->L;
  if (!lua_checkstack(L, 8)) return;
  lua_pushinteger(L, op);
  lua_pushstring(L, dbname);
  lua_pushstring(L, table);
  lua_pushinteger(L, static_cast<lua_Integer>(rowid));
  CallHook(d, kUpdateHook, 4, true);
  lua_pop(L, 1);
}

int CommitHookCb(void* ud) {
  Db* d = static_cast<Db*>(ud);
  if (!CanCall(d) || !lua_checkstack(d->L, 4)) return 0;
  lua_State* L = d->L;
  CallHook(d, kCommitHook, 0, true);
  // false or nil lets the commit proceed; anything else turns it into a rollback
  int rollback = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return rollback;
}

void RollbackHookCb(void* ud) {
  Db* d = static_cast<Db*>(ud);
  if (!CanCall(d) || !lua_checkstack(d->L, 4)) return;
  CallHook(d, kRollbackHook, 0, true);
  lua_pop(d->L, 1);
}

int ProgressCb(void* ud) {
  Db* d = static_cast<Db*>(ud);
  if (!CanCall(d) || !lua_checkstack(d->L, 4)) return 0;
  lua_State* L = d->L;
  CallHook(d, kProgressHook, 0, true);
  int stop = Stops(L, -1) ? 1 : 0;
  lua_pop(L, 1);
  return stop;
}

int BusyCb(void* ud, int tries) {
  Db* d = static_cast<Db*>(ud);
  if (!CanCall(d) || !lua_checkstack(d->L, 4)) return 0;
  lua_State* L = d->L;
  lua_pushinteger(L, tries);
  CallHook(d, kBusyHook, 1, true);
  // nil, false or 0 give up; anything else tries again
  int retry = Stops(L, -1) ? 1 : 0;
  lua_pop(L, 1);
  return retry;
}

int TraceCb(unsigned type, void* ud, void* p, void* x) {
  Db* d = static_cast<Db*>(ud);
  if (type != SQLITE_TRACE_STMT || !CanCall(d) || !lua_checkstack(d->L, 4)) return 0;
  lua_State* L = d->L;
  (void)p;
  lua_pushstring(L, static_cast<const char*>(x));  // the statement's text (a trigger's comment)
  CallHook(d, kTraceHook, 1, true);
  lua_pop(L, 1);
  return 0;
}

// Sets hook `kind` of d from arguments (func at idx, data after it); nil removes it.
void SetHook(lua_State* L, Db* d, HookKind kind, int idx) {
  Hook& h = d->hooks[kind];
  Unref(L, &h.fn);
  Unref(L, &h.data);
  if (lua_isnoneornil(L, idx)) return;
  luaL_checktype(L, idx, LUA_TFUNCTION);
  lua_pushvalue(L, idx);
  h.fn = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, idx + 1);
  h.data = luaL_ref(L, LUA_REGISTRYINDEX);
}

void ClearHooks(lua_State* L, Db* d) {
  if (d->conn) {
    sqlite3_update_hook(d->conn, nullptr, nullptr);
    sqlite3_commit_hook(d->conn, nullptr, nullptr);
    sqlite3_rollback_hook(d->conn, nullptr, nullptr);
    sqlite3_progress_handler(d->conn, 0, nullptr, nullptr);
    sqlite3_busy_handler(d->conn, nullptr, nullptr);
    sqlite3_trace_v2(d->conn, 0, nullptr, nullptr);
  }
  for (Hook& h : d->hooks) {
    Unref(L, &h.fn);
    Unref(L, &h.data);
  }
}

// ---- functions, aggregates, collations -----------------------------------------------------

void FreeCallable(Callable* c) {
  // Unlink from its database; the registry values were released by the database (or go
  // with its Lua state).
  if (c->db) {
    for (Callable** p = &c->db->callables; *p; p = &(*p)->next)
      if (*p == c) {
        *p = c->next;
        break;
      }
    if (c->db->L) {
      Unref(c->db->L, &c->fn);
      Unref(c->db->L, &c->final);
      Unref(c->db->L, &c->data);
    }
  }
  std::free(c);
}

void DestroyCallable(void* p) { FreeCallable(static_cast<Callable*>(p)); }

// Pushes a context userdata for ctx; invalidated by EndContext.
Context* PushContext(lua_State* L, sqlite3_context* ctx, Callable* fn) {
  Context* c = static_cast<Context*>(lua_newuserdatauv(L, sizeof(Context), 0));
  c->ctx = ctx;
  c->fn = fn;
  luaL_setmetatable(L, kContextMeta);
  return c;
}

// The message of the error object at the top.
void ResultError(lua_State* L, sqlite3_context* ctx) {
  size_t n = 0;
  const char* msg = lua_tolstring(L, -1, &n);
  if (!msg) {
    msg = luaL_typename(L, -1);
    n = std::strlen(msg);
  }
  sqlite3_result_error(ctx, msg, static_cast<int>(n));
}

// Calls registry function `fn` with a new context and the SQL arguments; an error
// becomes the SQL function's error.
void CallFunction(sqlite3_context* ctx, Callable* c, int fn, int argc, sqlite3_value** argv) {
  Db* d = c->db;
  if (!CanCall(d)) {
    sqlite3_result_error(ctx, "the Lua state of this function is not in a call", -1);
    return;
  }
  lua_State* L = d->L;
  if (!lua_checkstack(L, argc + 4)) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
  Context* context = PushContext(L, ctx, c);
  for (int i = 0; i < argc; ++i) PushSqlValue(L, argv[i]);
  if (lua_pcall(L, argc + 1, 0, 0) != LUA_OK) ResultError(L, ctx);
  context->ctx = nullptr;
  lua_settop(L, top);
}

void FunctionCb(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Callable* c = static_cast<Callable*>(sqlite3_user_data(ctx));
  CallFunction(ctx, c, c->fn, argc, argv);
}

AggregateState* GetAggregate(sqlite3_context* ctx, bool create) {
  auto* st = static_cast<AggregateState*>(sqlite3_aggregate_context(ctx, create ? sizeof(AggregateState) : 0));
  if (st && !st->started) {
    st->started = true;
    st->data = LUA_NOREF;
    st->count = 0;
  }
  return st;
}

void StepCb(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Callable* c = static_cast<Callable*>(sqlite3_user_data(ctx));
  AggregateState* st = GetAggregate(ctx, true);
  if (!st) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  ++st->count;
  CallFunction(ctx, c, c->fn, argc, argv);
}

// Also called when a statement is reset or finalized in the middle of a query (no
// script runs then, the result is dropped): the aggregate data is released either way.
void FinalCb(sqlite3_context* ctx) {
  Callable* c = static_cast<Callable*>(sqlite3_user_data(ctx));
  AggregateState* st = GetAggregate(ctx, true);
  if (CanCall(c->db)) CallFunction(ctx, c, c->final, 0, nullptr);
  if (st && st->data != LUA_NOREF && c->db && c->db->L) Unref(c->db->L, &st->data);
}

int CollationCb(void* ud, int n1, const void* s1, int n2, const void* s2) {
  Callable* c = static_cast<Callable*>(ud);
  Db* d = c->db;
  if (!CanCall(d) || !lua_checkstack(d->L, 4)) return 0;
  lua_State* L = d->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->fn);
  lua_pushlstring(L, static_cast<const char*>(s1), static_cast<size_t>(n1));
  lua_pushlstring(L, static_cast<const char*>(s2), static_cast<size_t>(n2));
  ++d->restricted;
  int result = 0;
  if (lua_pcall(L, 2, 1, 0) == LUA_OK) {
    lua_Number r = lua_tonumber(L, -1);
    result = r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  --d->restricted;
  lua_pop(L, 1);
  return result;
}

// A new callable for db d named `name`, with the registry references taken from the
// values at fnIdx, finalIdx (0: none) and dataIdx.
Callable* NewCallable(lua_State* L, Db* d, const char* name, int nargs, int fnIdx, int finalIdx, int dataIdx,
                      bool collation) {
  size_t len = std::strlen(name);
  Callable* c = static_cast<Callable*>(std::malloc(sizeof(Callable) + len));
  if (!c) luaL_error(L, "not enough memory");
  c->db = d;
  c->nargs = nargs;
  c->collation = collation;
  std::memcpy(c->name, name, len + 1);
  lua_pushvalue(L, fnIdx);
  c->fn = luaL_ref(L, LUA_REGISTRYINDEX);
  c->final = LUA_NOREF;
  if (finalIdx) {
    lua_pushvalue(L, finalIdx);
    c->final = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_pushvalue(L, dataIdx);
  c->data = luaL_ref(L, LUA_REGISTRYINDEX);
  c->next = d->callables;
  d->callables = c;
  return c;
}

int DbCreateFunction(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  const char* name = luaL_checkstring(L, 2);
  int nargs = static_cast<int>(luaL_checkinteger(L, 3));
  luaL_checktype(L, 4, LUA_TFUNCTION);
  d->L = L;
  Callable* c = NewCallable(L, d, name, nargs, 4, 0, 5, false);
  int rc =
      sqlite3_create_function_v2(d->conn, name, nargs, SQLITE_UTF8, c, FunctionCb, nullptr, nullptr, DestroyCallable);
  lua_pushboolean(L, rc == SQLITE_OK);
  return 1;
}

int DbCreateAggregate(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  const char* name = luaL_checkstring(L, 2);
  int nargs = static_cast<int>(luaL_checkinteger(L, 3));
  luaL_checktype(L, 4, LUA_TFUNCTION);
  luaL_checktype(L, 5, LUA_TFUNCTION);
  d->L = L;
  Callable* c = NewCallable(L, d, name, nargs, 4, 5, 6, false);
  int rc = sqlite3_create_function_v2(d->conn, name, nargs, SQLITE_UTF8, c, nullptr, StepCb, FinalCb, DestroyCallable);
  lua_pushboolean(L, rc == SQLITE_OK);
  return 1;
}

int DbCreateCollation(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  const char* name = luaL_checkstring(L, 2);
  d->L = L;
  if (lua_isnoneornil(L, 3)) {
    sqlite3_create_collation_v2(d->conn, name, SQLITE_UTF8, nullptr, nullptr, nullptr);
    return 0;
  }
  luaL_checktype(L, 3, LUA_TFUNCTION);
  Callable* c = NewCallable(L, d, name, 0, 3, 0, 3, true);
  sqlite3_create_collation_v2(d->conn, name, SQLITE_UTF8, c, CollationCb, DestroyCallable);
  return 0;
}

// Drops every function, aggregate and collation made through d from its connection.
void DropCallables(lua_State* L, Db* d) {
  d->L = L;
  while (Callable* c = d->callables) {
    // SQLite calls the destroy callback, which unlinks c.
    int rc = c->collation ? sqlite3_create_collation_v2(d->conn, c->name, SQLITE_UTF8, nullptr, nullptr, nullptr)
                          : sqlite3_create_function_v2(d->conn, c->name, c->nargs, SQLITE_UTF8, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr);
    if (d->callables == c) {
      (void)rc;  // SQLite kept it (busy): release it here, it can no longer be called
      d->callables = c->next;
      c->db = nullptr;
      Unref(L, &c->fn);
      Unref(L, &c->final);
      Unref(L, &c->data);
    }
  }
}

// ---- context methods -----------------------------------------------------------------------

Context* CheckContext(lua_State* L) {
  Context* c = static_cast<Context*>(luaL_checkudata(L, 1, kContextMeta));
  if (!c->ctx) luaL_argerror(L, 1, "the function context is used outside its call");
  return c;
}

int CtxAggregateCount(lua_State* L) {
  Context* c = CheckContext(L);
  AggregateState* st = GetAggregate(c->ctx, false);
  lua_pushinteger(L, st ? st->count : 0);
  return 1;
}

int CtxGetAggregateData(lua_State* L) {
  Context* c = CheckContext(L);
  AggregateState* st = GetAggregate(c->ctx, false);
  if (!st || st->data == LUA_NOREF)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, st->data);
  return 1;
}

int CtxSetAggregateData(lua_State* L) {
  Context* c = CheckContext(L);
  AggregateState* st = GetAggregate(c->ctx, true);
  if (!st) return luaL_error(L, "not enough memory");
  Unref(L, &st->data);
  lua_settop(L, 2);
  st->data = luaL_ref(L, LUA_REGISTRYINDEX);
  return 0;
}

int CtxResult(lua_State* L) {
  Context* c = CheckContext(L);
  switch (lua_type(L, 2)) {
    case LUA_TNUMBER:
      if (lua_isinteger(L, 2))
        sqlite3_result_int64(c->ctx, static_cast<sqlite3_int64>(lua_tointeger(L, 2)));
      else
        sqlite3_result_double(c->ctx, lua_tonumber(L, 2));
      break;
    case LUA_TSTRING: {
      size_t n;
      const char* s = lua_tolstring(L, 2, &n);
      sqlite3_result_text64(c->ctx, s, static_cast<sqlite3_uint64>(n), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case LUA_TNIL:
    case LUA_TNONE: sqlite3_result_null(c->ctx); break;
    default: return luaL_error(L, "invalid result type %s", luaL_typename(L, 2));
  }
  return 0;
}

int CtxResultNull(lua_State* L) {
  sqlite3_result_null(CheckContext(L)->ctx);
  return 0;
}

int CtxResultNumber(lua_State* L) {
  Context* c = CheckContext(L);
  sqlite3_result_double(c->ctx, luaL_checknumber(L, 2));
  return 0;
}

int CtxResultInt(lua_State* L) {
  Context* c = CheckContext(L);
  lua_Integer v;
  if (lua_isinteger(L, 2))
    v = lua_tointeger(L, 2);
  else
    v = static_cast<lua_Integer>(luaL_checknumber(L, 2));
  sqlite3_result_int64(c->ctx, static_cast<sqlite3_int64>(v));
  return 0;
}

int CtxResultText(lua_State* L) {
  Context* c = CheckContext(L);
  size_t n;
  const char* s = luaL_checklstring(L, 2, &n);
  sqlite3_result_text64(c->ctx, s, static_cast<sqlite3_uint64>(n), SQLITE_TRANSIENT, SQLITE_UTF8);
  return 0;
}

int CtxResultBlob(lua_State* L) {
  Context* c = CheckContext(L);
  size_t n;
  const char* s = luaL_checklstring(L, 2, &n);
  sqlite3_result_blob64(c->ctx, s, static_cast<sqlite3_uint64>(n), SQLITE_TRANSIENT);
  return 0;
}

int CtxResultError(lua_State* L) {
  Context* c = CheckContext(L);
  size_t n;
  const char* s = luaL_optlstring(L, 2, "", &n);
  sqlite3_result_error(c->ctx, s, static_cast<int>(n));
  return 0;
}

int CtxUserData(lua_State* L) {
  Context* c = CheckContext(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->fn->data);
  return 1;
}

int CtxToString(lua_State* L) {
  lua_pushfstring(L, "sqlite function context (%p)", lua_touserdata(L, 1));
  return 1;
}

// ---- databases -----------------------------------------------------------------------------

// Finalizes d's statements and lets go of its connection: closed when d was its last user.
void CloseNow(lua_State* L, Db* d) {
  d->closePending = false;
  d->db = nullptr;
  d->L = L;
  if (!d->conn) return;
  while (d->stmts) {
    Stmt* s = d->stmts;
    if (s->vm) sqlite3_finalize(s->vm);
    s->vm = nullptr;
    s->running = s->finalizePending = false;
    Unlink(s);
  }
  ClearHooks(L, d);
  sqlite3* conn = d->conn;
  if (Release(conn)) {
    sqlite3_close_v2(conn);  // destroys the callables still registered
  } else {
    DropCallables(L, d);
  }
  d->conn = nullptr;
  for (Callable* c = d->callables; c; c = c->next) c->db = nullptr;
  d->callables = nullptr;
}

int DbClose(lua_State* L) {
  Db* d = ToDb(L, 1);
  if (!d->db) {
    lua_pushinteger(L, SQLITE_OK);
    return 1;
  }
  if (d->inSqlite > 0) {  // from inside a callback: when SQLite has returned
    d->closePending = true;
    d->db = nullptr;
    lua_pushinteger(L, SQLITE_OK);
    return 1;
  }
  if (d->restricted) return luaL_error(L, "the database cannot be used from inside its own hook or handler");
  CloseNow(L, d);
  lua_pushinteger(L, SQLITE_OK);
  return 1;
}

int DbGc(lua_State* L) {
  Db* d = static_cast<Db*>(lua_touserdata(L, 1));
  if (d->conn) CloseNow(L, d);
  return 0;
}

int DbIsOpen(lua_State* L) {
  lua_pushboolean(L, ToDb(L, 1)->db != nullptr);
  return 1;
}

int DbToString(lua_State* L) {
  Db* d = static_cast<Db*>(lua_touserdata(L, 1));
  lua_pushfstring(L, d->db ? "sqlite database (%p)" : "sqlite database (closed)", static_cast<void*>(d));
  return 1;
}

int DbErrcode(lua_State* L) {
  lua_pushinteger(L, sqlite3_errcode(CheckDb(L, 1)->conn));
  return 1;
}

int DbErrmsg(lua_State* L) {
  lua_pushstring(L, sqlite3_errmsg(CheckDb(L, 1)->conn));
  return 1;
}

int DbLastInsertRowid(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_last_insert_rowid(CheckDb(L, 1)->conn)));
  return 1;
}

int DbChanges(lua_State* L) {
  lua_pushinteger(L, sqlite3_changes(CheckDb(L, 1)->conn));
  return 1;
}

int DbTotalChanges(lua_State* L) {
  lua_pushinteger(L, sqlite3_total_changes(CheckDb(L, 1)->conn));
  return 1;
}

int DbInterrupt(lua_State* L) {
  sqlite3_interrupt(CheckDb(L, 1)->conn);
  return 0;
}

int DbBusyTimeout(lua_State* L) {
  Db* d = CheckDb(L, 1);
  int ms = static_cast<int>(luaL_checkinteger(L, 2));
  Unref(L, &d->hooks[kBusyHook].fn);
  Unref(L, &d->hooks[kBusyHook].data);
  lua_pushinteger(L, sqlite3_busy_timeout(d->conn, ms));
  return 1;
}

int DbBusyHandler(lua_State* L) {
  Db* d = CheckDb(L, 1);
  lua_settop(L, 3);
  SetHook(L, d, kBusyHook, 2);
  sqlite3_busy_handler(d->conn, d->hooks[kBusyHook].fn == LUA_NOREF ? nullptr : BusyCb, d);
  return 0;
}

int DbProgressHandler(lua_State* L) {
  Db* d = CheckDb(L, 1);
  int n = static_cast<int>(luaL_checkinteger(L, 2));
  lua_settop(L, 4);
  SetHook(L, d, kProgressHook, 3);
  if (d->hooks[kProgressHook].fn == LUA_NOREF || n <= 0)
    sqlite3_progress_handler(d->conn, 0, nullptr, nullptr);
  else
    sqlite3_progress_handler(d->conn, n, ProgressCb, d);
  return 0;
}

int DbUpdateHook(lua_State* L) {
  Db* d = CheckDb(L, 1);
  lua_settop(L, 3);
  SetHook(L, d, kUpdateHook, 2);
  sqlite3_update_hook(d->conn, d->hooks[kUpdateHook].fn == LUA_NOREF ? nullptr : UpdateHookCb, d);
  return 0;
}

int DbCommitHook(lua_State* L) {
  Db* d = CheckDb(L, 1);
  lua_settop(L, 3);
  SetHook(L, d, kCommitHook, 2);
  sqlite3_commit_hook(d->conn, d->hooks[kCommitHook].fn == LUA_NOREF ? nullptr : CommitHookCb, d);
  return 0;
}

int DbRollbackHook(lua_State* L) {
  Db* d = CheckDb(L, 1);
  lua_settop(L, 3);
  SetHook(L, d, kRollbackHook, 2);
  sqlite3_rollback_hook(d->conn, d->hooks[kRollbackHook].fn == LUA_NOREF ? nullptr : RollbackHookCb, d);
  return 0;
}

int DbTrace(lua_State* L) {
  Db* d = CheckDb(L, 1);
  lua_settop(L, 3);
  SetHook(L, d, kTraceHook, 2);
  if (d->hooks[kTraceHook].fn == LUA_NOREF)
    sqlite3_trace_v2(d->conn, 0, nullptr, nullptr);
  else
    sqlite3_trace_v2(d->conn, SQLITE_TRACE_STMT, TraceCb, d);
  return 0;
}

int DbCloseVm(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  bool temporaryOnly = lua_toboolean(L, 2);
  for (Stmt* s = d->stmts; s;) {
    Stmt* next = s->next;
    if ((!temporaryOnly || s->temporary) && !s->running) FinalizeStmt(L, s);
    s = next;
  }
  return 0;
}

int DbGetPtr(lua_State* L) {
  lua_pushlightuserdata(L, CheckDb(L, 1)->conn);
  return 1;
}

int DbFilename(lua_State* L) {
  Db* d = CheckDb(L, 1);
  const char* name = luaL_checkstring(L, 2);
  const char* file = sqlite3_db_filename(d->conn, name);
  if (!file) return 0;
  lua_pushstring(L, file);
  return 1;
}

int DbLoadExtension(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  if (lua_isnoneornil(L, 2)) {
    sqlite3_enable_load_extension(d->conn, 0);
    lua_pushboolean(L, 1);
    return 1;
  }
  const char* file = luaL_checkstring(L, 2);
  const char* entry = luaL_optstring(L, 3, nullptr);
  // Scripts arrive as downloaded data: loading native code on their word is off unless the
  // build allows it.
  if (!shell::Settings::GetBool("sqlite.load_extension", false)) {
    lua_pushboolean(L, 0);
    lua_pushliteral(L, "loading extensions is off (setting sqlite.load_extension)");
    return 2;
  }
  sqlite3_enable_load_extension(d->conn, 1);
  char* err = nullptr;
  int rc = sqlite3_load_extension(d->conn, file, entry, &err);
  if (rc == SQLITE_OK) {
    lua_pushboolean(L, 1);
    return 1;
  }
  lua_pushboolean(L, 0);
  lua_pushstring(L, err ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  return 2;
}

// Prepares the first statement of `sql` into a new statement userdata pushed on the stack.
// Returns the result code; on success *tail points past the statement. The userdata stays
// without a statement when `sql` holds none.
int PrepareInto(lua_State* L, Db* d, int dbIndex, const char* sql, size_t len, const char** tail, Stmt** out) {
  Stmt* s = NewStmt(L, dbIndex);
  *out = s;
  sqlite3_stmt* vm = nullptr;
  Enter(d, L);
  int rc = sqlite3_prepare_v2(d->conn, sql, static_cast<int>(len), &vm, tail);
  if (rc == SQLITE_OK && vm) {
    s->vm = vm;
    Link(s, d);
  }
  Leave(d);
  if (!d->db) rc = SQLITE_MISUSE;  // closed from inside a handler of the prepare
  return rc;
}

int DbPrepare(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  size_t len = 0;
  const char* sql = luaL_checklstring(L, 2, &len);
  Stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = PrepareInto(L, d, 1, sql, len, &tail, &s);
  if (rc == SQLITE_OK && s->vm) return 1;
  lua_pushnil(L);
  if (rc == SQLITE_OK) {
    lua_pushinteger(L, SQLITE_MISUSE);
    lua_pushstring(L, "no SQL statement to prepare");
  } else {
    lua_pushinteger(L, rc);
    lua_pushstring(L, d->conn ? sqlite3_errmsg(d->conn) : sqlite3_errstr(rc));
  }
  return 3;
}

// db:rows(sql, ...) and the like: values after the SQL are bound, a single table by name.
int DbIterate(lua_State* L, int kind) {
  Db* d = CheckDbChange(L, 1);
  size_t len = 0;
  const char* sql = luaL_checklstring(L, 2, &len);
  const int nargs = lua_gettop(L) - 2;
  Stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = PrepareInto(L, d, 1, sql, len, &tail, &s);
  if (rc != SQLITE_OK) return luaL_error(L, "%s", d->conn ? sqlite3_errmsg(d->conn) : sqlite3_errstr(rc));
  if (!s->vm) return luaL_error(L, "no SQL statement to run");
  s->temporary = true;
  const int stmtIdx = lua_gettop(L);
  if (nargs == 1 && lua_type(L, 3) == LUA_TTABLE)
    rc = BindNamesFrom(L, s->vm, 3);
  else if (nargs > 0)
    rc = BindValuesFrom(L, s->vm, 3, nargs);
  if (rc != SQLITE_OK) {
    FinalizeStmt(L, s);
    return luaL_error(L, "cannot bind the values: %s", sqlite3_errstr(rc));
  }
  return PushIterator(L, stmtIdx, kind, true);
}

int DbNRows(lua_State* L) { return DbIterate(L, kNamedRow); }
int DbRows(lua_State* L) { return DbIterate(L, kArrayRow); }
int DbURows(lua_State* L) { return DbIterate(L, kUnpackedRow); }

// Pushes the text of every column (as sqlite3_exec gives them: text, nil for NULL).
void PushTextRow(lua_State* L, sqlite3_stmt* vm, int n) {
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(vm, i));
    if (text) {
      lua_pushlstring(L, text, static_cast<size_t>(sqlite3_column_bytes(vm, i)));
      lua_rawseti(L, -2, i + 1);
    }
  }
}

// db:exec(sql [, func [, udata]]): runs every statement of `sql`; func(udata, ncols, values,
// names) is called for each result row, values as text; the run goes on only when it
// returns a number that is 0 as an integer. Any other result (nothing included) or an
// error aborts it with sqlite3.ABORT.
int DbExec(lua_State* L) {
  Db* d = CheckDbChange(L, 1);
  size_t len = 0;
  const char* sql = luaL_checklstring(L, 2, &len);
  bool hasFunc = !lua_isnoneornil(L, 3);
  if (hasFunc) luaL_checktype(L, 3, LUA_TFUNCTION);
  lua_settop(L, 4);
  const char* end = sql + len;
  const char* tail = sql;
  while (tail < end) {
    Stmt* s = nullptr;
    const char* next = nullptr;
    int rc = PrepareInto(L, d, 1, tail, static_cast<size_t>(end - tail), &next, &s);  // index 5
    if (rc != SQLITE_OK) {
      lua_pushinteger(L, rc);
      return 1;
    }
    if (!s->vm) break;  // only blanks or comments left
    s->temporary = true;
    tail = next;
    int ncols = sqlite3_column_count(s->vm);
    if (hasFunc) PushArray(L, s->vm, kName);  // index 6
    while ((rc = StepStmt(L, s)) == SQLITE_ROW && s->vm) {
      if (!hasFunc) continue;
      lua_pushvalue(L, 3);
      lua_pushvalue(L, 4);
      lua_pushinteger(L, ncols);
      PushTextRow(L, s->vm, ncols);
      lua_pushvalue(L, 6);
      bool stop = true;
      if (lua_pcall(L, 4, 1, 0) == LUA_OK) {
        int isint = 0;
        lua_Integer result = lua_tointegerx(L, -1, &isint);
        if (!isint && lua_type(L, -1) == LUA_TNUMBER) result = static_cast<lua_Integer>(lua_tonumber(L, -1)), isint = 1;
        stop = !isint || result != 0;
      }
      lua_pop(L, 1);
      if (!s->vm || !d->db) {  // the callback closed the statement's database
        lua_pushinteger(L, SQLITE_MISUSE);
        return 1;
      }
      if (stop) {
        FinalizeStmt(L, s);
        lua_pushinteger(L, SQLITE_ABORT);
        return 1;
      }
    }
    if (!s->vm || !d->db) {  // closed from inside a handler of the step
      lua_pushinteger(L, SQLITE_MISUSE);
      return 1;
    }
    int frc = FinalizeStmt(L, s);
    if (rc != SQLITE_DONE) {
      lua_pushinteger(L, frc != SQLITE_OK ? frc : rc);
      return 1;
    }
    lua_settop(L, 4);
  }
  lua_pushinteger(L, SQLITE_OK);
  return 1;
}

// ---- backups -------------------------------------------------------------------------------

Backup* CheckBackup(lua_State* L) {
  Backup* b = static_cast<Backup*>(luaL_checkudata(L, 1, kBackupMeta));
  if (!b->bu) luaL_argerror(L, 1, "attempt to use a finished backup");
  return b;
}

int BackupStep(lua_State* L) {
  Backup* b = CheckBackup(L);
  int pages = static_cast<int>(luaL_checkinteger(L, 2));
  if (!b->target->conn || !b->source->conn) {
    lua_pushinteger(L, SQLITE_MISUSE);
    return 1;
  }
  Enter(b->target, L);
  Enter(b->source, L);
  int rc = sqlite3_backup_step(b->bu, pages);
  Leave(b->source);
  Leave(b->target);
  lua_pushinteger(L, rc);
  return 1;
}

int BackupRemaining(lua_State* L) {
  lua_pushinteger(L, sqlite3_backup_remaining(CheckBackup(L)->bu));
  return 1;
}

int BackupPagecount(lua_State* L) {
  lua_pushinteger(L, sqlite3_backup_pagecount(CheckBackup(L)->bu));
  return 1;
}

int FinishBackup(Backup* b) {
  int rc = SQLITE_OK;
  if (b->bu) rc = sqlite3_backup_finish(b->bu);
  b->bu = nullptr;
  return rc;
}

int BackupFinish(lua_State* L) {
  Backup* b = static_cast<Backup*>(luaL_checkudata(L, 1, kBackupMeta));
  lua_pushinteger(L, FinishBackup(b));
  return 1;
}

int BackupGc(lua_State* L) {
  FinishBackup(static_cast<Backup*>(lua_touserdata(L, 1)));
  return 0;
}

// backup_init(target, target_name, source, source_name) -> backup, or nil when SQLite
// refuses (the error is in the target database). The backup keeps both databases alive,
// and neither can close while it exists (SQLite reports them busy).
int BackupInit(lua_State* L) {
  Db* target = static_cast<Db*>(luaL_checkudata(L, 1, kDbMeta));
  const char* tname = luaL_checkstring(L, 2);
  Db* source = static_cast<Db*>(luaL_checkudata(L, 3, kDbMeta));
  const char* sname = luaL_checkstring(L, 4);
  if (!target->db) luaL_argerror(L, 1, "attempt to use closed sqlite database");
  if (!source->db) luaL_argerror(L, 3, "attempt to use closed sqlite database");
  Backup* b = static_cast<Backup*>(lua_newuserdatauv(L, sizeof(Backup), 2));
  *b = Backup{nullptr, target, source};
  luaL_setmetatable(L, kBackupMeta);
  lua_pushvalue(L, 1);
  lua_setiuservalue(L, -2, 1);
  lua_pushvalue(L, 3);
  lua_setiuservalue(L, -2, 2);
  b->bu = sqlite3_backup_init(target->conn, tname, source->conn, sname);
  if (!b->bu) {
    lua_pushnil(L);
    return 1;
  }
  return 1;
}

// ---- module functions ----------------------------------------------------------------------

Db* NewDb(lua_State* L, sqlite3* conn) {
  Db* d = static_cast<Db*>(lua_newuserdatauv(L, sizeof(Db), 0));
  new (d) Db{};
  d->db = conn;
  d->conn = conn;
  luaL_setmetatable(L, kDbMeta);
  return d;
}

int OpenWith(lua_State* L, const char* filename, int flags) {
  Db* d = NewDb(L, nullptr);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(filename, &db, flags, nullptr);
  if (rc == SQLITE_OK && Retain(db, false)) {
    d->db = d->conn = db;
    return 1;
  }
  if (rc == SQLITE_OK) rc = SQLITE_NOMEM;
  lua_pushnil(L);
  lua_pushinteger(L, rc);
  lua_pushstring(L, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_close(db);
  return 3;
}

int Open(lua_State* L) {
  const char* filename = luaL_checkstring(L, 1);
  int flags = static_cast<int>(luaL_optinteger(L, 2, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  return OpenWith(L, filename, flags);
}

int OpenMemory(lua_State* L) { return OpenWith(L, ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); }

// open_ptr(address) -> a database object on a connection this module opened (from
// db:get_ptr, possibly in another Lua state); the connection closes with its last object.
int OpenPtr(lua_State* L) {
  luaL_checktype(L, 1, LUA_TLIGHTUSERDATA);
  sqlite3* conn = static_cast<sqlite3*>(lua_touserdata(L, 1));
  if (!conn || !Retain(conn, true)) return luaL_argerror(L, 1, "not a valid SQLite3 pointer");
  NewDb(L, conn);
  return 1;
}

int Complete(lua_State* L) {
  lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)) != 0);
  return 1;
}

int Version(lua_State* L) {
  lua_pushstring(L, sqlite3_libversion());
  return 1;
}

// The version of the lsqlite3 interface this module provides.
int LVersion(lua_State* L) {
  lua_pushliteral(L, "0.9.6");
  return 1;
}

// temp_directory([dir]) -> the directory before; nil sets none; no argument only reads.
int TempDirectory(lua_State* L) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const int top = lua_gettop(L);
  lua_pushstring(L, sqlite3_temp_directory);
  if (top == 0) return 1;
  const char* dir = lua_isnil(L, 1) ? nullptr : luaL_checkstring(L, 1);
  char* copy = dir ? sqlite3_mprintf("%s", dir) : nullptr;
  if (dir && !copy) return luaL_error(L, "not enough memory");
  sqlite3_free(sqlite3_temp_directory);
  sqlite3_temp_directory = copy;
  return 1;
}

// ---- tables --------------------------------------------------------------------------------

const luaL_Reg kDbMethods[] = {
    {"busy_handler", DbBusyHandler},
    {"busy_timeout", DbBusyTimeout},
    {"changes", DbChanges},
    {"close", DbClose},
    {"close_vm", DbCloseVm},
    {"get_ptr", DbGetPtr},
    {"commit_hook", DbCommitHook},
    {"create_aggregate", DbCreateAggregate},
    {"create_collation", DbCreateCollation},
    {"create_function", DbCreateFunction},
    {"errcode", DbErrcode},
    {"error_code", DbErrcode},
    {"errmsg", DbErrmsg},
    {"error_message", DbErrmsg},
    {"exec", DbExec},
    {"execute", DbExec},
    {"interrupt", DbInterrupt},
    {"db_filename", DbFilename},
    {"isopen", DbIsOpen},
    {"last_insert_rowid", DbLastInsertRowid},
    {"load_extension", DbLoadExtension},
    {"nrows", DbNRows},
    {"prepare", DbPrepare},
    {"progress_handler", DbProgressHandler},
    {"rollback_hook", DbRollbackHook},
    {"rows", DbRows},
    {"total_changes", DbTotalChanges},
    {"trace", DbTrace},
    {"update_hook", DbUpdateHook},
    {"urows", DbURows},
    {nullptr, nullptr},
};

const luaL_Reg kStmtMethods[] = {
    {"bind", StmtBind},
    {"bind_blob", StmtBindBlob},
    {"bind_names", StmtBindNames},
    {"bind_parameter_count", StmtBindParameterCount},
    {"bind_parameter_name", StmtBindParameterName},
    {"bind_values", StmtBindValues},
    {"clear_bindings", StmtClearBindings},
    {"columns", StmtColumns},
    {"finalize", StmtFinalize},
    {"get_name", StmtGetName},
    {"get_named_types", StmtGetNamedTypes},
    {"get_named_values", StmtGetNamedValues},
    {"get_names", StmtGetNames},
    {"get_type", StmtGetType},
    {"get_types", StmtGetTypes},
    {"get_unames", StmtGetUNames},
    {"get_utypes", StmtGetUTypes},
    {"get_uvalues", StmtGetUValues},
    {"get_value", StmtGetValue},
    {"get_values", StmtGetValues},
    {"isopen", StmtIsOpen},
    {"last_insert_rowid", StmtLastInsertRowid},
    {"nrows", StmtNRows},
    {"reset", StmtReset},
    {"rows", StmtRows},
    {"step", StmtStep},
    {"urows", StmtURows},
    // lsqlite3's short names
    {"idata", StmtGetValues},
    {"inames", StmtGetNames},
    {"itypes", StmtGetTypes},
    {"data", StmtGetNamedValues},
    {"type", StmtGetNamedTypes},
    {nullptr, nullptr},
};

const luaL_Reg kContextMethods[] = {
    {"aggregate_count", CtxAggregateCount},
    {"get_aggregate_data", CtxGetAggregateData},
    {"set_aggregate_data", CtxSetAggregateData},
    {"result", CtxResult},
    {"result_null", CtxResultNull},
    {"result_number", CtxResultNumber},
    {"result_double", CtxResultNumber},
    {"result_int", CtxResultInt},
    {"result_text", CtxResultText},
    {"result_blob", CtxResultBlob},
    {"result_error", CtxResultError},
    {"user_data", CtxUserData},
    {nullptr, nullptr},
};

const luaL_Reg kBackupMethods[] = {
    {"step", BackupStep}, {"remaining", BackupRemaining}, {"pagecount", BackupPagecount}, {"finish", BackupFinish},
    {nullptr, nullptr},
};

struct Constant {
  const char* name;
  int value;
};

const Constant kConstants[] = {
    // result codes
    {"OK", SQLITE_OK},
    {"ERROR", SQLITE_ERROR},
    {"INTERNAL", SQLITE_INTERNAL},
    {"PERM", SQLITE_PERM},
    {"ABORT", SQLITE_ABORT},
    {"BUSY", SQLITE_BUSY},
    {"LOCKED", SQLITE_LOCKED},
    {"NOMEM", SQLITE_NOMEM},
    {"READONLY", SQLITE_READONLY},
    {"INTERRUPT", SQLITE_INTERRUPT},
    {"IOERR", SQLITE_IOERR},
    {"CORRUPT", SQLITE_CORRUPT},
    {"NOTFOUND", SQLITE_NOTFOUND},
    {"FULL", SQLITE_FULL},
    {"CANTOPEN", SQLITE_CANTOPEN},
    {"PROTOCOL", SQLITE_PROTOCOL},
    {"EMPTY", SQLITE_EMPTY},
    {"SCHEMA", SQLITE_SCHEMA},
    {"TOOBIG", SQLITE_TOOBIG},
    {"CONSTRAINT", SQLITE_CONSTRAINT},
    {"MISMATCH", SQLITE_MISMATCH},
    {"MISUSE", SQLITE_MISUSE},
    {"NOLFS", SQLITE_NOLFS},
    {"AUTH", SQLITE_AUTH},
    {"FORMAT", SQLITE_FORMAT},
    {"RANGE", SQLITE_RANGE},
    {"NOTADB", SQLITE_NOTADB},
    {"NOTICE", SQLITE_NOTICE},
    {"WARNING", SQLITE_WARNING},
    {"ROW", SQLITE_ROW},
    {"DONE", SQLITE_DONE},
    // authorizer action codes (the update hook's operations among them)
    {"CREATE_INDEX", SQLITE_CREATE_INDEX},
    {"CREATE_TABLE", SQLITE_CREATE_TABLE},
    {"CREATE_TEMP_INDEX", SQLITE_CREATE_TEMP_INDEX},
    {"CREATE_TEMP_TABLE", SQLITE_CREATE_TEMP_TABLE},
    {"CREATE_TEMP_TRIGGER", SQLITE_CREATE_TEMP_TRIGGER},
    {"CREATE_TEMP_VIEW", SQLITE_CREATE_TEMP_VIEW},
    {"CREATE_TRIGGER", SQLITE_CREATE_TRIGGER},
    {"CREATE_VIEW", SQLITE_CREATE_VIEW},
    {"DELETE", SQLITE_DELETE},
    {"DROP_INDEX", SQLITE_DROP_INDEX},
    {"DROP_TABLE", SQLITE_DROP_TABLE},
    {"DROP_TEMP_INDEX", SQLITE_DROP_TEMP_INDEX},
    {"DROP_TEMP_TABLE", SQLITE_DROP_TEMP_TABLE},
    {"DROP_TEMP_TRIGGER", SQLITE_DROP_TEMP_TRIGGER},
    {"DROP_TEMP_VIEW", SQLITE_DROP_TEMP_VIEW},
    {"DROP_TRIGGER", SQLITE_DROP_TRIGGER},
    {"DROP_VIEW", SQLITE_DROP_VIEW},
    {"INSERT", SQLITE_INSERT},
    {"PRAGMA", SQLITE_PRAGMA},
    {"READ", SQLITE_READ},
    {"SELECT", SQLITE_SELECT},
    {"TRANSACTION", SQLITE_TRANSACTION},
    {"UPDATE", SQLITE_UPDATE},
    {"ATTACH", SQLITE_ATTACH},
    {"DETACH", SQLITE_DETACH},
    {"ALTER_TABLE", SQLITE_ALTER_TABLE},
    {"REINDEX", SQLITE_REINDEX},
    {"ANALYZE", SQLITE_ANALYZE},
    {"CREATE_VTABLE", SQLITE_CREATE_VTABLE},
    {"DROP_VTABLE", SQLITE_DROP_VTABLE},
    {"FUNCTION", SQLITE_FUNCTION},
    {"SAVEPOINT", SQLITE_SAVEPOINT},
    // open flags
    {"OPEN_READONLY", SQLITE_OPEN_READONLY},
    {"OPEN_READWRITE", SQLITE_OPEN_READWRITE},
    {"OPEN_CREATE", SQLITE_OPEN_CREATE},
    {"OPEN_URI", SQLITE_OPEN_URI},
    {"OPEN_MEMORY", SQLITE_OPEN_MEMORY},
    {"OPEN_NOMUTEX", SQLITE_OPEN_NOMUTEX},
    {"OPEN_FULLMUTEX", SQLITE_OPEN_FULLMUTEX},
    {"OPEN_SHAREDCACHE", SQLITE_OPEN_SHAREDCACHE},
    {"OPEN_PRIVATECACHE", SQLITE_OPEN_PRIVATECACHE},
};

// A class's metatable with its methods (each closing over the metatable, which the
// methods check their object against), __gc, __close and __tostring.
void NewClass(lua_State* L, const char* meta, const luaL_Reg* methods, lua_CFunction gc, lua_CFunction tostring) {
  luaL_newmetatable(L, meta);
  const int mt = lua_gettop(L);
  lua_newtable(L);
  for (const luaL_Reg* r = methods; r->name; ++r) {
    lua_pushvalue(L, mt);
    lua_pushcclosure(L, r->func, 1);
    lua_setfield(L, -2, r->name);
  }
  lua_setfield(L, mt, "__index");
  if (gc) {
    lua_pushcfunction(L, gc);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, gc);
    lua_setfield(L, mt, "__close");
  }
  lua_pushcfunction(L, tostring);
  lua_setfield(L, mt, "__tostring");
  lua_pop(L, 1);
}

int BackupToString(lua_State* L) {
  lua_pushfstring(L, "sqlite backup (%p)", lua_touserdata(L, 1));
  return 1;
}

}  // namespace

extern "C" int luaopen_lsqlite3(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kModuleKey) == LUA_TTABLE) return 1;
  lua_pop(L, 1);
  NewClass(L, kDbMeta, kDbMethods, DbGc, DbToString);
  NewClass(L, kStmtMeta, kStmtMethods, StmtGc, StmtToString);
  NewClass(L, kContextMeta, kContextMethods, nullptr, CtxToString);
  NewClass(L, kBackupMeta, kBackupMethods, BackupGc, BackupToString);
  const luaL_Reg functions[] = {
      {"complete", Complete},
      {"lversion", LVersion},
      {"open", Open},
      {"open_memory", OpenMemory},
      {"open_ptr", OpenPtr},
      {"backup_init", BackupInit},
      {"temp_directory", TempDirectory},
      {"version", Version},
      {nullptr, nullptr},
  };
  lua_createtable(L, 0, int(sizeof(kConstants) / sizeof(kConstants[0])) + 10);
  lua_pushnil(L);
  luaL_setfuncs(L, functions, 1);
  for (const Constant& c : kConstants) {
    lua_pushinteger(L, c.value);
    lua_setfield(L, -2, c.name);
  }
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kModuleKey);
  return 1;
}
