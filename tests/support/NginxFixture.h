#pragma once
// nginx (Debian package) serving a directory on 127.0.0.1, started with a generated
// configuration in its own temporary prefix and stopped at scope end. available() is
// false where no nginx binary is installed. `serverConfig` is added to the server block
// (locations of canned answers, for instance); `limitRate` (nginx's limit_rate, e.g. "1m")
// caps each connection's rate, as a slow link does.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"

extern char** environ;

namespace shell::test {

class NginxServer {
 public:
  static constexpr const char* kBinary = "/usr/sbin/nginx";

  explicit NginxServer(const std::filesystem::path& root, const std::string& serverConfig = "",
                       const std::string& limitRate = "") {
    if (!std::filesystem::exists(kBinary)) return;
    port_ = FreePort();
    const auto conf = prefix_.path() / "nginx.conf";
    std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                        << "pid " << (prefix_.path() / "nginx.pid").string() << ";\n"
                        << "error_log " << (prefix_.path() / "error.log").string() << ";\n"
                        << "events { worker_connections 256; }\n"
                        << "http {\n  access_log off;\n  sendfile on;\n"
                        << "  client_body_temp_path " << prefix_.path().string() << "/body;\n"
                        << "  proxy_temp_path " << prefix_.path().string() << "/proxy;\n"
                        << "  fastcgi_temp_path " << prefix_.path().string() << "/fastcgi;\n"
                        << "  uwsgi_temp_path " << prefix_.path().string() << "/uwsgi;\n"
                        << "  scgi_temp_path " << prefix_.path().string() << "/scgi;\n"
                        << (limitRate.empty() ? std::string() : "  limit_rate " + limitRate + ";\n")
                        << "  server {\n    listen 127.0.0.1:" << port_ << ";\n"
                        << "    root " << std::filesystem::absolute(root).string() << ";\n"
                        << serverConfig << "\n  }\n}\n";
    std::string exe = kBinary;
    std::vector<std::string> args = {exe, "-p", prefix_.path().string(), "-c", conf.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kBinary, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; i < 300 && pid_ > 0 && !Listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~NginxServer() {
    if (pid_ > 0) {
      kill(pid_, SIGQUIT);
      int status = 0;
      for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  bool available() const { return pid_ > 0 && Listening(); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  static int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
  }
  bool Listening() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
  }
  TempDir prefix_;
  pid_t pid_ = 0;
  int port_ = 0;
};

}  // namespace shell::test
