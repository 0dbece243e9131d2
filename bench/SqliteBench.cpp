// The "sqlite" module's statement loop against the SQLite C API doing the same: 100,000
// rows inserted through one prepared statement (bind three values, step, reset) inside a
// transaction of an in-memory database, then read back (step, three columns). Three
// sides: the module from Lua; a minimal binding written straight on the Lua and SQLite C
// APIs (the same loop from Lua, with nothing but the calls: what a binding cannot go
// below); and C alone, without Lua. Lua runs in a Lua environment of the shell. Rounds
// alternate between the sides; the medians per row and the ratios are printed, and the
// bench fails when a side did not store or read every row.
// Usage: bench_SqliteBench [rows] [rounds]
#include <sqlite3.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lualib/sqlite/SqliteModule.h"
#include "platform/lua/LuaEnv.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Result {
  double insert = 0, select = 0;  // seconds
  long long rows = 0;             // rows read back
  double sum = 0;                 // of the scores read back
};

std::string Name(int i) { return "player_" + std::to_string(i); }

Result RunC(int n, const std::vector<std::string>& names) {
  Result r;
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT, score REAL); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?)", -1, &ins, nullptr);
  auto t0 = Clock::now();
  for (int i = 1; i <= n; ++i) {
    const std::string& name = names[size_t(i)];
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_text64(ins, 2, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite3_bind_double(ins, 3, i * 0.5);
    if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
    sqlite3_reset(ins);
  }
  r.insert = Seconds(t0);
  sqlite3_finalize(ins);
  sqlite3_stmt* sel = nullptr;
  sqlite3_prepare_v2(db, "SELECT id, name, score FROM t", -1, &sel, nullptr);
  t0 = Clock::now();
  size_t chars = 0;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    r.rows += sqlite3_column_int64(sel, 0) > 0;
    const unsigned char* text = sqlite3_column_text(sel, 1);
    chars += text ? size_t(sqlite3_column_bytes(sel, 1)) : 0;
    r.sum += sqlite3_column_double(sel, 2);
  }
  r.select = Seconds(t0);
  if (chars == 0) r.rows = 0;
  sqlite3_finalize(sel);
  sqlite3_close(db);
  return r;
}

// The minimal binding: a statement userdata with bind_values, step, reset, get_uvalues
// and finalize, and a database with open_memory, exec, prepare and close.
const char* kRawStmt = "raw.statement";
const char* kRawDb = "raw.database";

sqlite3_stmt* RawStmt(lua_State* L) { return *static_cast<sqlite3_stmt**>(luaL_checkudata(L, 1, kRawStmt)); }

