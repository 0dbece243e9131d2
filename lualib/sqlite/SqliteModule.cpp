// The "sqlite" Lua module over the system SQLite library.
//
// Lua errors longjmp through these functions, so they hold no objects with destructors:
// every SQLite handle lives in a userdata whose __gc/__close releases it, and a Lua
// callback is run under lua_pcall so that a statement can be finalized before its error
// is raised again. Values are bound as parameters, never spliced into SQL text.
#include "lualib/sqlite/SqliteModule.h"

#include <sqlite3.h>

#include <cstring>

namespace {

const char* const kDbMeta = "sqlite3.database";
const char* const kStmtMeta = "sqlite3.statement";

struct Stmt;

struct Db {
  sqlite3* db;
  Stmt* stmts;  // live statements, finalized when the database closes
};

struct Stmt {
  sqlite3_stmt* vm;
  Db* db;
  Stmt* prev;
  Stmt* next;
};

// ---- statements --------------------------------------------------------------------------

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

int FinalizeStmt(Stmt* s) {
  int rc = SQLITE_OK;
  if (s->vm) rc = sqlite3_finalize(s->vm);
  s->vm = nullptr;
  Unlink(s);
  return rc;
}

// Pushes a new, empty statement userdata tied to the database at `dbIndex` (kept alive by it).
Stmt* NewStmt(lua_State* L, int dbIndex) {
  dbIndex = lua_absindex(L, dbIndex);
  Stmt* s = static_cast<Stmt*>(lua_newuserdatauv(L, sizeof(Stmt), 1));
  s->vm = nullptr;
  s->db = nullptr;
  s->prev = s->next = nullptr;
  luaL_setmetatable(L, kStmtMeta);
  lua_pushvalue(L, dbIndex);
  lua_setiuservalue(L, -2, 1);
  return s;
}

Db* CheckDb(lua_State* L, int index) {
  Db* d = static_cast<Db*>(luaL_checkudata(L, index, kDbMeta));
  if (!d->db) luaL_argerror(L, index, "attempt to use closed sqlite database");
  return d;
}

Stmt* CheckStmt(lua_State* L, int index) {
  Stmt* s = static_cast<Stmt*>(luaL_checkudata(L, index, kStmtMeta));
  if (!s->vm) luaL_argerror(L, index, "attempt to use closed sqlite statement");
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

int StmtBindValues(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  int given = lua_gettop(L) - 1;
  int expected = sqlite3_bind_parameter_count(s->vm);
  if (given != expected)
    return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", given, expected);
  for (int n = 1; n <= given; ++n) {
    int rc = BindValue(L, s->vm, n, n + 1);
    if (rc != SQLITE_OK) {
      lua_pushinteger(L, rc);
      return 1;
    }
  }
  lua_pushinteger(L, SQLITE_OK);
  return 1;
}

int StmtBindNames(lua_State* L) {
  Stmt* s = CheckStmt(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  int count = sqlite3_bind_parameter_count(s->vm);
  for (int n = 1; n <= count; ++n) {
    const char* name = sqlite3_bind_parameter_name(s->vm, n);
    if (name && (name[0] == ':' || name[0] == '$' || name[0] == '@'))
      lua_getfield(L, 2, name + 1);
    else
      lua_geti(L, 2, n);
    int rc = BindValue(L, s->vm, n, -1);
    lua_pop(L, 1);
    if (rc != SQLITE_OK) {
      lua_pushinteger(L, rc);
      return 1;
    }
  }
  lua_pushinteger(L, SQLITE_OK);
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

int StmtStep(lua_State* L) {
  lua_pushinteger(L, sqlite3_step(CheckStmt(L, 1)->vm));
  return 1;
}

int StmtReset(lua_State* L) {
  lua_pushinteger(L, sqlite3_reset(CheckStmt(L, 1)->vm));
  return 1;
}

int StmtClearBindings(lua_State* L) {
  lua_pushinteger(L, sqlite3_clear_bindings(CheckStmt(L, 1)->vm));
  return 1;
}

int StmtFinalize(lua_State* L) {
  Stmt* s = static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtMeta));
  lua_pushinteger(L, FinalizeStmt(s));
  return 1;
}

int StmtGc(lua_State* L) {
  FinalizeStmt(static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtMeta)));
  return 0;
}

int StmtIsOpen(lua_State* L) {
  lua_pushboolean(L, static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtMeta))->vm != nullptr);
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

