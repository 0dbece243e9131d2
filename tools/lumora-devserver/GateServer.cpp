#include "tools/lumora-devserver/GateServer.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

namespace devserver {
namespace {

// "key = value" lines; "#" starts a comment.
std::map<std::string, std::string> ReadRelease(const std::filesystem::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  std::string line;
  auto trim = [](std::string s) {
    size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  };
  while (std::getline(in, line)) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
  }
  return values;
}

// The values that apply to the `check`-th answered check: "key@N = value" replaces "key" from
// the N-th check on (the largest N not above `check` wins).
std::map<std::string, std::string> ForCheck(const std::map<std::string, std::string>& release, int check) {
  std::map<std::string, std::string> out;
  std::map<std::string, int> from;
  for (const auto& [key, value] : release) {
    const auto at = key.find('@');
    if (at == std::string::npos) {
      if (!from.count(key)) out[key] = value;
      continue;
    }
    const int n = std::atoi(key.c_str() + at + 1);
    const std::string base = key.substr(0, at);
    if (n <= 0 || n > check || (from.count(base) && from[base] >= n)) continue;
    from[base] = n;
    out[base] = value;
  }
  return out;
}

}  // namespace

GateServer::GateServer(std::filesystem::path releaseFile, std::filesystem::path recordFile, Faults& faults)
    : releaseFile_(std::move(releaseFile)), recordFile_(std::move(recordFile)), faults_(faults) {}

std::string GateServer::Answer(const std::string& requestBody, int check) const {
  auto release = ForCheck(ReadRelease(releaseFile_), check);
  nlohmann::json request = nlohmann::json::parse(requestBody, nullptr, false);
  std::string device = request.is_object() && request.contains("device_id") && request["device_id"].is_string()
                           ? request["device_id"].get<std::string>()
                           : "";
  bool white = false;
  std::stringstream list(release["white_devices"]);
  for (std::string id; std::getline(list, id, ',');)
    if (!id.empty() && id == device) white = true;
  nlohmann::ordered_json answer;
  answer["isWhiteDevice"] = white ? "true" : "false";
  answer["updateType"] = release.count("update_type") ? release["update_type"] : "0";
  answer["target"] = release["target"];
  if (!release["server"].empty()) answer["server"] = release["server"];
  if (!release["pre_download"].empty()) answer["preDownload"] = release["pre_download"];
  if (!release["country"].empty()) answer["country"] = release["country"];
  return answer.dump();
}

void GateServer::Record(const std::string& path, const std::string& body) {
  nlohmann::json entry;
  entry["path"] = path;
  entry["body"] = body;
  std::string line = entry.dump();
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back(line);
  if (!recordFile_.empty()) {
    std::ofstream out(recordFile_, std::ios::app);
    out << line << '\n';
  }
}

void GateServer::Register(httplib::Server& server) {
  server.Post("/auth/checkupdate", [this](const httplib::Request& req, httplib::Response& res) {
    Record(req.path, req.body);
    if (Faults::Take(faults_.gateDown)) {
      res.status = 503;
      res.set_header("Connection", "close");
      res.set_content("gate down", "text/plain");
      return;
    }
    if (Faults::Take(faults_.gate500)) {
      res.status = 500;
      res.set_content("internal error", "text/plain");
      return;
    }
    if (Faults::Take(faults_.gateBadJson)) {
      res.set_content("<html>not json</html>", "application/json");
      return;
    }
    res.set_content(Answer(req.body, ++answered_), "application/json");
  });
  for (const char* path : {"/sulog/dotlog", "/auth/reportevent"})
    server.Post(path, [this](const httplib::Request& req, httplib::Response& res) {
      Record(req.path, req.body);
      res.set_content("{\"code\":0}", "application/json");
    });
  server.Get("/_dev/log", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const auto& r : records_) text += r + "\n";
    res.set_content(text, "application/x-ndjson");
  });
}

}  // namespace devserver