int RawBindValues(lua_State* L) {
  sqlite3_stmt* st = RawStmt(L);
  const int n = lua_gettop(L) - 1;
  int rc = SQLITE_OK;
  for (int i = 1; i <= n && rc == SQLITE_OK; ++i) {
    switch (lua_type(L, i + 1)) {
      case LUA_TNUMBER:
        rc = lua_isinteger(L, i + 1) ? sqlite3_bind_int64(st, i, lua_tointeger(L, i + 1))
                                     : sqlite3_bind_double(st, i, lua_tonumber(L, i + 1));
        break;
      case LUA_TSTRING: {
        size_t len;
        const char* s = lua_tolstring(L, i + 1, &len);
        rc = sqlite3_bind_text64(st, i, s, len, SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default: rc = sqlite3_bind_null(st, i);
    }
  }
  lua_pushinteger(L, rc);
  return 1;
}

int RawStep(lua_State* L) {
  lua_pushinteger(L, sqlite3_step(RawStmt(L)));
  return 1;
}

int RawReset(lua_State* L) {
  lua_pushinteger(L, sqlite3_reset(RawStmt(L)));
  return 1;
}

int RawGetUValues(lua_State* L) {
  sqlite3_stmt* st = RawStmt(L);
  const int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) {
    switch (sqlite3_column_type(st, i)) {
      case SQLITE_INTEGER: lua_pushinteger(L, sqlite3_column_int64(st, i)); break;
      case SQLITE_FLOAT: lua_pushnumber(L, sqlite3_column_double(st, i)); break;
      case SQLITE_TEXT:
        lua_pushlstring(L, reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                        size_t(sqlite3_column_bytes(st, i)));
        break;
      default: lua_pushnil(L);
    }
  }
  return n;
}

int RawFinalize(lua_State* L) {
  auto* st = static_cast<sqlite3_stmt**>(luaL_checkudata(L, 1, kRawStmt));
  sqlite3_finalize(*st);
  *st = nullptr;
  return 0;
}

sqlite3* RawDb(lua_State* L) { return *static_cast<sqlite3**>(luaL_checkudata(L, 1, kRawDb)); }

int RawOpenMemory(lua_State* L) {
  auto* db = static_cast<sqlite3**>(lua_newuserdatauv(L, sizeof(sqlite3*), 0));
  sqlite3_open(":memory:", db);
  luaL_setmetatable(L, kRawDb);
  return 1;
}

int RawExec(lua_State* L) {
  lua_pushinteger(L, sqlite3_exec(RawDb(L), luaL_checkstring(L, 2), nullptr, nullptr, nullptr));
  return 1;
}

int RawPrepare(lua_State* L) {
  sqlite3* db = RawDb(L);
  auto* st = static_cast<sqlite3_stmt**>(lua_newuserdatauv(L, sizeof(sqlite3_stmt*), 0));
  sqlite3_prepare_v2(db, luaL_checkstring(L, 2), -1, st, nullptr);
  luaL_setmetatable(L, kRawStmt);
  return 1;
}

int RawClose(lua_State* L) {
  auto* db = static_cast<sqlite3**>(luaL_checkudata(L, 1, kRawDb));
  sqlite3_close(*db);
  *db = nullptr;
  return 0;
}

void InstallRaw(lua_State* L) {
  const luaL_Reg stmt[] = {{"bind_values", RawBindValues}, {"step", RawStep},         {"reset", RawReset},
                           {"get_uvalues", RawGetUValues}, {"finalize", RawFinalize}, {nullptr, nullptr}};
  const luaL_Reg db[] = {{"exec", RawExec}, {"prepare", RawPrepare}, {"close", RawClose}, {nullptr, nullptr}};
  luaL_newmetatable(L, kRawStmt);
  luaL_newlib(L, stmt);
  lua_setfield(L, -2, "__index");
  luaL_newmetatable(L, kRawDb);
  luaL_newlib(L, db);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 2);
  lua_createtable(L, 0, 4);
  lua_pushcfunction(L, RawOpenMemory);
  lua_setfield(L, -2, "open_memory");
  lua_pushinteger(L, SQLITE_ROW);
  lua_setfield(L, -2, "ROW");
  lua_pushinteger(L, SQLITE_DONE);
  lua_setfield(L, -2, "DONE");
  lua_setglobal(L, "raw");
}

// The same loops for both bindings: `sqlite` is the module or the minimal binding.
const char* kLuaLoops = R"lua(
local sqlite = ...
local ROW = sqlite.ROW
function insert_rows(db, names, n)
  local ins = db:prepare("INSERT INTO t VALUES (?, ?, ?)")
  for i = 1, n do
    ins:bind_values(i, names[i], i * 0.5)
    if ins:step() ~= sqlite.DONE then error("insert failed") end
    ins:reset()
  end
  ins:finalize()
end
function select_rows(db)
  local sel = db:prepare("SELECT id, name, score FROM t")
  local rows, sum, chars = 0, 0, 0
  while sel:step() == ROW do
    local id, name, score = sel:get_uvalues()
    if id > 0 then rows = rows + 1 end
    chars = chars + #name
    sum = sum + score
  end
  sel:finalize()
  if chars == 0 then rows = 0 end
  return rows, sum
end
function new_db()
  local db = sqlite.open_memory()
  db:exec("CREATE TABLE t (id INTEGER, name TEXT, score REAL); BEGIN")
  return db
end
)lua";