void PushValues(lua_State* L, sqlite3_stmt* vm) {
  int n = sqlite3_column_count(vm);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    PushColumn(L, vm, i);
    lua_rawseti(L, -2, i + 1);
  }
}

void PushNamedValues(lua_State* L, sqlite3_stmt* vm) {
  int n = sqlite3_column_count(vm);
  lua_createtable(L, 0, n);
  for (int i = 0; i < n; ++i) {
    lua_pushstring(L, sqlite3_column_name(vm, i));
    PushColumn(L, vm, i);
    lua_rawset(L, -3);
  }
}

void PushNames(lua_State* L, sqlite3_stmt* vm) {
  int n = sqlite3_column_count(vm);
  lua_createtable(L, n, 0);
  for (int i = 0; i < n; ++i) {
    lua_pushstring(L, sqlite3_column_name(vm, i));
    lua_rawseti(L, -2, i + 1);
  }
}

int PushUnpacked(lua_State* L, sqlite3_stmt* vm, bool names) {
  int n = sqlite3_column_count(vm);
  luaL_checkstack(L, n, "too many columns");
  for (int i = 0; i < n; ++i) {
    if (names)
      lua_pushstring(L, sqlite3_column_name(vm, i));
    else
      PushColumn(L, vm, i);
  }
  return n;
}

int StmtGetValues(lua_State* L) {
  PushValues(L, CheckStmt(L, 1)->vm);
  return 1;
}

int StmtGetNamedValues(lua_State* L) {
  PushNamedValues(L, CheckStmt(L, 1)->vm);
  return 1;
}

int StmtGetNames(lua_State* L) {
  PushNames(L, CheckStmt(L, 1)->vm);
  return 1;
}

int StmtGetUValues(lua_State* L) { return PushUnpacked(L, CheckStmt(L, 1)->vm, false); }
int StmtGetUNames(lua_State* L) { return PushUnpacked(L, CheckStmt(L, 1)->vm, true); }

int StmtToString(lua_State* L) {
  Stmt* s = static_cast<Stmt*>(luaL_checkudata(L, 1, kStmtMeta));
  lua_pushfstring(L, s->vm ? "sqlite statement (%p)" : "sqlite statement (closed)", static_cast<void*>(s));
  return 1;
}

// ---- row iterators -----------------------------------------------------------------------

enum RowKind { kNamed = 0, kArray = 1, kUnpacked = 2 };

// Upvalues: the statement, the row kind, and whether the iterator owns (finalizes) it.
int RowIterator(lua_State* L) {
  Stmt* s = static_cast<Stmt*>(lua_touserdata(L, lua_upvalueindex(1)));
  int kind = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  bool owned = lua_toboolean(L, lua_upvalueindex(3));
  if (!s->vm) return luaL_error(L, "attempt to use closed sqlite statement");
  int rc = sqlite3_step(s->vm);
  if (rc == SQLITE_ROW) {
    switch (kind) {
      case kNamed: PushNamedValues(L, s->vm); return 1;
      case kArray: PushValues(L, s->vm); return 1;
      default: return PushUnpacked(L, s->vm, false);
    }
  }
  if (rc == SQLITE_DONE) {
    if (owned)
      FinalizeStmt(s);
    else
      sqlite3_reset(s->vm);
    return 0;
  }
  lua_pushstring(L, s->db ? sqlite3_errmsg(s->db->db) : sqlite3_errstr(rc));
  if (owned)
    FinalizeStmt(s);
  else
    sqlite3_reset(s->vm);
  return lua_error(L);
}

// Pushes the generic-for triple for the statement at `stmtIndex`; an owned statement is also
// the loop's closing value, so leaving the loop early finalizes it.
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

int StmtNRows(lua_State* L) {
  CheckStmt(L, 1);
  return PushIterator(L, 1, kNamed, false);
}
int StmtRows(lua_State* L) {
  CheckStmt(L, 1);
  return PushIterator(L, 1, kArray, false);
}
int StmtURows(lua_State* L) {
  CheckStmt(L, 1);
  return PushIterator(L, 1, kUnpacked, false);
}

// ---- databases ---------------------------------------------------------------------------

int CloseDb(Db* d) {
  while (d->stmts) FinalizeStmt(d->stmts);
  int rc = SQLITE_OK;
  if (d->db) rc = sqlite3_close(d->db);
  if (rc == SQLITE_OK) d->db = nullptr;
  return rc;
}

