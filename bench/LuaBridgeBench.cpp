// Cost of crossing the Lua bridge, against hand-written raw Lua C API functions:
//   Lua -> bound static function with two numbers
//   Lua -> bound instance method with a string (on a class with and without properties)
//   native -> cached Lua function handle with two arguments
// Each Lua-side iteration runs a loop of kCalls calls inside Lua. After the benchmarks,
// the ratios to the raw functions are measured in alternated pairs (bound, raw, raw,
// bound, ...), so that a machine busy with other work slows both sides of a pair alike;
// the median of the pairs is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/lua/Lua.h"

namespace {

using namespace shell;

constexpr int kCalls = 1000;

struct BenchCounter {
  int base = 1;
  int Len(std::string_view s) const { return base + static_cast<int>(s.size()); }
  int GetBase() const { return base; }
};

struct BenchRecord : BenchCounter {};

struct BenchStatics {
  static double Add(double a, double b) { return a + b; }
};

LUMORA_LUA_BINDING(BenchBinding) {
  lua::Class<BenchCounter>("BenchCounter").Constructor<>().Method("Len", &BenchCounter::Len);
  // The same class with a property: member lookup goes through a native __index.
  lua::Class<BenchRecord>("BenchRecord")
      .Constructor<>()
      .Method("Len", &BenchRecord::Len)
      .Property("base", &BenchRecord::GetBase);
  lua::Class<BenchStatics>("BenchStatics").Static("Add", &BenchStatics::Add);
}

// ---- hand-written raw equivalents ----

int RawAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

int RawLen(lua_State* L) {
  auto* c = static_cast<BenchCounter*>(luaL_checkudata(L, 1, "RawCounter"));
  size_t n = 0;
  luaL_checklstring(L, 2, &n);
  lua_pushinteger(L, c->base + static_cast<lua_Integer>(n));
  return 1;
}

int RawNew(lua_State* L) {
  new (lua_newuserdatauv(L, sizeof(BenchCounter), 0)) BenchCounter();
  luaL_setmetatable(L, "RawCounter");
  return 1;
}

void InstallRaw(lua_State* L) {
  lua_newtable(L);
  lua_pushcfunction(L, &RawAdd);
  lua_setfield(L, -2, "Add");
  lua_pushcfunction(L, &RawNew);
  lua_setfield(L, -2, "New");
  lua_setglobal(L, "Raw");
  luaL_newmetatable(L, "RawCounter");
  lua_newtable(L);
  lua_pushcfunction(L, &RawLen);
  lua_setfield(L, -2, "Len");
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

struct Fixture {
  lua::LuaEnv env;
  Fixture() { InstallRaw(env.State()); }
  lua::LuaFunction Loop(const char* body) {
    std::string code = std::string("return function(n) ") + body + " end";
    return env.DoString(code).at(0).As<lua::LuaFunction>();
  }
};

void RunLoop(benchmark::State& state, const char* body) {
  Fixture f;
  lua::LuaFunction loop = f.Loop(body);
  for (auto _ : state) loop.Call(kCalls);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_LuaToStatic_Raw(benchmark::State& state) {
  RunLoop(state, "local s = 0; for i = 1, n do s = Raw.Add(i, 2) end; return s");
}
void BM_LuaToStatic_Bound(benchmark::State& state) {
  RunLoop(state, "local s = 0; for i = 1, n do s = BenchStatics.Add(i, 2) end; return s");
}
void BM_LuaToMethod_Raw(benchmark::State& state) {
  RunLoop(state, "local o = Raw.New(); local s = 0; for i = 1, n do s = o:Len('hello') end; return s");
}
void BM_LuaToMethod_Bound(benchmark::State& state) {
  RunLoop(state, "local o = BenchCounter(); local s = 0; for i = 1, n do s = o:Len('hello') end; return s");
}

void BM_LuaToMethod_BoundWithProperties(benchmark::State& state) {
  RunLoop(state, "local o = BenchRecord(); local s = 0; for i = 1, n do s = o:Len('hello') end; return s");
}

void BM_NativeToLua_Raw(benchmark::State& state) {
  Fixture f;
  lua_State* L = f.env.State();
  f.env.DoString("function add(a, b) return a + b end");
  lua_getglobal(L, "add");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1.5);
    lua_pushnumber(L, 2.5);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

void BM_NativeToLua_Handle(benchmark::State& state) {
  Fixture f;
  f.env.DoString("function add(a, b) return a + b end");
  lua::LuaFunction add = f.env.Global().Get<lua::LuaFunction>("add");
  for (auto _ : state) benchmark::DoNotOptimize(add.Call<double>(1.5, 2.5));
}

void BM_NativeToLua_HandleNoResult(benchmark::State& state) {
  Fixture f;
  f.env.DoString("function add(a, b) local c = a + b end");
  lua::LuaFunction add = f.env.Global().Get<lua::LuaFunction>("add");
  for (auto _ : state) add.Call(1.5, 2.5);
}

BENCHMARK(BM_LuaToStatic_Raw);
BENCHMARK(BM_LuaToStatic_Bound);
BENCHMARK(BM_LuaToMethod_Raw);
BENCHMARK(BM_LuaToMethod_Bound);
BENCHMARK(BM_LuaToMethod_BoundWithProperties);
BENCHMARK(BM_NativeToLua_Raw);
BENCHMARK(BM_NativeToLua_Handle);
BENCHMARK(BM_NativeToLua_HandleNoResult);

// Median over alternated pairs of the time of `bound` over the time of `raw`, each run `n` times.
template <class Raw, class Bound>
double PairedRatio(Raw&& raw, Bound&& bound, int n) {
  using Clock = std::chrono::steady_clock;
  auto time = [n](auto& f) {
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  time(raw);
  time(bound);
  std::vector<double> ratios;
  for (int pair = 0; pair < 41; ++pair) {
    double r, b;
    if (pair % 2) {
      r = time(raw);
      b = time(bound);
    } else {
      b = time(bound);
      r = time(raw);
    }
    ratios.push_back(b / r);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

void PrintRatios() {
  Fixture f;
  lua::LuaFunction raw = f.Loop("local o = Raw.New(); local s = 0; for i = 1, n do s = o:Len('hello') end; return s");
  lua::LuaFunction plain =
      f.Loop("local o = BenchCounter(); local s = 0; for i = 1, n do s = o:Len('hello') end; return s");
  lua::LuaFunction props =
      f.Loop("local o = BenchRecord(); local s = 0; for i = 1, n do s = o:Len('hello') end; return s");
  auto loop = [](lua::LuaFunction& fn) { return [&fn] { fn.Call(kCalls); }; };
  auto rawLoop = loop(raw), plainLoop = loop(plain), propsLoop = loop(props);
  std::printf("bridge / raw C API, medians of 41 alternated pairs:\n");
  std::printf("  Lua -> method                      %.2fx\n", PairedRatio(rawLoop, plainLoop, 200));
  std::printf("  Lua -> method, class with property %.2fx\n", PairedRatio(rawLoop, propsLoop, 200));

  lua_State* L = f.env.State();
  f.env.DoString("function add(a, b) return a + b end");
  lua_getglobal(L, "add");
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua::LuaFunction add = f.env.Global().Get<lua::LuaFunction>("add");
  double sink = 0;
  auto rawCall = [&] {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 1.5);
    lua_pushnumber(L, 2.5);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) std::abort();
    sink += lua_tonumber(L, -1);
    lua_pop(L, 1);
  };
  auto handleCall = [&] { sink += add.Call<double>(1.5, 2.5); };
  std::printf("  native -> Lua handle               %.2fx\n", PairedRatio(rawCall, handleCall, 200000));
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
  if (sink == 0) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
