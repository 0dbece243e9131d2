// Receive path from a loopback game server to a Lua "OnSocket": decode, inflate, pool,
// queue and per-frame dispatch. Reports messages per second and, in a paced run where the
// pool never runs dry, heap allocations per received server frame (all threads).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "net/FrameCodec.h"
#include "net/NetworkManager.h"
#include "platform/base/EngineLog.h"
#include "platform/lua/Lua.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"

// Counting replacement of the global allocator (malloc/free underneath).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, std::align_val_t a) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::aligned_alloc(static_cast<size_t>(a), (n + static_cast<size_t>(a) - 1) / static_cast<size_t>(a) * static_cast<size_t>(a))) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

namespace shell {
namespace {

constexpr int kMessagesPerFrame = 4;

// Writes the same burst of frames each time it is asked to.
class BurstServer {
 public:
  explicit BurstServer(ByteArray burst) : burst_(std::move(burst)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      client_ = ::accept(listen_, nullptr, nullptr);
      const int one = 1;
      ::setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      while (!stop_.load()) {
        if (requested_.load() == sent_) {
          std::this_thread::yield();
          continue;
        }
        for (size_t at = 0; at < burst_.size();) {
          const ssize_t n = ::send(client_, burst_.data() + at, burst_.size() - at, MSG_NOSIGNAL);
          if (n <= 0) return;
          at += static_cast<size_t>(n);
        }
        ++sent_;
      }
    });
  }
  ~BurstServer() {
    stop_.store(true);
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
    if (client_ >= 0) ::close(client_);
  }
  int port() const { return port_; }
  void Request() { requested_.fetch_add(1); }

 private:
  ByteArray burst_;
  int listen_ = -1, client_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requested_{0};
  int sent_ = 0;
  std::thread thread_;
};

// An engine with a NetworkManager whose Lua module counts messages and body bytes.
struct Client {
  explicit Client(int port) {
    EngineConfig config;
    config.targetFrameRate = 0;
    engine = std::make_unique<Engine>(config);
    SceneObject::Create("Network")->AddComponent<NetworkManager>();
    env = std::make_unique<lua::LuaEnv>();
    env->DoString(R"(
      n, bytes = 0, 0
      package.preload['Net/Network'] = function()
        return { OnSocket = function(self, packetId, name, reqId, address, length) n = n + 1 bytes = bytes + length end }
      end)");
    env->DoString("NetworkManager.Instance:ConnectServer('127.0.0.1', " + std::to_string(port) + ")");
    while (!NetworkManager::Instance()->IsConnected()) engine->Step();
  }
  ~Client() {
    NetworkManager::DisposeLuaTable();
    engine.reset();
    env.reset();
  }
  int64_t Received() {
    lua_State* L = env->State();
    lua_getglobal(L, "n");
    const int64_t v = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return v;
  }
  void StepUntil(int64_t messages) {
    while (Received() < messages) engine->Step();
  }
  std::unique_ptr<Engine> engine;
  std::unique_ptr<lua::LuaEnv> env;
};

ByteArray Burst(int frames, size_t bodySize, bool gzip) {
  ByteArray body(bodySize);
  for (size_t i = 0; i < bodySize; ++i) body[i] = static_cast<uint8_t>(i * 31 + i / 97);
  std::vector<ServerMessage> messages;
  for (int m = 0; m < kMessagesPerFrame; ++m) messages.push_back({m, "Msg.Response", body});
  ByteArray out;
  for (int f = 0; f < frames; ++f) EncodeServerFrame(out, f, messages, gzip);
  return out;
}

// Throughput: bursts of 64 frames (256 messages) drained frame by frame.
void BM_Receive(benchmark::State& state) {
  EngineLog::SetConsoleEnabled(false);
  const size_t bodySize = static_cast<size_t>(state.range(0));
  const bool gzip = state.range(1) != 0;
  constexpr int kFrames = 64;
  BurstServer server(Burst(kFrames, bodySize, gzip));
  Client client(server.port());
  int64_t expected = 0;
  for (int warm = 0; warm < 4; ++warm) {
    server.Request();
    client.StepUntil(expected += kFrames * kMessagesPerFrame);
  }
  const uint64_t allocBefore = g_allocations.load();
  int64_t bursts = 0;
  for (auto _ : state) {
    server.Request();
    client.StepUntil(expected += kFrames * kMessagesPerFrame);
    ++bursts;
  }
  const double frames = static_cast<double>(bursts * kFrames);
  state.SetItemsProcessed(bursts * kFrames * kMessagesPerFrame);
  state.SetBytesProcessed(bursts * kFrames * kMessagesPerFrame * static_cast<int64_t>(bodySize));
  state.counters["allocs/frame"] = static_cast<double>(g_allocations.load() - allocBefore) / frames;
}
BENCHMARK(BM_Receive)->ArgNames({"body", "gzip"})->Args({100, 0})->Args({4096, 0})->Args({100, 1})->Args({4096, 1})->UseRealTime();

// Steady state: one server frame at a time, each dispatched before the next leaves, so the
// pool always has idle messages. Counts every heap allocation of every thread.
void BM_ReceiveSteadyAllocations(benchmark::State& state) {
  EngineLog::SetConsoleEnabled(false);
  const size_t bodySize = static_cast<size_t>(state.range(0));
  const bool gzip = state.range(1) != 0;
  BurstServer server(Burst(1, bodySize, gzip));
  Client client(server.port());
  int64_t expected = 0;
  for (int warm = 0; warm < 200; ++warm) {
    server.Request();
    client.StepUntil(expected += kMessagesPerFrame);
  }
  const uint64_t allocBefore = g_allocations.load();
  int64_t frames = 0;
  for (auto _ : state) {
    server.Request();
    client.StepUntil(expected += kMessagesPerFrame);
    ++frames;
  }
  state.SetItemsProcessed(frames * kMessagesPerFrame);
  state.counters["allocs/frame"] = static_cast<double>(g_allocations.load() - allocBefore) / static_cast<double>(frames);
}
BENCHMARK(BM_ReceiveSteadyAllocations)->ArgNames({"body", "gzip"})->Args({100, 0})->Args({4096, 0})->Args({100, 1})->Args({4096, 1})->UseRealTime();

}  // namespace
}  // namespace shell

BENCHMARK_MAIN();