int DbClose(lua_State* L) {
  Db* d = static_cast<Db*>(luaL_checkudata(L, 1, kDbMeta));
  lua_pushinteger(L, CloseDb(d));
  return 1;
}

int DbGc(lua_State* L) {
  Db* d = static_cast<Db*>(luaL_checkudata(L, 1, kDbMeta));
  // Statements are finalized first, so the close cannot be refused as busy; _v2 covers the rest.
  while (d->stmts) FinalizeStmt(d->stmts);
  if (d->db) sqlite3_close_v2(d->db);
  d->db = nullptr;
  return 0;
}

int DbIsOpen(lua_State* L) {
  lua_pushboolean(L, static_cast<Db*>(luaL_checkudata(L, 1, kDbMeta))->db != nullptr);
  return 1;
}

int DbToString(lua_State* L) {
  Db* d = static_cast<Db*>(luaL_checkudata(L, 1, kDbMeta));
  lua_pushfstring(L, d->db ? "sqlite database (%p)" : "sqlite database (closed)", static_cast<void*>(d));
  return 1;
}

int DbErrcode(lua_State* L) {
  lua_pushinteger(L, sqlite3_errcode(CheckDb(L, 1)->db));
  return 1;
}

int DbErrmsg(lua_State* L) {
  lua_pushstring(L, sqlite3_errmsg(CheckDb(L, 1)->db));
  return 1;
}

int DbLastInsertRowid(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_last_insert_rowid(CheckDb(L, 1)->db)));
  return 1;
}

int DbChanges(lua_State* L) {
  lua_pushinteger(L, sqlite3_changes(CheckDb(L, 1)->db));
  return 1;
}

int DbTotalChanges(lua_State* L) {
  lua_pushinteger(L, sqlite3_total_changes(CheckDb(L, 1)->db));
  return 1;
}

int DbBusyTimeout(lua_State* L) {
  Db* d = CheckDb(L, 1);
  lua_pushinteger(L, sqlite3_busy_timeout(d->db, static_cast<int>(luaL_checkinteger(L, 2))));
  return 1;
}

// Prepares the first statement of `sql` into a new statement userdata pushed on the stack.
// Returns the result code; on success *tail points past the statement. The userdata stays
// without a statement when `sql` holds none.
int PrepareInto(lua_State* L, Db* d, int dbIndex, const char* sql, size_t len, const char** tail, Stmt** out) {
  Stmt* s = NewStmt(L, dbIndex);
  *out = s;
  sqlite3_stmt* vm = nullptr;
  int rc = sqlite3_prepare_v2(d->db, sql, static_cast<int>(len), &vm, tail);
  if (rc == SQLITE_OK && vm) {
    s->vm = vm;
    Link(s, d);
  }
  return rc;
}

int DbPrepare(lua_State* L) {
  Db* d = CheckDb(L, 1);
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
    lua_pushstring(L, sqlite3_errmsg(d->db));
  }
  return 3;
}

int DbIterate(lua_State* L, int kind) {
  Db* d = CheckDb(L, 1);
  size_t len = 0;
  const char* sql = luaL_checklstring(L, 2, &len);
  Stmt* s = nullptr;
  const char* tail = nullptr;
  int rc = PrepareInto(L, d, 1, sql, len, &tail, &s);
  if (rc != SQLITE_OK) return luaL_error(L, "%s", sqlite3_errmsg(d->db));
  if (!s->vm) return luaL_error(L, "no SQL statement to run");
  return PushIterator(L, -1, kind, true);
}

int DbNRows(lua_State* L) { return DbIterate(L, kNamed); }
int DbRows(lua_State* L) { return DbIterate(L, kArray); }
int DbURows(lua_State* L) { return DbIterate(L, kUnpacked); }

