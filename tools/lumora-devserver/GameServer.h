#pragma once
// The development game server: speaks the game's frame format on a loopback port, with
// name- and id-addressed client frames and gzip-compressed, batched server frames.
//
// Every client first gets a gzip frame (packet id 1) holding the message "Welcome" (body
// "hello") and, when a protocol schema is given, "ProtocolArchive": the Base64 text of the
// archive the scripts store as "Lua/clientNet.zip" (a wrapped zip holding the schema as
// gen/net/protocol.pb). Requests are answered in frames of packet id 2 with the request's
// id: those the schema's answer table knows (see GameServer.cpp) with messages encoded from
// the same schema, several to a frame where the game expects a push with the answer; any
// other frame comes back as an echo (a name-addressed one under its name, an id-addressed
// one as "#<msgId>"). A frame named "Quit" ends the server. Frames above 256 bytes of
// payload are compressed.
#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct lua_State;

namespace shell::devserver {

class GameServer {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: an ephemeral port
    std::optional<std::vector<uint8_t>> schema;  // compiled protocol (FileDescriptorSet)
  };

  // Starts listening and serving on a worker thread. Throws std::runtime_error for a bad
  // address, a port in use or a schema the "pb" library refuses.
  explicit GameServer(Options options);
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  uint16_t port() const { return port_; }
  // A client sent "Quit". Any thread.
  bool QuitRequested() const { return quit_.load(); }
  // Requests answered from the schema so far (not counting undecodable ones). Any thread.
  int Answered() const { return answered_.load(); }
  // Closes the listener and every connection and joins the worker. Idempotent.
  void Stop();

  // The wrapped zip archive holding `schema` as gen/net/protocol.pb.
  static std::vector<uint8_t> ProtocolArchive(const std::vector<uint8_t>& schema);

 private:
  struct Client;
  void Accept();
  void Read(const std::shared_ptr<Client>& client);
  void Serve(const std::shared_ptr<Client>& client);
  bool Answer(const std::shared_ptr<Client>& client, const std::string& name, int32_t reqId,
              const std::vector<uint8_t>& body);

  Options options_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  lua_State* L_ = nullptr;  // the answer table and "pb"; io thread only
  std::string archiveBase64_;
  std::vector<std::shared_ptr<Client>> clients_;  // io thread only
  std::atomic<bool> quit_{false};
  std::atomic<int> answered_{0};
  std::mutex stopMutex_;
  std::thread worker_;
};

}  // namespace shell::devserver
