// lumora-netdev: a game server and an HTTP server on 127.0.0.1 for scripts to talk to.
//
//   lumora-netdev [--seconds N] [--schema FILE]
//
// Prints "game PORT" and "http PORT" on stdout, then serves until a client sends a frame
// named "Quit" or N seconds (default 60) pass.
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

#include "tools/lumora-devserver/GameServer.h"

int main(int argc, char** argv) {
  double seconds = 60;
  shell::devserver::GameServer::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (a == "--schema" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "lumora-netdev: cannot read %s\n", argv[i]);
        return 2;
      }
      options.schema = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    } else {
      std::fprintf(a == "--help" ? stdout : stderr, "usage: lumora-netdev [--seconds N] [--schema FILE]\n");
      return a == "--help" ? 0 : 2;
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
  const int httpPort = http.bind_to_any_port("127.0.0.1");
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