// db:exec(sql [, func [, udata]]): runs every statement of `sql`; func(udata, ncols, values,
// names) is called for each result row and continues the run only by returning 0: any other
// result, nothing included, aborts it with sqlite.ABORT.
int DbExec(lua_State* L) {
  Db* d = CheckDb(L, 1);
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
    tail = next;
    int ncols = sqlite3_column_count(s->vm);
    if (hasFunc) PushNames(L, s->vm);  // index 6
    while ((rc = sqlite3_step(s->vm)) == SQLITE_ROW) {
      if (!hasFunc) continue;
      lua_pushvalue(L, 3);
      lua_pushvalue(L, 4);
      lua_pushinteger(L, ncols);
      PushValues(L, s->vm);
      lua_pushvalue(L, 6);
      if (lua_pcall(L, 4, 1, 0) != LUA_OK) {
        FinalizeStmt(s);
        return lua_error(L);
      }
      int isNumber = 0;
      const lua_Number result = lua_tonumberx(L, -1, &isNumber);
      bool stop = !isNumber || result != 0;
      lua_pop(L, 1);
      if (!s->vm) {  // the callback closed the database
        lua_pushinteger(L, SQLITE_MISUSE);
        return 1;
      }
      if (stop) {
        FinalizeStmt(s);
        lua_pushinteger(L, SQLITE_ABORT);
        return 1;
      }
    }
    int frc = FinalizeStmt(s);
    if (rc != SQLITE_DONE) {
      lua_pushinteger(L, frc != SQLITE_OK ? frc : rc);
      return 1;
    }
    lua_settop(L, 4);
  }
  lua_pushinteger(L, SQLITE_OK);
  return 1;
}

// ---- module functions --------------------------------------------------------------------

int OpenWith(lua_State* L, const char* filename, int flags) {
  Db* d = static_cast<Db*>(lua_newuserdatauv(L, sizeof(Db), 0));
  d->db = nullptr;
  d->stmts = nullptr;
  luaL_setmetatable(L, kDbMeta);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(filename, &db, flags, nullptr);
  if (rc == SQLITE_OK) {
    d->db = db;
    return 1;
  }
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

int Complete(lua_State* L) {
  lua_pushboolean(L, sqlite3_complete(luaL_checkstring(L, 1)) != 0);
  return 1;
}

int Version(lua_State* L) {
  lua_pushstring(L, sqlite3_libversion());
  return 1;
}

const luaL_Reg kDbMethods[] = {
    {"exec", DbExec},
    {"prepare", DbPrepare},
    {"nrows", DbNRows},
    {"rows", DbRows},
    {"urows", DbURows},
    {"close", DbClose},
    {"isopen", DbIsOpen},
    {"last_insert_rowid", DbLastInsertRowid},
    {"changes", DbChanges},
    {"total_changes", DbTotalChanges},
    {"errcode", DbErrcode},
    {"error_code", DbErrcode},
    {"errmsg", DbErrmsg},
    {"error_message", DbErrmsg},
    {"busy_timeout", DbBusyTimeout},
    {nullptr, nullptr},
};

const luaL_Reg kStmtMethods[] = {
    {"bind", StmtBind},
    {"bind_blob", StmtBindBlob},
    {"bind_values", StmtBindValues},
    {"bind_names", StmtBindNames},
    {"bind_parameter_count", StmtBindParameterCount},
    {"bind_parameter_name", StmtBindParameterName},
    {"clear_bindings", StmtClearBindings},
    {"step", StmtStep},
    {"reset", StmtReset},
    {"finalize", StmtFinalize},
    {"get_value", StmtGetValue},
    {"get_values", StmtGetValues},
    {"get_named_values", StmtGetNamedValues},
    {"get_uvalues", StmtGetUValues},
    {"get_name", StmtGetName},
    {"get_names", StmtGetNames},
    {"get_unames", StmtGetUNames},
    {"nrows", StmtNRows},
    {"rows", StmtRows},
    {"urows", StmtURows},
    {"columns", StmtColumns},
    {"isopen", StmtIsOpen},
    {nullptr, nullptr},
};

struct Constant {
  const char* name;
  int value;
};

const Constant kConstants[] = {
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

void NewClass(lua_State* L, const char* meta, const luaL_Reg* methods, lua_CFunction gc, lua_CFunction tostring) {
  luaL_newmetatable(L, meta);
  lua_newtable(L);
  luaL_setfuncs(L, methods, 0);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__close");
  lua_pushcfunction(L, tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);
}

}  // namespace

extern "C" int luaopen_lsqlite3(lua_State* L) {
  NewClass(L, kDbMeta, kDbMethods, DbGc, DbToString);
  NewClass(L, kStmtMeta, kStmtMethods, StmtGc, StmtToString);
  const luaL_Reg functions[] = {
      {"open", Open}, {"open_memory", OpenMemory}, {"complete", Complete}, {"version", Version}, {nullptr, nullptr},
  };
  luaL_newlib(L, functions);
  for (const Constant& c : kConstants) {
    lua_pushinteger(L, c.value);
    lua_setfield(L, -2, c.name);
  }
  return 1;
}
