// Download throughput of the engine's web requests against the curl tool: 5 parallel
// 20 MB GETs from a loopback server, streamed into files, while the frame loop runs at
// 35 frames per second. Prints the median of several rounds for both and their ratio.
#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/base/EngineLog.h"
#include "platform/scene/Engine.h"
#include "platform/web/WebRequest.h"

namespace shell {
namespace {

constexpr size_t kFileSize = 20 * 1024 * 1024;
constexpr int kParallel = 5;
constexpr int kRounds = 7;
constexpr double kFrameTime = 1.0 / 35;

// Answers every GET with the same 20 MB body and closes the connection.
class FileServer {
 public:
  FileServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)), body_(kFileSize, '\0') {
    for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>(i * 131 + i / 4099);
    header_ = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body_.size()) +
              "\r\nConnection: close\r\n\r\n";
    Accept();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~FileServer() {
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  int port() const { return acceptor_.local_endpoint().port(); }

 private:
  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    asio::streambuf request;
  };
  void Accept() {
    auto c = std::make_shared<Connection>(io_);
    acceptor_.async_accept(c->socket, [this, c](const asio::error_code& ec) {
      if (ec) return;
      asio::async_read_until(c->socket, c->request, "\r\n\r\n", [this, c](const asio::error_code& error, size_t) {
        if (error) return;
        const std::vector<asio::const_buffer> reply{asio::buffer(header_), asio::buffer(body_)};
        asio::async_write(c->socket, reply, [c](const asio::error_code&, size_t) {
          asio::error_code ignored;
          c->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        });
      });
      Accept();
    });
  }
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::string header_;
  std::string body_;
  std::vector<std::thread> threads_;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool CheckFiles(const std::filesystem::path& dir) {
  for (int i = 0; i < kParallel; ++i)
    if (std::filesystem::file_size(dir / ("f" + std::to_string(i))) != kFileSize) return false;
  return true;
}

// Seconds from the first Send until the frame that sees every request done.
double EngineRound(Engine& engine, const std::string& base, const std::filesystem::path& dir) {
  std::vector<std::unique_ptr<WebRequest>> requests;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kParallel; ++i) {
    auto r = WebRequest::Get(base + "/file" + std::to_string(i));
    r->SetDownloadFile(dir / ("f" + std::to_string(i)));
    r->Send();
    requests.push_back(std::move(r));
  }
  auto nextFrame = start;
  for (;;) {
    engine.Step();
    if (std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->isDone(); })) break;
    nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kFrameTime));
    std::this_thread::sleep_until(nextFrame);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (auto& r : requests)
    if (r->result() != WebRequest::Result::Success) {
      std::fprintf(stderr, "request failed: %s\n", r->error().c_str());
      std::exit(1);
    }
  return seconds;
}

double CurlRound(const std::string& base, const std::filesystem::path& dir) {
  std::string cmd = "curl --no-progress-meter --fail --parallel --parallel-max " + std::to_string(kParallel);
  for (int i = 0; i < kParallel; ++i) cmd += " -o '" + (dir / ("c" + std::to_string(i))).string() + "' " + base + "/file" + std::to_string(i);
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "curl failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Main() {
  EngineLog::SetConsoleEnabled(false);
  FileServer server;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  const auto dir = std::filesystem::temp_directory_path() / ("lumora-httpbench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  EngineConfig config;
  config.targetFrameRate = 35;
  Engine engine(config);

  std::vector<double> ours, curl;
  EngineRound(engine, base, dir);  // warm-up
  CurlRound(base, dir);
  for (int round = 0; round < kRounds; ++round) {
    ours.push_back(EngineRound(engine, base, dir));
    if (!CheckFiles(dir)) {
      std::fprintf(stderr, "wrong file size\n");
      return 1;
    }
    curl.push_back(CurlRound(base, dir));
  }
  std::filesystem::remove_all(dir);
  const double megabytes = static_cast<double>(kParallel * kFileSize) / (1024.0 * 1024.0);
  const double oursRate = megabytes / Median(ours);
  const double curlRate = megabytes / Median(curl);
  std::printf("%d x %zu MiB GETs into files, frame loop at 35 fps, median of %d rounds\n", kParallel, kFileSize >> 20, kRounds);
  std::printf("web requests: %8.1f MiB/s (%.3f s)\n", oursRate, Median(ours));
  std::printf("curl:         %8.1f MiB/s (%.3f s)\n", curlRate, Median(curl));
  std::printf("ratio:        %8.1f %%  (target: at least 80 %%)\n", 100.0 * oursRate / curlRate);
  return 0;
}

}  // namespace
}  // namespace shell

int main() { return shell::Main(); }
