// Cost of diagnostics and storage on the main thread: formatting, a filtered and a written
// log line, a preferences change flushed to disk, and a prepared SQLite insert from Lua.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include <unistd.h>

#include <filesystem>

#include "engine/Log.h"
#include "lualib/sqlite/SqliteModule.h"
#include "platform/storage/Preferences.h"

namespace shell {
namespace {

void BM_FormatMixed(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatText("player {0} at ({1:F2}, {2:F2}) gold {3:N0} id {4:X8}", "alice", 12.345, -7.5, 1234567, 48879));
  }
}
BENCHMARK(BM_FormatMixed);

void BM_FormatShortestDouble(benchmark::State& state) {
  double v = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatText("{0}", v));
    v += 0.37;
  }
}
BENCHMARK(BM_FormatShortestDouble);

// A line below the level filter: what a disabled Debug costs.
void BM_LogFilteredOut(benchmark::State& state) {
  Log::SetLogLevel(LogLevel::Info);
  for (auto _ : state) Log::Debug("value {0}", 42);
}
BENCHMARK(BM_LogFilteredOut);

// A written Info line with one subscriber (console mirror off).
void BM_LogInfoToHook(benchmark::State& state) {
  EngineLog::SetConsoleEnabled(false);
  Log::SetLogLevel(LogLevel::Info);
  int64_t bytes = 0;
  int id = EngineLog::AddHook([&](const std::string& c, const std::string&, LogType) { bytes += static_cast<int64_t>(c.size()); });
  for (auto _ : state) Log::Info("value {0} of {1}", 42, "items");
  EngineLog::RemoveHook(id);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_LogInfoToHook);

std::filesystem::path TempFile(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / ("lumora_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir / name;
}

// One changed value written in its own transaction (what a Tick flush costs).
void BM_PreferencesSetAndSave(benchmark::State& state) {
  auto file = TempFile("prefs.db");
  Preferences::Open(file);
  int i = 0;
  for (auto _ : state) {
    Preferences::SetInt("counter", ++i);
    Preferences::Save();
  }
  Preferences::Close();
  std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(BM_PreferencesSetAndSave)->Unit(benchmark::kMicrosecond);

void BM_PreferencesGet(benchmark::State& state) {
  Preferences::SetString("SDK_LANGUAGE", "en");
  for (auto _ : state) benchmark::DoNotOptimize(Preferences::GetString("SDK_LANGUAGE"));
}
BENCHMARK(BM_PreferencesGet);

// Script-side insert through a reused prepared statement, inside one transaction.
void BM_LuaSqliteInsert(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_requiref(L, "sqlite", luaopen_lsqlite3, 1);
  lua_pop(L, 1);
  luaL_dostring(L,
                "db = sqlite.open_memory() db:exec('CREATE TABLE t (k INTEGER, v TEXT); BEGIN') "
                "ins = db:prepare('INSERT INTO t VALUES (?, ?)') "
                "function insert(i) ins:bind_values(i, 'value') ins:step() ins:reset() end");
  lua_Integer i = 0;
  for (auto _ : state) {
    lua_getglobal(L, "insert");
    lua_pushinteger(L, ++i);
    lua_call(L, 1, 0);
  }
  lua_close(L);
}
BENCHMARK(BM_LuaSqliteInsert);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
