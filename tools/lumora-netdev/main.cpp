// lumora-netdev: a game server and an HTTP server on 127.0.0.1 for scripts to talk to.
//
//   lumora-netdev [--port N] [--http-port N] [--seconds S] [--schema FILE]
//
// Prints "game PORT" and "http PORT" on stdout, then serves until a client sends a frame
// named "Quit" or S seconds (default 60) pass.
// Game server: the development game server (tools/lumora-devserver/GameServer.h): a gzip
// greeting frame with "Welcome" (body "hello"), every other frame echoed in a frame of packet
// id 2; with --schema (a compiled protocol, e.g. the sample game's protocol.pb) it also
// delivers the protocol archive and answers the sample game's requests.
// HTTP: GET /hello answers "hello", POST /echo its body, anything else 404.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tools/lumora-devserver/CommandLine.h"
#include "tools/lumora-devserver/GameServer.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: lumora-netdev [--port N] [--http-port N] [--seconds S] [--schema FILE]\n"
               "       lumora-netdev --help | --version\n\n"
               "Serves on 127.0.0.1 until a client sends a frame named \"Quit\" or S seconds passed\n"
               "(default 60); prints \"game PORT\" and \"http PORT\" on stdout first.\n"
               "  --port N       the game server's port (default 0: any free port)\n"
               "  --http-port N  the HTTP server's port (default 0: any free port)\n"
               "  --schema FILE  a compiled protocol (protoc --include_imports -o): the game server\n"
               "                 also sends its archive and answers the sample game's requests\n"
               "Game server: a gzip greeting frame \"Welcome\", then every frame echoed (or answered\n"
               "from the schema). HTTP: GET /hello answers \"hello\", POST /echo its body.\n\n"
               "Exit status: 0 after the time or a Quit frame, 2 bad command line, 1 cannot listen.\n");
}

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "lumora-netdev: %s (see --help)\n", message.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  int httpPort = 0;
  shell::devserver::GameServer::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) UsageError("option " + a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("lumora-netdev %s\n", LUMORA_VERSION);
      return 0;
    } else if (a == "--seconds") {
      std::string v = value();
      auto s = devserver::ParseSeconds(v);
      if (!s) UsageError("--seconds needs a number of seconds above 0, got '" + v + "'");
      seconds = *s;
    } else if (a == "--port" || a == "--http-port") {
      std::string v = value();
      auto n = devserver::ParseWhole(v, 0, 65535);
      if (!n) UsageError(a + " needs a whole number from 0 to 65535, got '" + v + "'");
      if (a == "--port") options.port = uint16_t(*n);
      else httpPort = int(*n);
    } else if (a == "--schema") {
      std::string file = value();
      std::ifstream in(file, std::ios::binary);
      if (!in) UsageError("cannot read the schema " + file);
      options.schema = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    } else {
      UsageError("unknown option '" + a + "'");
    }
  }
  std::unique_ptr<shell::devserver::GameServer> game;
  try {
    game = std::make_unique<shell::devserver::GameServer>(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumora-netdev: %s\n", e.what());
    return 1;
  }
  httplib::Server http;
  http.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  http.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  if (httpPort == 0) httpPort = http.bind_to_any_port("127.0.0.1");
  else if (!http.bind_to_port("127.0.0.1", httpPort)) httpPort = -1;
  if (httpPort <= 0) {
    std::fprintf(stderr, "lumora-netdev: cannot listen on 127.0.0.1 for HTTP (is the port in use?)\n");
    game->Stop();
    return 1;
  }
  std::thread httpThread([&] { http.listen_after_bind(); });
  std::printf("game %d\nhttp %d\n", game->port(), httpPort);
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!game->QuitRequested() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  game->Stop();
  // The HTTP server may wait out a client's keep-alive: leave without unwinding it.
  std::fflush(stdout);
  std::_Exit(0);
}
