#include "tests/support/GameServerFixture.h"

#include <chrono>
#include <future>

namespace shell::test {

struct GameServerFixture::Client {
  explicit Client(asio::io_context& io) : socket(io) {}
  asio::ip::tcp::socket socket;
  uint8_t chunk[65536];
  ByteArray received;  // guarded by the fixture's mutex
};

namespace {
bool WaitFor(const std::function<bool()>& done, double timeoutSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}
}  // namespace

GameServerFixture::GameServerFixture(bool ipv6)
    : ipv6_(ipv6), work_(asio::make_work_guard(io_)), acceptor_(io_) {
  const asio::ip::tcp::endpoint endpoint(ipv6 ? asio::ip::make_address("::1") : asio::ip::make_address("127.0.0.1"), 0);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  Accept();
  worker_ = std::thread([this] { io_.run(); });
}

GameServerFixture::~GameServerFixture() {
  asio::post(io_, [this] {
    asio::error_code ec;
    acceptor_.close(ec);
    std::lock_guard lock(mutex_);
    for (auto& c : clients_) c->socket.close(ec);
  });
  work_.reset();
  worker_.join();
}

void GameServerFixture::Accept() {
  auto client = std::make_shared<Client>(io_);
  acceptor_.async_accept(client->socket, [this, client](const asio::error_code& ec) {
    if (ec) return;
    asio::error_code ignored;
    client->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    {
      std::lock_guard lock(mutex_);
      clients_.push_back(client);
    }
    Read(client);
    Accept();
  });
}

void GameServerFixture::Read(const std::shared_ptr<Client>& client) {
  client->socket.async_read_some(asio::buffer(client->chunk), [this, client](const asio::error_code& ec, size_t n) {
    if (ec) return;
    {
      std::lock_guard lock(mutex_);
      client->received.insert(client->received.end(), client->chunk, client->chunk + n);
    }
    Read(client);
  });
}

std::shared_ptr<GameServerFixture::Client> GameServerFixture::Latest() const {
  std::lock_guard lock(mutex_);
  return clients_.empty() ? nullptr : clients_.back();
}

int GameServerFixture::AcceptedCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(clients_.size());
}

bool GameServerFixture::WaitForClients(int count, double timeoutSeconds) {
  return WaitFor([&] { return AcceptedCount() >= count; }, timeoutSeconds);
}

bool GameServerFixture::Send(const ByteArray& bytes, const std::vector<size_t>& cuts, int pauseMs) {
  // The server's accept may trail the client's connect.
  WaitForClients(1);
  auto client = Latest();
  if (!client) return false;
  std::vector<size_t> bounds{0};
  for (size_t c : cuts)
    if (c > bounds.back() && c < bytes.size()) bounds.push_back(c);
  bounds.push_back(bytes.size());
  for (size_t i = 0; i + 1 < bounds.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    auto done = std::make_shared<std::promise<bool>>();
    auto result = done->get_future();
    auto piece = std::make_shared<ByteArray>(bytes.begin() + static_cast<long>(bounds[i]), bytes.begin() + static_cast<long>(bounds[i + 1]));
    asio::post(io_, [client, done, piece] {
      asio::async_write(client->socket, asio::buffer(*piece),
                        [done, piece](const asio::error_code& ec, size_t) { done->set_value(!ec); });
    });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !result.get()) return false;
  }
  return true;
}

bool GameServerFixture::SendFrame(int32_t packetId, const std::vector<ServerMessage>& messages, bool gzip) {
  ByteArray frame;
  EncodeServerFrame(frame, packetId, messages, gzip);
  return Send(frame);
}

ByteArray GameServerFixture::Received() const {
  auto client = Latest();
  if (!client) return {};
  std::lock_guard lock(mutex_);
  return client->received;
}

bool GameServerFixture::WaitForBytes(size_t count, double timeoutSeconds) const {
  return WaitFor([&] { return Received().size() >= count; }, timeoutSeconds);
}

void GameServerFixture::CloseClient() {
  WaitForClients(1);
  auto client = Latest();
  if (!client) return;
  auto done = std::make_shared<std::promise<void>>();
  asio::post(io_, [client, done] {
    asio::error_code ec;
    client->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    client->socket.close(ec);
    done->set_value();
  });
  done->get_future().wait_for(std::chrono::seconds(10));
}

void GameServerFixture::StopListening() {
  auto done = std::make_shared<std::promise<void>>();
  asio::post(io_, [this, done] {
    asio::error_code ec;
    acceptor_.close(ec);
    done->set_value();
  });
  done->get_future().wait_for(std::chrono::seconds(10));
}

}  // namespace shell::test
