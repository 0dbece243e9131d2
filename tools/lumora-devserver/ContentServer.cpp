#include "tools/lumora-devserver/ContentServer.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

namespace devserver {
namespace {

bool SafeRelative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string seg = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (seg == ".." || seg == "." || seg.empty()) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path.find('\\') == std::string::npos;
}

}  // namespace

const char* ContentServer::ContentType(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
  };
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

void ContentServer::Register(httplib::Server& server) {
  server.Get("/_dev/requests", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& [path, n] : requests_) text += path + " " + std::to_string(n) + "\n";
    res.set_content(text, "text/plain");
  });
  server.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string rel = req.matches[1];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_["/" + rel] += 1;
    }
    if (!SafeRelative(rel)) {
      res.status = 404;
      return;
    }
    std::ifstream in(root_ / rel, std::ios::binary);
    if (!in) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    auto body = std::make_shared<std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const char* type = ContentType(rel);
    if (!faults_.Matches(rel)) {
      res.set_content(*body, type);
      return;
    }
    if (Faults::Take(faults_.content500)) {
      res.status = 500;
      res.set_content("internal error", "text/plain");
      return;
    }
    if (Faults::Take(faults_.corruptBody) && !body->empty()) (*body)[body->size() / 2] ^= 0x5a;
    const bool reset = Faults::Take(faults_.resetBody);
    const long rate = faults_.slowBytesPerSecond.load();
    if (!reset && rate <= 0) {
      res.set_content(*body, type);
      return;
    }
    res.set_content_provider(body->size(), type,
                             [body, reset, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                               if (reset && offset >= body->size() / 2) return false;  // drop the connection
                               size_t n = std::min(length, rate > 0 ? std::max<size_t>(1, size_t(rate) / 10) : length);
                               if (reset) n = std::min(n, body->size() / 2 - offset + (body->size() / 2 == offset));
                               sink.write(body->data() + offset, n);
                               if (rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                               return true;
                             });
  });
}

}  // namespace devserver
