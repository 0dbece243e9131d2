// Receive path from a loopback game server to a Lua "OnSocket": decode, inflate, pool,
// queue and per-frame dispatch. Reports the capacity (messages per second with the main
// thread kept busy) and, in a lock-step run where the pool never runs dry, heap allocations
// per received server frame (all threads).
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Writes the same burst of frames each time it is asked to (the allocation measure below).
class BurstServer {
 public:
  explicit BurstServer(ByteArray burst) : burst_(std::move(burst)) {
    listen_ = Listen(port_);
    thread_ = std::thread([this] {
      client_ = Accept(listen_);
      while (!stop_.load()) {
        if (requested_.load() == sent_) {
          std::this_thread::yield();
          continue;
        }
        if (!SendAll(client_, burst_)) return;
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

  static int Listen(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, 1);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
  }
  static int Accept(int listenFd) {
    const int fd = ::accept(listenFd, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
  }
  static bool SendAll(int fd, const ByteArray& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  ByteArray burst_;
  int listen_ = -1, client_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requested_{0};
  int sent_ = 0;
  std::thread thread_;
};

// Streams bursts back to back, as fast as the socket takes them, while fewer than `window`
// messages are on their way (sent, not yet handed to the scripts): the client never waits
// for the server, and what is queued stays bounded.
class StreamServer {
 public:
  StreamServer(ByteArray burst, int64_t messagesPerBurst, int64_t window, const std::atomic<int64_t>& dispatched)
      : burst_(std::move(burst)) {
    listen_ = BurstServer::Listen(port_);
    thread_ = std::thread([this, messagesPerBurst, window, &dispatched] {
      client_ = BurstServer::Accept(listen_);
      int64_t sent = 0;
      while (!stop_.load()) {
        if (sent + messagesPerBurst - dispatched.load(std::memory_order_relaxed) > window) {
          std::this_thread::yield();
          continue;
        }
        if (!BurstServer::SendAll(client_, burst_)) return;
        sent += messagesPerBurst;
      }
    });
  }
  ~StreamServer() {
    stop_.store(true);
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    thread_.join();
    if (client_ >= 0) ::close(client_);
  }
  int port() const { return port_; }

 private:
  ByteArray burst_;
  int listen_ = -1, client_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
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

// Capacity: the server keeps up to 8192 messages on their way, so every frame of the main
// thread finds work; each iteration hands 16384 messages to the Lua "OnSocket". The rate is
// what decode, pool, queue and dispatch sustain together. "idle frames" counts main-thread
// frames that found nothing to dispatch: near 0 means the main thread is the bottleneck;
// "main msg/s" is the rate the main thread alone would sustain (messages over the time of
// the frames that dispatched them).
void BM_ReceiveCapacity(benchmark::State& state) {
  EngineLog::SetConsoleEnabled(false);
  const size_t bodySize = static_cast<size_t>(state.range(0));
  const bool gzip = state.range(1) != 0;
  constexpr int kFrames = 128;  // 512 messages per write
  constexpr int64_t kWindow = 8192, kBatch = 16384;
  std::atomic<int64_t> dispatched{0};
  StreamServer server(Burst(kFrames, bodySize, gzip), kFrames * kMessagesPerFrame, kWindow, dispatched);
  Client client(server.port());
  // Main-thread time of the frames that dispatched something: its own capacity.
  double busySeconds = 0;
  auto stepUntil = [&](int64_t target, int64_t& frames, int64_t& idle) {
    for (int64_t got = client.Received(); got < target;) {
      const auto start = std::chrono::steady_clock::now();
      client.engine->Step();
      const int64_t now = client.Received();
      if (now == got) {
        ++idle;
      } else {
        busySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      ++frames;
      got = now;
      dispatched.store(now, std::memory_order_relaxed);
    }
  };
  int64_t frames = 0, idle = 0;
  stepUntil(kBatch, frames, idle);  // warm-up: connection, pool, queue storage
  frames = idle = 0;
  busySeconds = 0;
  int64_t target = client.Received();
  for (auto _ : state) stepUntil(target += kBatch, frames, idle);
  const int64_t messages = static_cast<int64_t>(state.iterations()) * kBatch;
  state.SetItemsProcessed(messages);
  state.SetBytesProcessed(messages * static_cast<int64_t>(bodySize));
  state.counters["msg/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  state.counters["msg/frame"] = static_cast<double>(messages) / static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["idle frames %"] = 100.0 * static_cast<double>(idle) / static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["main msg/s"] = static_cast<double>(messages) / std::max(busySeconds, 1e-9);
}
BENCHMARK(BM_ReceiveCapacity)->ArgNames({"body", "gzip"})->Args({100, 0})->Args({4096, 0})->Args({100, 1})->Args({4096, 1})->UseRealTime()->MinTime(2.0);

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

LUMORA_BENCHMARK_MAIN()
