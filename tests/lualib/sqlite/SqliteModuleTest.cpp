#include "lualib/sqlite/SqliteModule.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace shell {
namespace {

// A raw Lua state with the module registered in package.preload as "sqlite", and a temp dir.
class LsqliteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("lumora_lsqlite_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_lsqlite3);
    lua_setfield(L, -2, "sqlite");
    lua_pop(L, 2);
    lua_pushstring(L, dir_.c_str());
    lua_setglobal(L, "DIR");
    lua_pushstring(L, (dir_ / "game.db").c_str());
    lua_setglobal(L, "DB_PATH");
  }
  void TearDown() override {
    lua_close(L);
    std::filesystem::remove_all(dir_);
  }

  // Runs a chunk; returns "" on success or the error text. The stack must be balanced.
  std::string Run(const std::string& code) {
    int top = lua_gettop(L);
    std::string error;
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error object";
      lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), top) << "unbalanced stack";
    return error;
  }

  lua_State* L = nullptr;
  std::filesystem::path dir_;
};

TEST_F(LsqliteTest, StoresBoundValuesVerbatimAndReadsThemWithEachIterator) {
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = assert(sqlite.open(DB_PATH))
    assert(db:isopen())
    assert(db:exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB, n INTEGER)") == sqlite.OK)

    local tricky = "Robert'); DROP TABLE t; --"
    local quoted = [[it's "quoted" \ back]]
    local ins = assert(db:prepare("INSERT INTO t (name, score, data, n) VALUES (?, ?, ?, ?)"))
    assert(ins:bind_parameter_count() == 4)
    assert(ins:bind_values(tricky, 1.5, nil, math.maxinteger) == sqlite.OK)
    assert(ins:step() == sqlite.DONE)
    assert(db:last_insert_rowid() == 1 and db:changes() == 1)
    assert(ins:reset() == sqlite.OK)
    assert(ins:bind_values(quoted, 2, nil, 9007199254740993) == sqlite.OK)
    assert(ins:bind_blob(3, "\0\1\2") == sqlite.OK)
    assert(ins:step() == sqlite.DONE)
    assert(ins:finalize() == sqlite.OK and not ins:isopen())

    local named = assert(db:prepare("INSERT INTO t (name, score, n) VALUES (:name, $score, @n)"))
    assert(named:bind_names({name = "named", score = -0.25, n = true}) == sqlite.OK)
    assert(named:step() == sqlite.DONE)
    named:finalize()
    assert(db:total_changes() == 3)

    -- nrows: tables by column name, typed values
    local rows = {}
    for r in db:nrows("SELECT id, name, score, data, n FROM t ORDER BY id") do rows[#rows + 1] = r end
    assert(#rows == 3)
    assert(rows[1].name == tricky and rows[1].score == 1.5 and rows[1].data == nil)
    assert(rows[1].n == math.maxinteger and math.type(rows[1].n) == "integer")
    assert(rows[2].name == quoted and rows[2].score == 2.0 and math.type(rows[2].score) == "float")
    assert(rows[2].n == 9007199254740993 and rows[2].data == "\0\1\2" and #rows[2].data == 3)
    assert(rows[3].name == "named" and rows[3].score == -0.25 and rows[3].n == 1)

    -- rows: arrays; urows: unpacked values
    local names = {}
    for r in db:rows("SELECT name, id FROM t ORDER BY id") do names[#names + 1] = r[1] .. "#" .. r[2] end
    assert(table.concat(names, "|") == tricky .. "#1|" .. quoted .. "#2|named#3")
    local ids = 0
    for id, name in db:urows("SELECT id, name FROM t ORDER BY id") do ids = ids + id; assert(type(name) == "string") end
    assert(ids == 6)

    -- statement iterators reset at the end, so the statement runs again
    local q = assert(db:prepare("SELECT name FROM t WHERE id > ? ORDER BY id"))
    assert(q:bind(1, 1) == sqlite.OK)
    local first, second = {}, {}
    for name in q:urows() do first[#first + 1] = name end
    for r in q:nrows() do second[#second + 1] = r.name end
    assert(#first == 2 and #second == 2 and first[2] == "named" and second[1] == quoted)
    for r in q:rows() do assert(type(r[1]) == "string") end

    -- manual stepping
    assert(q:reset() == sqlite.OK)
    assert(q:bind(1, 0) == sqlite.OK)
    assert(q:step() == sqlite.ROW)
    assert(q:columns() == 1 and q:get_name(0) == "name" and q:get_names()[1] == "name")
    assert(q:get_value(0) == tricky and q:get_values()[1] == tricky and q:get_named_values().name == tricky)
    assert(select("#", q:get_uvalues()) == 1)
    assert(not pcall(q.get_value, q, 1))  -- column index out of range
    assert(q:finalize() == sqlite.OK)

    -- the injection-looking text did not run: the table is intact
    local count = 0
    for n in db:urows("SELECT count(*) FROM t") do count = n end
    assert(count == 3)
    assert(db:close() == sqlite.OK)
  )lua"),
            "");

  // The values are in the file, as any SQLite reader sees them.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir_ / "game.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM t WHERE id = 1", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Robert'); DROP TABLE t; --");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

TEST_F(LsqliteTest, ExecRunsEveryStatementWithRowCallbacks) {
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open_memory()
    assert(db:exec([[
      CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);
      INSERT INTO t (name) VALUES ('a');
      INSERT INTO t (name) VALUES ('b');  -- trailing comment
    ]]) == sqlite.OK)
    local seen = {}
    local rc = db:exec("SELECT id, name FROM t ORDER BY id; SELECT 7 AS seven", function(ud, n, values, names)
      seen[#seen + 1] = {ud = ud, n = n, first = values[1], name = names[1], second = values[2]}
      return 0
    end, "udata")
    assert(rc == sqlite.OK)
    assert(#seen == 3)
    assert(seen[1].ud == "udata" and seen[1].n == 2 and seen[1].first == 1 and seen[1].name == "id" and seen[1].second == "a")
    assert(seen[3].n == 1 and seen[3].first == 7 and seen[3].name == "seven")

    -- a non-zero return stops the run and skips later statements
    local calls = 0
    assert(db:exec("SELECT id FROM t; INSERT INTO t (name) VALUES ('skipped')", function() calls = calls + 1; return 1 end) == sqlite.ABORT)
    assert(calls == 1)
    local n
    for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 2)

    -- only a returned 0 continues: nothing, nil, false or text abort the statement as well
    local results = {
      nothing = function() end, ['nil'] = function() return nil end, ['false'] = function() return false end,
      text = function() return 'go' end, half = function() return 0.5 end,
    }
    for name, result in pairs(results) do
      calls = 0
      local rc = db:exec("SELECT id FROM t; INSERT INTO t (name) VALUES ('skipped')", function() calls = calls + 1 return result() end)
      assert(rc == sqlite.ABORT, name .. ' gave ' .. tostring(rc))
      assert(calls == 1, name)
    end
    for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 2)

    -- an error in the callback reaches the caller, and the database stays usable
    local ok, err = pcall(db.exec, db, "SELECT id FROM t", function() error("callback failed") end)
    assert(not ok and tostring(err):find("callback failed"))
    assert(db:exec("INSERT INTO t (name) VALUES ('c')") == sqlite.OK)
    assert(db:close() == sqlite.OK)
  )lua"),
            "");
}

TEST_F(LsqliteTest, FailuresAreResultCodes) {
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    assert(sqlite.OK == 0 and sqlite.ERROR == 1 and sqlite.BUSY == 5 and sqlite.CONSTRAINT == 19)
    assert(sqlite.MISUSE == 21 and sqlite.RANGE == 25 and sqlite.ROW == 100 and sqlite.DONE == 101)
    assert(sqlite.complete("SELECT 1;") and not sqlite.complete("SELECT 1"))
    assert(type(sqlite.version()) == "string" and sqlite.version():match("^3%."))

    local none, code, msg = sqlite.open(DIR .. "/missing/dir/x.db")
    assert(none == nil and code == sqlite.CANTOPEN and type(msg) == "string")
    none, code = sqlite.open(DIR .. "/absent.db", sqlite.OPEN_READONLY)
    assert(none == nil and code == sqlite.CANTOPEN)

    local db = sqlite.open_memory()
    assert(db:busy_timeout(100) == sqlite.OK)
    assert(db:exec("CREATE TABLE u (k TEXT PRIMARY KEY)") == sqlite.OK)
    assert(db:exec("SELEC nonsense") == sqlite.ERROR)
    assert(db:errcode() == sqlite.ERROR and db:error_code() == sqlite.ERROR)
    assert(db:errmsg():find("syntax error") and db:error_message() == db:errmsg())

    local st, c, m = db:prepare("SELECT * FROM missing_table")
    assert(st == nil and c == sqlite.ERROR and m:find("no such table"))
    st, c = db:prepare("   -- nothing here")
    assert(st == nil and c == sqlite.MISUSE)

    assert(db:exec("INSERT INTO u VALUES ('a')") == sqlite.OK)
    assert(db:exec("INSERT INTO u VALUES ('a')") == sqlite.CONSTRAINT)
    local ins = db:prepare("INSERT INTO u VALUES (?)")
    assert(ins:bind(1, "a") == sqlite.OK)
    assert(ins:step() == sqlite.CONSTRAINT)
    assert(db:errcode() == sqlite.CONSTRAINT and db:errmsg():find("UNIQUE"))
    ins:reset()
    assert(ins:bind(2, "x") == sqlite.RANGE)
    assert(ins:bind("nope", "x") == sqlite.RANGE)
    -- argument errors raise
    assert(not pcall(ins.bind_values, ins, "a", "b"))
    assert(not pcall(ins.bind, ins, 1, {}))
    assert(not pcall(db.nrows, db, "SELECT * FROM missing_table"))
    ins:finalize()
    db:close()
  )lua"),
            "");
}

TEST_F(LsqliteTest, ClosingAndCollectingAreSafe) {
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = assert(sqlite.open(DB_PATH))
    assert(db:exec("CREATE TABLE t (v); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (3)") == sqlite.OK)

    -- leaving a db:nrows loop early finalizes its statement, releasing the read lock
    for r in db:nrows("SELECT v FROM t") do break end
    local other = assert(sqlite.open(DB_PATH))
    assert(other:busy_timeout(0) == sqlite.OK)
    assert(other:exec("INSERT INTO t VALUES (4)") == sqlite.OK)
    assert(other:close() == sqlite.OK)

    -- closing a database with live statements and an unfinished iterator
    local st = db:prepare("SELECT v FROM t")
    assert(st:step() == sqlite.ROW)
    local iter = db:urows("SELECT v FROM t")
    assert(iter() == 1)
    assert(db:close() == sqlite.OK)
    assert(not db:isopen() and not st:isopen())
    assert(db:close() == sqlite.OK)
    assert(not pcall(db.exec, db, "SELECT 1"))
    assert(not pcall(st.step, st))
    assert(not pcall(iter))
    assert(st:finalize() == sqlite.OK)
    assert(tostring(db):find("closed") and tostring(st):find("closed"))

    -- to-be-closed variables
    local kept
    do
      local scoped <close> = sqlite.open_memory()
      kept = scoped
      local s <close> = scoped:prepare("SELECT 1")
    end
    assert(not kept:isopen())

    -- collecting databases and statements in any order
    for i = 1, 50 do
      local d = sqlite.open_memory()
      local a = d:prepare("SELECT 1")
      a:step()
      if i % 2 == 0 then d = nil else a = nil end
      local b = sqlite.open_memory():prepare("SELECT 2")
    end
    collectgarbage()
    collectgarbage()
  )lua"),
            "");
}

TEST_F(LsqliteTest, DatabaseClosedInsideExecCallback) {
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open_memory()
    db:exec("CREATE TABLE t (v); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)")
    local rc = db:exec("SELECT v FROM t", function() db:close(); return 0 end)
    assert(rc == sqlite.MISUSE and not db:isopen())
  )lua"),
            "");
}

}  // namespace
}  // namespace shell