// Loads the loops over the binding in global `module` into table `side`.
bool LoadLoops(lua_State* L, const char* module, const char* side) {
  if (luaL_loadstring(L, kLuaLoops) != LUA_OK) return false;
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, -1);
  lua_setglobal(L, side);
  // The chunk's globals are the side's table, which sees the real globals through __index.
  lua_createtable(L, 0, 1);
  lua_pushglobaltable(L);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setupvalue(L, -2, 1);
  lua_getglobal(L, module);
  return lua_pcall(L, 1, 0, 0) == LUA_OK;
}

Result RunLua(lua_State* L, const char* side, int n) {
  Result r;
  lua_getglobal(L, side);
  const int t = lua_gettop(L);
  lua_getfield(L, t, "new_db");
  lua_call(L, 0, 1);
  const int db = lua_gettop(L);
  lua_getfield(L, t, "insert_rows");
  lua_pushvalue(L, db);
  lua_getglobal(L, "NAMES");
  lua_pushinteger(L, n);
  auto t0 = Clock::now();
  lua_call(L, 3, 0);
  r.insert = Seconds(t0);
  lua_getfield(L, t, "select_rows");
  lua_pushvalue(L, db);
  t0 = Clock::now();
  lua_call(L, 1, 2);
  r.select = Seconds(t0);
  r.rows = lua_tointeger(L, -2);
  r.sum = lua_tonumber(L, -1);
  lua_settop(L, db);
  lua_getfield(L, db, "close");
  lua_insert(L, db);
  lua_call(L, 1, 0);
  lua_settop(L, t - 1);
  lua_gc(L, LUA_GCCOLLECT);
  return r;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<std::string> names(size_t(n) + 1);
  for (int i = 1; i <= n; ++i) names[size_t(i)] = Name(i);

  shell::lua::LuaEnv env;  // the shell's Lua state: its allocator and collector
  lua_State* L = env.State();
  luaL_requiref(L, "sqlite", luaopen_lsqlite3, 1);
  lua_pop(L, 1);
  InstallRaw(L);
  lua_createtable(L, n, 0);
  for (int i = 1; i <= n; ++i) {
    lua_pushlstring(L, names[size_t(i)].data(), names[size_t(i)].size());
    lua_rawseti(L, -2, i);
  }
  lua_setglobal(L, "NAMES");
  if (!LoadLoops(L, "sqlite", "MODULE") || !LoadLoops(L, "raw", "RAW")) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    return 1;
  }

  const double wantSum = 0.5 * double(n) * double(n + 1) / 2;
  std::vector<double> ins[3], sel[3];  // C, minimal binding, module
  RunC(n, names);                      // warm
  RunLua(L, "RAW", n);
  RunLua(L, "MODULE", n);
  for (int r = 0; r < rounds; ++r) {
    Result res[3] = {RunC(n, names), RunLua(L, "RAW", n), RunLua(L, "MODULE", n)};
    for (int k = 0; k < 3; ++k) {
      if (res[k].rows != n || res[k].sum != wantSum) {
        std::fprintf(stderr, "side %d read back %lld rows of %d (score sum %.1f)\n", k, res[k].rows, n, res[k].sum);
        return 1;
      }
      ins[k].push_back(res[k].insert);
      sel[k].push_back(res[k].select);
    }
  }
  auto line = [n](const char* what, const double* t) {
    std::printf(
        "%-7s %d rows  C %7.1f  minimal binding %7.1f  sqlite module %7.1f ns/row  module/minimal %.2fx"
        "  module/C %.2fx\n",
        what, n, t[0] / n * 1e9, t[1] / n * 1e9, t[2] / n * 1e9, t[2] / t[1], t[2] / t[0]);
  };
  std::printf("sqlite statement loops, medians of %d alternated rounds\n", rounds);
  double mi[3], ms[3], both[3];
  for (int k = 0; k < 3; ++k) {
    mi[k] = Median(ins[k]);
    ms[k] = Median(sel[k]);
    both[k] = mi[k] + ms[k];
  }
  line("insert", mi);
  line("select", ms);
  line("both", both);
  return 0;
}
