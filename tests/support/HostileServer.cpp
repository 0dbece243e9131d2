#include "tests/support/HostileServer.h"

#include <algorithm>
#include <cstring>

namespace shell::test {

HostileServer::Body HostileServer::Bytes(std::string content, int status) {
  auto data = std::make_shared<std::string>(std::move(content));
  Body b;
  b.size = data->size();
  b.status = status;
  b.fill = [data](uint64_t offset, char* out, size_t n) { std::memcpy(out, data->data() + offset, n); };
  return b;
}

HostileServer::Body HostileServer::Padded(std::string prefix, char pad, uint64_t size, bool chunked) {
  auto head = std::make_shared<std::string>(std::move(prefix));
  Body b;
  b.size = std::max<uint64_t>(size, head->size());
  b.chunked = chunked;
  b.fill = [head, pad](uint64_t offset, char* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const uint64_t at = offset + i;
      out[i] = at < head->size() ? (*head)[at] : pad;
    }
  };
  return b;
}

HostileServer::HostileServer() {
  http_ = std::make_unique<HttpServerFixture>(HttpServerFixture::Kind::Http, [this](httplib::Server& s) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Answer(req.path, res); };
    s.Get(".*", handler);
    s.Post(".*", handler);
  });
}

void HostileServer::Serve(const std::string& path, std::vector<Body> bodies) {
  std::lock_guard lock(mutex_);
  routes_[path].bodies = std::move(bodies);
}

void HostileServer::ServeSuffix(const std::string& suffix, Body body) {
  std::lock_guard lock(mutex_);
  suffixes_.emplace_back(suffix, std::move(body));
}

int HostileServer::Requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = routes_.find(path);
  return it == routes_.end() ? 0 : it->second.requests;
}

uint64_t HostileServer::Sent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = routes_.find(path);
  return it == routes_.end() ? 0 : it->second.sent->load();
}

std::vector<std::string> HostileServer::Paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

void HostileServer::Answer(const std::string& path, httplib::Response& res) {
  Body body;
  std::shared_ptr<std::atomic<uint64_t>> sent;
  {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
    auto it = routes_.find(path);
    if (it == routes_.end() || it->second.bodies.empty()) {
      auto suffix =
          std::find_if(suffixes_.begin(), suffixes_.end(), [&](const auto& s) { return path.ends_with(s.first); });
      if (suffix == suffixes_.end()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      it = routes_.emplace(path, Route{}).first;
      it->second.bodies.push_back(suffix->second);
    }
    Route& route = it->second;
    const size_t index = std::min<size_t>(static_cast<size_t>(route.requests), route.bodies.size() - 1);
    body = route.bodies[index];
    route.requests += 1;
    sent = route.sent;
  }
  res.status = body.status;
  auto write = [body, sent](uint64_t offset, httplib::DataSink& sink) {
    if (offset >= body.size) return false;
    char piece[64 * 1024];
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof piece, body.size - offset));
    if (body.fill)
      body.fill(offset, piece, n);
    else
      std::memset(piece, 0, n);
    if (!sink.write(piece, n)) return false;  // the client went away
    *sent += n;
    return true;
  };
  if (body.chunked) {
    res.set_chunked_content_provider(body.contentType, [write, body](size_t offset, httplib::DataSink& sink) {
      if (offset >= body.size) {
        sink.done();
        return true;
      }
      return write(offset, sink);
    });
  } else {
    res.set_content_provider(body.size, body.contentType,
                             [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
  }
}

}  // namespace shell::test
