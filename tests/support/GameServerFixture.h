#pragma once
// A loopback game server for tests: accepts clients on 127.0.0.1 or ::1 (an ephemeral port),
// records what each client sends and writes server frames back, split into separate writes
// at chosen offsets. Runs its own asio worker; every wait is bounded.
#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/FrameCodec.h"

namespace shell::test {

class GameServerFixture {
 public:
  explicit GameServerFixture(bool ipv6 = false);
  ~GameServerFixture();
  GameServerFixture(const GameServerFixture&) = delete;
  GameServerFixture& operator=(const GameServerFixture&) = delete;

  std::string host() const { return ipv6_ ? "::1" : "127.0.0.1"; }
  uint16_t port() const { return port_; }
  int AcceptedCount() const;
  // Waits until `count` clients have been accepted.
  bool WaitForClients(int count = 1, double timeoutSeconds = 5.0);

  // Writes to the latest client (waiting for a first one); each cut offset starts a
  // separate write after `pauseMs`. Returns false when there is no client or a write failed.
  bool Send(const ByteArray& bytes, const std::vector<size_t>& cuts = {}, int pauseMs = 15);
  bool SendFrame(int32_t packetId, const std::vector<ServerMessage>& messages, bool gzip = false);
  // Bytes received from the latest client; waits until at least `count` arrived.
  ByteArray Received() const;
  bool WaitForBytes(size_t count, double timeoutSeconds = 5.0) const;
  // Closes the latest client's connection from the server side.
  void CloseClient();
  // Stops accepting; later connects are refused.
  void StopListening();

 private:
  struct Client;
  void Accept();
  void Read(const std::shared_ptr<Client>& client);
  std::shared_ptr<Client> Latest() const;

  bool ipv6_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Client>> clients_;
  std::thread worker_;
};

}  // namespace shell::test
