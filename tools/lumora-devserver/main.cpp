// lumora-devserver: gate, event recorder and content server on 127.0.0.1 for the launcher.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/lumora-devserver/CommandLine.h"
#include "tools/lumora-devserver/ContentServer.h"
#include "tools/lumora-devserver/Faults.h"
#include "tools/lumora-devserver/GateServer.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: lumora-devserver --release FILE --content DIR [--port N] [--seconds S]\n"
               "                        [--record FILE] [fault options]\n"
               "       lumora-devserver --help | --version\n\n"
               "Serves on 127.0.0.1 (port N from 0 to 65535, default 0: any free port; the only line\n"
               "on stdout is \"devserver PORT\"), until S seconds passed (default 600) or POST\n"
               "/_dev/quit. Each request is logged on stderr as one line: time, method, path,\n"
               "status and body bytes. The gate protocol is described in docs/RELEASING.md.\n"
               "  POST /auth/checkupdate  the gate's answer from the release file FILE, read again\n"
               "                          for every check; lines \"key = value\":\n"
               "                            update_type   0 no update, 1 forced package update,\n"
               "                                          2 pre-hot-update, 3 hot update\n"
               "                            target        the version the client must run\n"
               "                            pre_download  a version announced ahead (optional)\n"
               "                            white_devices device ids, comma separated (optional)\n"
               "                            country, server   passed on when set\n"
               "                          \"key@N = value\" replaces key from the N-th answered check on\n"
               "  POST /sulog/dotlog, POST /auth/reportevent   recorded (and appended to --record)\n"
               "  GET  /<path>            files of the content tree DIR (lumora-pack --server); pages\n"
               "                          and pictures (.html .js .css .json .png .jpg) with their\n"
               "                          content types, everything else as application/octet-stream\n"
               "  GET  /_dev/log          recorded requests, one JSON object per line\n"
               "  GET  /_dev/requests     content requests per path\n"
               "  POST /_dev/fault?NAME=N sets a fault counter (names as the options below);\n"
               "                          &match=TEXT limits content faults to paths containing TEXT\n\n"
               "fault options (each counts the requests it affects):\n"
               "  --gate-down N     the next N checks fail with 503 and a closed connection\n"
               "  --gate-500 N      the next N checks answer HTTP 500\n"
               "  --gate-bad-json N the next N checks answer a body that is not JSON\n"
               "  --content-500 N   the next N content requests answer HTTP 500\n"
               "  --reset-body N    the next N content bodies stop halfway (connection dropped)\n"
               "  --corrupt-body N  the next N content bodies have one byte changed\n"
               "  --slow BPS        content bodies are sent at about BPS bytes per second\n"
               "  --match TEXT      content faults hit only paths containing TEXT\n\n"
               "Exit status: 0 after the time or a quit request, 2 bad command line (or a missing\n"
               "release file or content folder), 1 cannot listen.\n");
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "lumora-devserver: %s (see --help)\n", message.c_str());
  std::exit(2);
}

// "12:08:01.123 GET /1.0/version_list 200 1234": one line per answered request.
void AccessLog(const httplib::Request& req, const httplib::Response& res) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&t, &local);
  size_t bytes = res.body.empty() ? res.content_length_ : res.body.size();
  std::fprintf(stderr, "%02d:%02d:%02d.%03d %s %s %d %zu\n", local.tm_hour, local.tm_min, local.tm_sec, int(ms),
               req.method.c_str(), req.path.c_str(), res.status, bytes);
}

bool SetFault(devserver::Faults& f, const std::string& name, long value) {
  if (name == "gate-down") f.gateDown = int(value);
  else if (name == "gate-500") f.gate500 = int(value);
  else if (name == "gate-bad-json") f.gateBadJson = int(value);
  else if (name == "content-500") f.content500 = int(value);
  else if (name == "reset-body") f.resetBody = int(value);
  else if (name == "corrupt-body") f.corruptBody = int(value);
  else if (name == "slow") f.slowBytesPerSecond = value;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string release, content, record;
  int port = 0;
  double seconds = 600;
  devserver::Faults faults;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError("option " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("lumora-devserver %s\n", LUMORA_VERSION);
      return 0;
    } else if (a == "--release") {
      release = value();
    } else if (a == "--content") {
      content = value();
    } else if (a == "--record") {
      record = value();
    } else if (a == "--port") {
      std::string v = value();
      auto n = devserver::ParseWhole(v, 0, 65535);
      if (!n) UsageError("--port needs a whole number from 0 to 65535, got '" + v + "'");
      port = int(*n);
    } else if (a == "--seconds") {
      std::string v = value();
      auto s = devserver::ParseSeconds(v);
      if (!s) UsageError("--seconds needs a number of seconds above 0, got '" + v + "'");
      seconds = *s;
    } else if (a == "--match") {
      faults.SetMatch(value());
    } else if (a.starts_with("--") && SetFault(faults, a.substr(2), 0)) {
      std::string v = value();
      auto n = devserver::ParseWhole(v, 0, 1L << 40);
      if (!n) UsageError(a + " needs a whole number from 0, got '" + v + "'");
      SetFault(faults, a.substr(2), *n);
    } else {
      UsageError("unknown option '" + a + "'");
    }
  }
  if (release.empty() || content.empty()) UsageError("needs --release FILE and --content DIR");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(release, ec)) UsageError("release file '" + release + "' does not exist");
  if (!std::filesystem::is_directory(content, ec)) UsageError("content folder '" + content + "' does not exist");
  httplib::Server server;
  devserver::GateServer gate(release, record, faults);
  devserver::ContentServer files(content, faults);
  gate.Register(server);
  server.Post("/_dev/fault", [&faults](const httplib::Request& req, httplib::Response& res) {
    for (const auto& [name, v] : req.params)
      if (name == "match") {
        faults.SetMatch(v);
      } else if (!SetFault(faults, name, std::atol(v.c_str()))) {
        res.status = 400;
        res.set_content("unknown fault " + name, "text/plain");
        return;
      }
    res.set_content("ok", "text/plain");
  });
  server.Post("/_dev/quit", [&server](const httplib::Request&, httplib::Response& res) {
    res.set_content("bye", "text/plain");
    std::thread([&server] { server.stop(); }).detach();
  });
  files.Register(server);
  server.set_logger(AccessLog);
  if (port == 0) port = server.bind_to_any_port("127.0.0.1");
  else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
  if (port <= 0) {
    std::fprintf(stderr, "lumora-devserver: cannot listen on 127.0.0.1%s\n",
                 port < 0 ? " (is the port in use?)" : "");
    return 1;
  }
  std::printf("devserver %d\n", port);
  std::fflush(stdout);
  std::thread timer([&server, seconds] {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    while (std::chrono::steady_clock::now() < end && server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
  });
  server.listen_after_bind();
  timer.join();
  return 0;
}
