/*
 * Tests the sqlite Lua module with chunks that assert in Lua: Run returns the error text, and the
 * tests expect it to be empty. Each test gets its own Lua state and directory from SetUp, which
 * passes the paths in as the globals DIR and DB_PATH. TearDown closes the state before it deletes
 * the files. Where Lua alone cannot show the result or supply the input, a test goes round the
 * module: it reads the file through the SQLite C API, changes Settings, or passes in a raw
 * pointer.
 */
#include "lualib/sqlite/SqliteModule.h"

#include "platform/base/Settings.h"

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
    // The process id and the test name keep parallel processes, and tests within one process, out
    // of each other's databases.
    dir_ = std::filesystem::temp_directory_path() / ("lumora_lsqlite_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, and a run that died never reached TearDown. A game.db left
    // from it would make the CREATE TABLE statements fail.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    L = luaL_newstate();
    luaL_openlibs(L);
    // With package and preload on the stack, the pushed opener sits above preload, hence the index
    // -2; the pop of two then removes both tables. require calls the opener once and caches its
    // result.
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
    // lua_close runs the finalizers of the objects that are left, so it comes before the removal
    // of files that a database left open by a chunk may still use.
    lua_close(L);
    std::filesystem::remove_all(dir_);
  }

  // Runs a chunk; returns "" on success or the error text. The stack must be balanced.
  std::string Run(const std::string& code) {
    int top = lua_gettop(L);
    std::string error;
    // The || keeps a chunk that did not compile from being called. Either failure leaves one error
    // value, while success with zero results leaves nothing, so only this branch pops.
    if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      // lua_tostring returns null for an error object such as a table, and a std::string must not
      // be assigned null. The fallback text also keeps such an error apart from success, which is
      // the empty string.
      error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error object";
      lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), top) << "unbalanced stack";
    return error;
  }

  lua_State* L = nullptr;
  std::filesystem::path dir_;
};

