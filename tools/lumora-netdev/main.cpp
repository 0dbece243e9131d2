// lumora-netdev: a game server and an HTTP server on 127.0.0.1 for scripts to talk to.
//
//   lumora-netdev [--seconds N]
//
// Prints "game PORT" and "http PORT" on stdout, then serves until a client sends a frame
// named "Quit" or N seconds (default 60) pass.
// Game server: every client first gets a gzip frame (packet id 1) holding the message
// "Welcome" (request id 0, body "hello"). Each client frame comes back in a frame of
// packet id 2: a name-addressed one as a message of the same name, request id and body,
// an id-addressed one as the message "#<msgId>". A frame whose name is not printable
// ASCII is taken as id-addressed.
// HTTP: GET /hello answers "hello", POST /echo its body, anything else 404.
#include <asio.hpp>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/FrameCodec.h"

using namespace shell;

namespace {

std::atomic<bool> g_quit{false};

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

bool Send(asio::ip::tcp::socket& s, int32_t packetId, const std::vector<ServerMessage>& messages, bool gzip) {
  ByteArray frame;
  EncodeServerFrame(frame, packetId, messages, gzip);
  asio::error_code ec;
  asio::write(s, asio::buffer(frame), ec);
  return !ec;
}

// Bytes of the first client frame in `in` (0 while it is incomplete), with its echo in
// `reply` (no name: nothing to echo). A malformed length consumes everything received.
size_t ParseClientFrame(const ByteArray& in, ServerMessage& reply, std::string& name) {
  if (in.size() < 4) return 0;
  const uint32_t length = U32(in.data());
  if (length < 9 || length > (1u << 24)) return in.size();
  if (in.size() < 10) return 0;
  const size_t n = static_cast<size_t>(in[8] << 8 | in[9]);
  bool named = n > 0 && 6 + n <= length;
  if (named) {
    if (in.size() < 10 + n) return 0;
    for (size_t i = 0; i < n && named; ++i) named = in[10 + i] >= 0x20 && in[10 + i] < 0x7F;
  }
  // An id-addressed frame's length counts one byte more than follows it.
  const size_t total = named ? 4 + length : 4 + length - 1;
  if (in.size() < total) return 0;
  reply.reqId = static_cast<int32_t>(U32(in.data() + 4));
  if (named) {
    name.assign(reinterpret_cast<const char*>(in.data() + 10), n);
    reply.body = {in.data() + 10 + n, total - 10 - n};
  } else {
    name = "#" + std::to_string(U32(in.data() + 8));
    reply.body = {in.data() + 12, total - 12};
  }
  reply.name = name;
  return total;
}

void Serve(asio::ip::tcp::socket socket) {
  asio::error_code ec;
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  const uint8_t hello[] = {'h', 'e', 'l', 'l', 'o'};
  if (!Send(socket, 1, {{0, "Welcome", hello}}, true)) return;
  ByteArray in;
  uint8_t chunk[65536];
  for (;;) {
    const size_t n = socket.read_some(asio::buffer(chunk), ec);
    if (ec) return;
    in.insert(in.end(), chunk, chunk + n);
    for (;;) {
      ServerMessage reply;
      std::string name;
      const size_t used = ParseClientFrame(in, reply, name);
      if (used == 0) break;
      if (name == "Quit") {
        g_quit.store(true);
        return;
      }
      if (!reply.name.empty() && !Send(socket, 2, {reply}, reply.body.size() > 64)) return;
      in.erase(in.begin(), in.begin() + static_cast<long>(used));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: lumora-netdev [--seconds N]\n");
      return 2;
    }
  }
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  httplib::Server http;
  http.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  http.Post("/echo", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  const int httpPort = http.bind_to_any_port("127.0.0.1");
  std::thread httpThread([&] { http.listen_after_bind(); });
  std::printf("game %d\nhttp %d\n", acceptor.local_endpoint().port(), httpPort);
  std::fflush(stdout);

  std::thread acceptThread([&] {
    for (;;) {
      asio::ip::tcp::socket socket(io);
      asio::error_code ec;
      acceptor.accept(socket, ec);
      if (ec) return;
      std::thread(Serve, std::move(socket)).detach();
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!g_quit.load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Client threads may still block in reads: leave without unwinding them.
  std::fflush(stdout);
  std::_Exit(0);
}
