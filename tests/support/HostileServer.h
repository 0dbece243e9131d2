#pragma once
// A gate and content server that misbehaves on purpose, in this process on 127.0.0.1 (any
// free port): each path answers GET and POST with a body the test describes. Bodies are
// generated piece by piece as the connection takes them, so a body of gigabytes costs no
// memory; the server counts the requests and the bytes it handed to each connection, and
// stops with the fixture.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/HttpServerFixture.h"

namespace shell::test {

class HostileServer {
 public:
  struct Body {
    uint64_t size = 0;
    // Writes the `n` bytes that start at `offset` to `out`.
    std::function<void(uint64_t offset, char* out, size_t n)> fill;
    bool chunked = false;  // no Content-Length: the client learns the size only at the end
    int status = 200;
    std::string contentType = "application/octet-stream";
  };
  // `content` as it is.
  static Body Bytes(std::string content, int status = 200);
  // `prefix`, then `pad` up to `size` bytes.
  static Body Padded(std::string prefix, char pad, uint64_t size, bool chunked = false);

  HostileServer();
  // Answers `path` ("/auth/checkupdate") with one body after the other: the last one stays.
  void Serve(const std::string& path, std::vector<Body> bodies);
  void Serve(const std::string& path, Body body) { Serve(path, std::vector<Body>{std::move(body)}); }
  // Paths nothing was served for end with `suffix`: answered by `body`.
  void ServeSuffix(const std::string& suffix, Body body);

  std::string Url() const { return http_->BaseUrl(); }
  int Requests(const std::string& path) const;
  // Bytes handed to connections for `path`, over all its requests.
  uint64_t Sent(const std::string& path) const;
  // Every path asked for, in order.
  std::vector<std::string> Paths() const;

 private:
  struct Route {
    std::vector<Body> bodies;
    int requests = 0;
    std::shared_ptr<std::atomic<uint64_t>> sent = std::make_shared<std::atomic<uint64_t>>(0);
  };
  void Answer(const std::string& path, httplib::Response& res);

  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::pair<std::string, Body>> suffixes_;
  std::vector<std::string> paths_;
  std::unique_ptr<HttpServerFixture> http_;
};

}  // namespace shell::test