// The values are picked to show silent conversions. 9007199254740993 is 2^53 + 1 and would come
// back as 9007199254740992 if integers went through a double. The blob starts with a zero byte, so
// it would be cut to nothing if its length were lost. math.type tells 2.0 from 2, and true is
// stored as 1.
TEST_F(LsqliteTest, StoresBoundValuesVerbatimAndReadsThemWithEachIterator) {
  // Later checks depend on the row ids: three inserts give 1 to 3, so the ids add up to 6, and id
  // > 1 matches rows 2 and 3. Both loops over q see those rows because a reset in SQLite keeps the
  // bindings. A statement that has been stepped must be reset before it is bound again, or SQLite
  // answers MISUSE. Columns count from 0 in get_value and get_name, but the tables returned by
  // get_values and get_names start at 1.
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
  // Opened read-only, SQLite does not create the file, so the check fails if the chunk never wrote
  // one.
  ASSERT_EQ(sqlite3_open_v2((dir_ / "game.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM t WHERE id = 1", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The text belongs to the statement and is gone after finalize, so it is compared first. The
  // statement in turn is finalized before the close, which would otherwise report SQLITE_BUSY and
  // leave the connection open.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "Robert'); DROP TABLE t; --");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// The callback runs once per row across all statements of the string: two rows of t and one from
// SELECT 7 make three entries, so seen[3] proves that the second statement ran. The column count
// arrives separately as n, because a NULL leaves a hole in values and its length could not be
// relied on.
TEST_F(LsqliteTest, ExecRunsEveryStatementWithRowCallbacks) {
  // In the table, the last item of each row says whether the run goes on. If it does, both rows of
  // LIMIT 2 reach the callback and the INSERT runs; if not, the first row ends everything. 0.5
  // goes on because it is cut to the integer 0. The count is 2 after the aborted run, and the
  // three cases that go on ("zero", "half", "text zero") add one row each, giving 5.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open_memory()
    assert(db:exec([[
      CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT);
      INSERT INTO t (name) VALUES ('a');
      INSERT INTO t (name) VALUES ('b');  -- trailing comment
    ]]) == sqlite.OK)
    local seen = {}
    local rc = db:exec("SELECT id, name, NULL FROM t ORDER BY id; SELECT 7 AS seven", function(ud, n, values, names)
      seen[#seen + 1] = {ud = ud, n = n, first = values[1], name = names[1], second = values[2], third = values[3]}
      return 0
    end, "udata")
    assert(rc == sqlite.OK)
    assert(#seen == 3)
    -- values come as text, as SQLite's exec gives them; NULL is nil
    assert(seen[1].ud == "udata" and seen[1].n == 3 and seen[1].first == "1" and seen[1].name == "id" and seen[1].second == "a")
    assert(seen[1].third == nil)
    assert(seen[3].n == 1 and seen[3].first == "7" and seen[3].name == "seven")

    -- a non-zero return stops the run and skips later statements
    local calls = 0
    assert(db:exec("SELECT id FROM t; INSERT INTO t (name) VALUES ('skipped')", function() calls = calls + 1; return 1 end) == sqlite.ABORT)
    assert(calls == 1)
    local n
    for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 2)

    -- only a number that is 0 as an integer goes on; anything else, an error included, aborts
    for _, c in ipairs {
      { "nothing", function() end, false }, { "nil", function() return nil end, false },
      { "false", function() return false end, false }, { "text", function() return "go" end, false },
      { "error", function() error("callback failed") end, false },
      { "zero", function() return 0 end, true }, { "half", function() return 0.5 end, true },
      { "text zero", function() return "0" end, true },
    } do
      calls = 0
      local rc = db:exec("SELECT id FROM t LIMIT 2; INSERT INTO t (name) VALUES ('more')", function() calls = calls + 1 return c[2]() end)
      assert(rc == (c[3] and sqlite.OK or sqlite.ABORT), c[1] .. " gave " .. tostring(rc))
      assert(calls == (c[3] and 2 or 1), c[1])
    end
    for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 5, n)
    assert(db:exec("INSERT INTO t (name) VALUES ('c')") == sqlite.OK, "the database stays usable")
    assert(db:close() == sqlite.OK)
  )lua"),
            "");
}

// Separates two kinds of failure. What SQLite refuses comes back as a code, or from open and
// prepare as nil, code and message. Wrong arguments raise a Lua error, as with two values for one
// parameter or a table as a value, and so does db:nrows on SQL that does not prepare.
TEST_F(LsqliteTest, FailuresAreResultCodes) {
  // errcode and errmsg describe the latest call on the connection, so they are read straight after
  // the failed step. The reset has to come before the next binds, which would otherwise give
  // MISUSE where RANGE is expected. The statement has one unnamed parameter, so index 2 and the
  // name "nope" are both out of range. SQL made up only of a comment compiles to no statement at
  // all, and the module reports that as MISUSE.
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

// Scripts are downloaded data: they load native code into the process only where the build's
// settings allow it.
TEST_F(LsqliteTest, LoadingExtensionsIsOffUnlessASettingAllowsIt) {
  // Settings are not part of the fixture, so a value set by an earlier test could still be there.
  Settings::Clear();
  // The file does not exist, so the load would fail in either case. Only the name of the setting
  // in the message shows that the module refused before trying. SQL's own load_extension function
  // is a second way in and is checked separately.
  EXPECT_EQ(Run(R"lua(
    local db = require("sqlite").open_memory()
    local ok, err = db:load_extension("/no/such/extension.so")
    assert(ok == false and err:find("setting sqlite.load_extension", 1, true), err)
    -- nor can SQL load one
    assert(db:exec("SELECT load_extension('/no/such/extension.so')") ~= 0)
    db:close()
  )lua"),
            "");
  // The load still fails for want of a file; what changes is the message, which must no longer
  // speak of the setting.
  Settings::Set("sqlite.load_extension", "true");
  EXPECT_EQ(Run(R"lua(
    local db = require("sqlite").open_memory()
    local ok, err = db:load_extension("/no/such/extension.so")
    assert(ok == false and not err:find("setting", 1, true), err)
    db:close()
  )lua"),
            "");
  // Puts the defaults back for later tests. The checks above are EXPECT and not ASSERT, so this
  // line is reached even when one of them fails.
  Settings::Clear();
}

// Lets databases, statements and iterators end in different orders. Closing a database also ends
// its statements and iterators: using them afterwards raises an error, while a second close or
// finalize still returns OK, so cleanup code may run twice.
TEST_F(LsqliteTest, ClosingAndCollectingAreSafe) {
  // No collection is forced between the break and the insert through the second connection, so the
  // lock must go as the loop ends; with a timeout of 0 a lock still held would show as BUSY at
  // once. Variables marked <close> are closed in reverse order, so s goes before scoped. In the
  // last loop even rounds drop the database first and odd rounds the statement. The second
  // collectgarbage frees objects that the first one only finalized.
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

// The callback closes the database at the first of two rows and then returns 0, which would
// normally mean go on. exec must notice that its database is closed and report MISUSE.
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

// Outside BEGIN each statement commits by itself, so insert, update and delete make three commits.
// The vetoed insert is the fourth call of the commit hook and the first rollback, and SQLite
// reports it as CONSTRAINT. The value given when a hook is installed comes back as its first
// argument, so a log line starts with "u".
TEST_F(LsqliteTest, HooksSeeChangesCommitsAndRollbacks) {
  // The commit hook reads veto as an upvalue, so the chunk changes its answer without installing
  // it again. Row 9 is committed under the replacement hooks that only raise errors, and therefore
  // commits stays at 4. The explicit ROLLBACK comes after all three hooks are removed, so
  // rollbacks stays at 1. The error that is a table checks that a hook may fail with something
  // other than a string.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open_memory()
    assert(db:exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v)") == sqlite.OK)
    local log = {}
    assert(select("#", db:update_hook(function(ud, op, dbname, tname, rowid)
      log[#log + 1] = table.concat({ ud, op, dbname, tname, rowid }, " ")
    end, "u")) == 0, "installing a hook returns nothing")
    local commits, rollbacks, veto = 0, 0, false
    db:commit_hook(function(ud) commits = commits + 1 assert(ud == "c") return veto end, "c")
    db:rollback_hook(function(ud) rollbacks = rollbacks + 1 assert(ud == "r") end, "r")
    assert(db:exec("INSERT INTO t VALUES (7, 'a')") == sqlite.OK)
    assert(db:exec("UPDATE t SET v = 'b' WHERE id = 7") == sqlite.OK)
    assert(db:exec("DELETE FROM t WHERE id = 7") == sqlite.OK)
    assert(log[1] == "u " .. sqlite.INSERT .. " main t 7" and log[2] == "u " .. sqlite.UPDATE .. " main t 7"
           and log[3] == "u " .. sqlite.DELETE .. " main t 7", table.concat(log, "|"))
    assert(commits == 3 and rollbacks == 0)
    veto = 1  -- anything but false and nil turns the commit into a rollback
    assert(db:exec("INSERT INTO t VALUES (8, 'x')") == sqlite.CONSTRAINT)
    assert(commits == 4 and rollbacks == 1)
    local n for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 0, "the vetoed insert was rolled back")
    veto = false
    -- errors inside hooks are dropped: the change and the commit go through
    db:update_hook(function() error("update hook failed") end)
    db:commit_hook(function() error({ "not a string" }) end)
    assert(db:exec("INSERT INTO t VALUES (9, 'y')") == sqlite.OK)
    for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 1)
    -- nil removes a hook
    db:update_hook(nil) db:commit_hook(nil) db:rollback_hook(nil)
    assert(db:exec("BEGIN; INSERT INTO t VALUES (10, 'z'); ROLLBACK") == sqlite.OK)
    assert(rollbacks == 1 and commits == 4)

    local traced = {}
    db:trace(function(ud, sql) traced[#traced + 1] = ud .. ":" .. sql end, "tr")
    db:exec("SELECT 1")
    assert(traced[1] == "tr:SELECT 1", tostring(traced[1]))
    db:trace(nil)
    db:exec("SELECT 2")
    assert(#traced == 1)
    assert(db:close() == sqlite.OK)
  )lua"),
            "");
}

// echo is registered with -1 arguments, meaning any number, so one function serves calls with one
// and with two. Its first argument picks the setter, and typeof looks at the result from the SQL
// side: result_number(3) must be real, while result_int(7.9) gives 7. If no setter is called the
// result is NULL, as the "nothing" case shows.
TEST_F(LsqliteTest, FunctionsAggregatesAndCollations) {
  // In total the data is nil at a group's first step, so "or 0" starts the sum: 10 + 20 with NULL
  // as 0 over three steps gives "30/3/u". Grouped by a % 2, group 0 has only 2 and group 1 has 1 +
  // 3, giving "2/1/u" and "4/2/u". Without rows only the final runs, its data still nil. REV
  // returns 1 for x < y, which turns the order into 3, 2, 1. BAD fails and so counts as equal,
  // hence 'x' = 'y' holds for all three rows.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open_memory()
    assert(db:exec("CREATE TABLE n (a, b); INSERT INTO n VALUES (1, 10); INSERT INTO n VALUES (2, 20); INSERT INTO n VALUES (3, NULL)") == sqlite.OK)
    local function one(sql) for v in db:urows(sql) do return v end end

    -- a function gets its context and the SQL values; each result setter gives its type
    assert(db:create_function("echo", -1, function(ctx, how, v)
      if how == "result" then ctx:result(v)
      elseif how == "int" then ctx:result_int(v)
      elseif how == "number" then ctx:result_number(v)
      elseif how == "text" then ctx:result_text(v)
      elseif how == "blob" then ctx:result_blob(v)
      elseif how == "null" then ctx:result_null()
      elseif how == "error" then ctx:result_error("no good: " .. v)
      elseif how == "udata" then ctx:result(ctx:user_data().tag)
      elseif how == "type" then ctx:result(math.type(v) or type(v)) end
    end, { tag = "mine" }) == true)
    for _, c in ipairs {
      { "SELECT echo('result', 5)", 5 }, { "SELECT typeof(echo('result', 2.5))", "real" },
      { "SELECT echo('result', 'x')", "x" }, { "SELECT echo('result', NULL)", nil },
      { "SELECT echo('int', 7.9)", 7 }, { "SELECT typeof(echo('number', 3))", "real" },
      { "SELECT echo('text', 'ab')", "ab" }, { "SELECT typeof(echo('blob', 'b'))", "blob" },
      { "SELECT echo('null', 1)", nil }, { "SELECT echo('udata')", "mine" },
      { "SELECT echo('type', 3)", "integer" }, { "SELECT echo('type', 1.5)", "float" },
      { "SELECT echo('type', x'00ff')", "string" }, { "SELECT echo('type', NULL)", "nil" },
      { "SELECT echo('nothing')", nil },
    } do
      assert(one(c[1]) == c[2], c[1] .. " gave " .. tostring((one(c[1]))))
    end
    local st = db:prepare("SELECT echo('text', ?), echo('blob', ?)")
    st:bind_values("a\0b", "\0\1")
    assert(st:step() == sqlite.ROW and st:get_value(0) == "a\0b" and st:get_value(1) == "\0\1", "bytes pass whole")
    st:finalize()
    st = db:prepare("SELECT echo('error', 'x')")
    assert(st:step() == sqlite.ERROR and db:errmsg() == "no good: x", db:errmsg())
    st:finalize()
    -- an error raised inside a function fails the statement with its message
    db:create_function("boom", 0, function() error("inside the function", 0) end)
    assert(db:exec("SELECT boom()") == sqlite.ERROR and db:errmsg() == "inside the function", db:errmsg())
    db:create_function("boom", 0, function() error({}) end)
    assert(db:exec("SELECT boom()") == sqlite.ERROR)
    -- a context is good for its call only
    local kept
    db:create_function("keep", 0, function(ctx) kept = ctx end)
    one("SELECT keep()")
    assert(not pcall(kept.result, kept, 1))

    -- aggregates: a step per row, a final per group, data kept per group
    assert(db:create_aggregate("total", 1, function(ctx, v)
      ctx:set_aggregate_data((ctx:get_aggregate_data() or 0) + (v or 0))
    end, function(ctx)
      ctx:result(string.format("%s/%d/%s", ctx:get_aggregate_data(), ctx:aggregate_count(), ctx:user_data()))
    end, "u") == true)
    assert(one("SELECT total(b) FROM n") == "30/3/u", one("SELECT total(b) FROM n"))
    local groups = {}
    for g, t in db:urows("SELECT a % 2, total(a) FROM n GROUP BY a % 2 ORDER BY 1") do groups[#groups + 1] = g .. "=" .. t end
    assert(table.concat(groups, ",") == "0=2/1/u,1=4/2/u", table.concat(groups, ","))
    assert(one("SELECT total(a) FROM n WHERE a > 9") == "nil/0/u", "final runs without rows")
    db:create_aggregate("badstep", 1, function() error("step failed", 0) end, function(ctx) ctx:result(1) end)
    assert(db:exec("SELECT badstep(a) FROM n") == sqlite.ERROR and db:errmsg() == "step failed")
    db:create_aggregate("badfinal", 1, function() end, function() error("final failed", 0) end)
    assert(db:exec("SELECT badfinal(a) FROM n") == sqlite.ERROR and db:errmsg() == "final failed")
    -- a query stopped half way releases the aggregate's data
    local q = db:prepare("SELECT a, (SELECT total(b) FROM n) FROM n")
    assert(q:step() == sqlite.ROW) q:finalize()

    -- collations order by the Lua comparison; an error compares equal
    assert(select("#", db:create_collation("REV", function(x, y) return x < y and 1 or x > y and -1 or 0 end)) == 0)
    local order = {}
    for v in db:urows("SELECT a FROM n ORDER BY CAST(a AS TEXT) COLLATE REV") do order[#order + 1] = v end
    assert(table.concat(order) == "321", table.concat(order))
    db:create_collation("BAD", function() error("collation failed") end)
    for v in db:urows("SELECT count(*) FROM n WHERE 'x' = 'y' COLLATE BAD") do assert(v == 3) end
    assert(db:close() == sqlite.OK)
  )lua"),
            "");
}

// The two handlers read their answer in opposite ways. From a progress handler, true stops the
// query with INTERRUPT, while 0, false, nil or an error lets it go on. From a busy handler, true
// means try again, while 0, false or an error gives up with BUSY.
TEST_F(LsqliteTest, ProgressAndBusyHandlers) {
  // The long query makes 100000 rows at one or more instructions each, so a handler called every
  // 1000 instructions runs well over the 10 times asked for. The locking part needs a database
  // file, because a second connection could not see an in-memory one. Busy calls count from 0: n <
  // 3 allows tries 0, 1 and 2 and refuses at 3, so the log reads "0,1,2,3". In the last case the
  // handler itself commits the other connection at n == 2, and the next try gets the lock.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = assert(sqlite.open(DB_PATH))
    local long = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT count(*) FROM c"
    local calls = 0
    db:progress_handler(100, function(ud) calls = calls + 1 assert(ud == "p") return calls >= 5 end, "p")
    assert(db:exec(long) == sqlite.INTERRUPT and calls == 5)
    for _, result in ipairs { 0, false, nil } do
      calls = 0
      db:progress_handler(1000, function() calls = calls + 1 return result end)
      assert(db:exec(long) == sqlite.OK and calls > 10, tostring(result))
    end
    db:progress_handler(1000, function() error("progress failed") end)
    assert(db:exec(long) == sqlite.OK, "an error is no answer: the query goes on")
    db:progress_handler(0, nil)

    -- a second connection holds a write lock: the busy handler decides whether to wait
    assert(db:exec("CREATE TABLE t (v)") == sqlite.OK)
    local other = assert(sqlite.open(DB_PATH))
    assert(other:exec("BEGIN EXCLUSIVE") == sqlite.OK)
    local tries = {}
    db:busy_handler(function(ud, n) tries[#tries + 1] = n assert(ud == "b") return n < 3 end, "b")
    assert(db:exec("INSERT INTO t VALUES (1)") == sqlite.BUSY)
    assert(table.concat(tries, ",") == "0,1,2,3", table.concat(tries, ","))
    for _, result in ipairs { 0, false } do
      tries = {}
      db:busy_handler(function(_, n) tries[#tries + 1] = n return result end)
      assert(db:exec("INSERT INTO t VALUES (1)") == sqlite.BUSY and #tries == 1)
    end
    db:busy_handler(function() error("busy failed") end)
    assert(db:exec("INSERT INTO t VALUES (1)") == sqlite.BUSY, "an error gives up")
    db:busy_handler(function(_, n) if n == 2 then other:exec("COMMIT") end return true end)
    assert(db:exec("INSERT INTO t VALUES (1)") == sqlite.OK, "waiting until the lock goes")
    db:busy_handler()
    assert(other:close() == sqlite.OK and db:close() == sqlite.OK)
  )lua"),
            "");
}

// A callback may close its own database (or finalize its own statement): SQLite has the
// connection in use, so the close is done when SQLite returns. The sanitizer build runs
// this under AddressSanitizer.
TEST_F(LsqliteTest, CallbacksCloseTheirOwnDatabase) {
  // Each case installs a callback that closes db and then runs its SQL through exec, a prepared
  // step and a rows loop. SQL with a semicolon, here the rollback case, goes only through exec, as
  // a statement object holds one statement. The rows loop may end with or without an error; what
  // counts is that db is closed afterwards and refuses use. fresh rebuilds t because the cases
  // share one file, with disk syncs off to keep the many rebuilds quick. st is declared before
  // "fin" is created so that the function can see it.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local function fresh()
      local db = assert(sqlite.open(DB_PATH))
      assert(db:exec("PRAGMA synchronous = OFF; DROP TABLE IF EXISTS t; CREATE TABLE t (v); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)") == sqlite.OK)
      return db
    end
    local long = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) SELECT count(*) FROM c"
    local cases = {
      { "update hook", function(db) db:update_hook(function() db:close() collectgarbage() end) end, "INSERT INTO t VALUES (3)" },
      { "commit hook", function(db) db:commit_hook(function() db:close() end) end, "INSERT INTO t VALUES (3)" },
      { "rollback hook", function(db) db:rollback_hook(function() db:close() end) end, "BEGIN; INSERT INTO t VALUES (3); ROLLBACK" },
      { "progress", function(db) db:progress_handler(10, function() db:close() end) end, long },
      { "trace", function(db) db:trace(function() db:close() end) end, "SELECT 1" },
      { "function", function(db) db:create_function("f", 0, function(ctx) db:close() ctx:result(1) end) end, "SELECT f() FROM t" },
      { "aggregate step", function(db) db:create_aggregate("g", 1, function() db:close() end, function() end) end, "SELECT g(v) FROM t" },
      { "aggregate final", function(db) db:create_aggregate("g", 1, function() end, function() db:close() end) end, "SELECT g(v) FROM t" },
      { "collation", function(db) db:create_collation("C", function() db:close() return 0 end) end,
        "SELECT v FROM t ORDER BY CAST(v AS TEXT) COLLATE C" },
    }
    for _, c in ipairs(cases) do
      for _, how in ipairs { "exec", "step", "rows" } do
        local db = fresh()
        c[2](db)
        local sql = c[3]
        if how ~= "exec" and sql:find(";") then
          db:close()  -- one statement at a time: the exec run covers this case
        elseif how == "exec" then
          db:exec(sql)
        else
          if how == "step" then
            local st = db:prepare(sql)
            local rc = st:step()
            assert(rc ~= sqlite.ROW or not st:isopen(), c[1])
            assert(not st:isopen() and not pcall(st.step, st), c[1] .. ": the statement went with its database")
            assert(st:finalize() == sqlite.OK)
          else
            local ok = pcall(function() for r in db:rows(sql) do end end)
          end
        end
        assert(not db:isopen(), c[1] .. " " .. how)
        assert(db:close() == sqlite.OK)
        assert(not pcall(db.exec, db, "SELECT 1"), c[1])
        collectgarbage()
      end
    end

    -- a busy handler closing its database
    local db = fresh()
    local other = assert(sqlite.open(DB_PATH))
    assert(other:exec("BEGIN EXCLUSIVE") == sqlite.OK)
    db:busy_handler(function() db:close() return true end)
    db:exec("INSERT INTO t VALUES (3)")
    assert(not db:isopen())
    assert(other:close() == sqlite.OK)

    -- a function finalizing the statement that runs it
    db = fresh()
    local st
    db:create_function("fin", 0, function(ctx) st:finalize() ctx:result(5) end)
    st = db:prepare("SELECT fin()")
    assert(st:step() == sqlite.ROW and not st:isopen())
    assert(st:finalize() == sqlite.OK and db:close() == sqlite.OK)
  )lua"),
            "");
}

// SQLite forbids a hook or handler to use the connection that called it: such calls are
// refused with an error inside the callback, and the outer statement is unharmed.
TEST_F(LsqliteTest, HooksCannotUseTheirConnection) {
  // try records the outcome of each attempt in errors, because an error that left the hook would
  // be dropped and the test would not see it. side is prepared before the hook is installed, so
  // that the step itself is what gets refused. db:changes only reads a counter and may run. The
  // final count of 1 means that the outer insert went through and the one inside the hook did not.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    local db = sqlite.open_memory()
    assert(db:exec("CREATE TABLE t (v)") == sqlite.OK)
    local errors = {}
    local function try(what, f) local ok, err = pcall(f) errors[what] = not ok and tostring(err) or "ran" end
    local side = db:prepare("SELECT 1")
    db:update_hook(function()
      try("exec", function() db:exec("INSERT INTO t VALUES (9)") end)
      try("prepare", function() db:prepare("SELECT 1") end)
      try("step", function() side:step() end)
      try("rows", function() for _ in db:rows("SELECT 1") do end end)
      try("changes", function() return db:changes() end)
    end)
    assert(db:exec("INSERT INTO t VALUES (1)") == sqlite.OK)
    for _, what in ipairs { "exec", "prepare", "step", "rows" } do
      assert(errors[what] and errors[what]:find("from inside its own hook"), what .. ": " .. tostring(errors[what]))
    end
    assert(errors.changes == "ran")
    local n for c in db:urows("SELECT count(*) FROM t") do n = c end
    assert(n == 1)
    -- functions may run other statements of their connection
    db:create_function("count_t", 0, function(ctx) for c in db:urows("SELECT count(*) FROM t") do ctx:result(c) end end)
    for c in db:urows("SELECT count_t()") do assert(c == 1) end
    side:finalize()
    assert(db:close() == sqlite.OK)
  )lua"),
            "");
}

// get_type returns the type declared in the table, so the column n, declared without one, gives
// nil whatever it holds. total_changes belongs to a connection and is 1 again after the database
// is reopened. SQLite keeps the temp directory for the whole process, so the chunk sets it back to
// nil before TearDown deletes DIR.
TEST_F(LsqliteTest, SharedConnectionsBackupsAndTheRest) {
  // A real address that is no connection, for the check that open_ptr refuses unknown pointers. It
  // has to stay alive until Run returns.
  int bogus = 0;
  lua_pushlightuserdata(L, &bogus);
  lua_setglobal(L, "BOGUS");
  // twin and db are two objects on one connection: each sees the other's rows, a function goes
  // with the object that registered it, and the pointer is refused once both are closed. The
  // backup must hold on to its databases, as src and dst are set to nil and collected before the
  // first step. step(1) copies a single page, and the source has at least two, one for the schema
  // and one for table s, so some remain; step(-1) copies the rest.
  EXPECT_EQ(Run(R"lua(
    local sqlite = require("sqlite")
    assert(sqlite.lversion() == "0.9.6")
    local db = assert(sqlite.open(DB_PATH))
    assert(db:db_filename("main"):find("game.db", 1, true) and db:db_filename("nope") == nil)
    assert(sqlite.open_memory():db_filename("main") == "")
    assert(db:exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, n)") == sqlite.OK)

    -- open_ptr: a second object on the same connection; the connection lives until both close
    local ptr = db:get_ptr()
    assert(type(ptr) == "userdata")
    local twin = assert(sqlite.open_ptr(ptr))
    twin:create_function("twin", 0, function(ctx) ctx:result("t") end)
    assert(twin:exec("INSERT INTO t (name) VALUES ('from twin')") == sqlite.OK)
    for v in db:urows("SELECT name FROM t") do assert(v == "from twin") end
    for v in twin:urows("SELECT twin()") do assert(v == "t") end
    assert(twin:close() == sqlite.OK)
    assert(db:exec("SELECT twin()") == sqlite.ERROR, "the twin's function went with it")
    assert(db:exec("INSERT INTO t (name) VALUES ('still open')") == sqlite.OK)
    -- only connections this module opened are taken, and only while open
    local ok, err = pcall(sqlite.open_ptr, BOGUS)
    assert(not ok and err:find("not a valid SQLite3 pointer"), err)
    db:close()
    ok, err = pcall(sqlite.open_ptr, ptr)
    assert(not ok and err:find("not a valid SQLite3 pointer"), err)

    -- backups copy, keep their databases alive, and cannot start on one database
    local src = sqlite.open_memory()
    assert(src:exec("CREATE TABLE s (v); INSERT INTO s VALUES ('x'); INSERT INTO s VALUES ('y')") == sqlite.OK)
    local dst = sqlite.open_memory()
    local bu = assert(sqlite.backup_init(dst, "main", src, "main"))
    src, dst = nil, nil
    collectgarbage()
    assert(bu:step(1) == sqlite.OK and bu:pagecount() >= 2 and bu:remaining() >= 1)
    assert(bu:step(-1) == sqlite.DONE and bu:remaining() == 0)
    assert(bu:finish() == sqlite.OK)
    assert(not pcall(bu.step, bu, 1))
    local one = sqlite.open_memory()
    assert(sqlite.backup_init(one, "main", one, "main") == nil)

    -- statement types, short names and the rest
    db = assert(sqlite.open(DB_PATH))
    local st = db:prepare("SELECT id, name, n, 1 + 1 AS two FROM t ORDER BY id")
    assert(st:get_type(0) == "INTEGER" and st:get_type(1) == "TEXT" and st:get_type(2) == nil)
    local a, b = st:get_utypes()
    assert(a == "INTEGER" and b == "TEXT")
    assert(st:get_named_types().name == "TEXT" and st:type().id == "INTEGER")
    assert(st:step() == sqlite.ROW)
    assert(st:idata()[2] == "from twin" and st:data().two == 2 and st:inames()[4] == "two" and st:itypes()[1] == "INTEGER")
    st:finalize()
    local ins = db:prepare("INSERT INTO t (name) VALUES (?)")
    ins:bind_values("z") ins:step()
    assert(ins:last_insert_rowid() == db:last_insert_rowid() and db:changes() == 1 and db:total_changes() == 1)
    local temp = db:rows("SELECT 1")
    db:close_vm(true)
    assert(not pcall(temp), "close_vm(true) finalizes the iterators' statements")
    assert(ins:isopen(), "and keeps the prepared ones")
    db:close_vm()
    assert(not ins:isopen())
    db:interrupt()
    local okx, msg = db:load_extension(DIR .. "/no-such-extension")
    assert(okx == false and type(msg) == "string")
    assert(db:load_extension() == true)
    local before = sqlite.temp_directory()
    assert(sqlite.temp_directory(DIR) == before and sqlite.temp_directory() == DIR)
    sqlite.temp_directory(nil)
    assert(sqlite.temp_directory() == nil)
    assert(db:close() == sqlite.OK)
    assert(require("sqlite") == sqlite)
  )lua"),
            "");
}

}  // namespace
}  // namespace shell
