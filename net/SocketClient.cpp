#include "net/SocketClient.h"

#include <sys/socket.h>
#include <sys/time.h>

#include "engine/Log.h"
#include "net/NetEvents.h"
#include "platform/base/Settings.h"

namespace shell {

namespace {

std::string Trace() { return EngineLog::CaptureStackTrace(1); }

void SetTimeouts(asio::ip::tcp::socket& socket, asio::error_code& ec) {
  timeval tv{};
  tv.tv_sec = SocketClient::kSocketTimeoutMs / 1000;
  tv.tv_usec = (SocketClient::kSocketTimeoutMs % 1000) * 1000;
  for (int option : {SO_SNDTIMEO, SO_RCVTIMEO}) {
    if (::setsockopt(socket.native_handle(), SOL_SOCKET, option, &tv, sizeof tv) != 0) {
      ec = asio::error_code(errno, asio::system_category());
      return;
    }
  }
}

}  // namespace

SocketClient::SocketClient() : work_(asio::make_work_guard(io_)), resolver_(io_) {
  sink_ = [](int32_t packetId, std::string_view name, int32_t reqId, ByteBuffer& body, int32_t length) {
    NetEvents::AddEvent(packetId, name, reqId, body, length);
  };
  worker_ = std::thread([this] { io_.run(); });
}

SocketClient::~SocketClient() {
  {
    std::lock_guard lock(currentLock_);
    if (current_) CloseStateLocked(current_, false);
  }
  work_.reset();
  io_.stop();
  worker_.join();
  std::lock_guard lock(currentLock_);
  current_.reset();
}

SocketClient::StatePtr SocketClient::Current() const {
  std::lock_guard lock(currentLock_);
  return current_;
}

void SocketClient::ConnectServer(const std::string& host, int32_t port) {
  Log::Info("ConnectServer host: {0}, port: {1}", host, port);
  if (tryConnecting_.load()) return;
  tryConnecting_.store(true);
  serverHost_ = host;
  serverPort_ = port;
  NetEvents::CleanNetEvents();

  StatePtr state;
  {
    std::lock_guard lock(currentLock_);
    if (current_) CloseStateLocked(current_, false);
    current_ = state = std::make_shared<StateObject>(io_);
  }
  if (port < 0 || port > 65535) {
    ConnectServerErr(state, "port " + std::to_string(port) + " out of range");
    return;
  }
  const int32_t maxFrame = Settings::GetInt(kMaxFrameLengthSetting, FrameDecoder::kDefaultMaxFrameLength);
  asio::post(io_, [this, state, host, port, maxFrame] {
    decoder_.SetMaxFrameLength(maxFrame > 0 ? maxFrame : FrameDecoder::kDefaultMaxFrameLength);
    resolver_.async_resolve(host, std::to_string(port), [this, state](const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
      OnResolved(state, ec, std::move(results));
    });
  });
}

void SocketClient::ConnectServerErr(const StatePtr& state, const std::string& message) {
  Log::Warning("ConnectServer Err: {0}, StackTrace: {1}", message, Trace());
  tryConnecting_.store(false);
  std::lock_guard lock(currentLock_);
  if (state == current_) CloseStateLocked(current_, false);
}

void SocketClient::OnResolved(const StatePtr& state, const asio::error_code& ec, asio::ip::tcp::resolver::results_type results) {
  if (state->IsClosed.load()) {
    tryConnecting_.store(false);
    return;
  }
  if (ec || results.empty()) {
    ConnectServerErr(state, ec ? ec.message() : std::string("no address"));
    return;
  }
  // The family of the first address decides; its addresses are tried in order.
  auto endpoints = std::make_shared<std::vector<asio::ip::tcp::endpoint>>();
  const auto family = results.begin()->endpoint().protocol();
  for (const auto& entry : results)
    if (entry.endpoint().protocol() == family) endpoints->push_back(entry.endpoint());
  TryConnect(state, std::move(endpoints), 0);
}

void SocketClient::TryConnect(const StatePtr& state, std::shared_ptr<std::vector<asio::ip::tcp::endpoint>> endpoints, size_t index) {
  const asio::ip::tcp::endpoint& endpoint = (*endpoints)[index];
  asio::error_code ec;
  auto& socket = state->WorkSocket;
  socket.close(ec);
  socket.open(endpoint.protocol(), ec);
  if (!ec) SetTimeouts(socket, ec);
  if (!ec) socket.set_option(asio::ip::tcp::no_delay(true), ec);
  if (!ec) socket.set_option(asio::socket_base::linger(true, 0), ec);
  if (ec) {
    ConnectServerErr(state, ec.message());
    return;
  }
  socket.async_connect(endpoint, [this, state, endpoints, index](const asio::error_code& error) {
    if (error && error != asio::error::operation_aborted && index + 1 < endpoints->size() && !state->IsClosed.load()) {
      TryConnect(state, endpoints, index + 1);
      return;
    }
    ConnectCallback(state, error);
  });
}

void SocketClient::ConnectCallback(const StatePtr& state, const asio::error_code& ec) {
  tryConnecting_.store(false);
  if (state->IsClosed.load()) return;
  if (ec) {
    Log::Warning("ConnectCallback Err: {0}, StackTrace: {1}", ec.message(), Trace());
    CloseFromCallback(state);
    return;
  }
  state->Connected.store(true);
  StartReceive(state);
  NetEvents::AddConnEvent(ConnEvent::Connected);
}

void SocketClient::StartReceive(const StatePtr& state) {
  ByteBuffer& reader = state->Reader;
  state->WorkSocket.async_read_some(
      asio::buffer(reader.Data() + reader.WritePosition(), static_cast<size_t>(reader.Size() - reader.WritePosition())),
      [this, state](const asio::error_code& ec, size_t n) { ReceiveCallback(state, ec, n); });
}

void SocketClient::ReceiveCallback(const StatePtr& state, const asio::error_code& ec, size_t bytesRead) {
  if (state->IsClosed.load() || tryConnecting_.load()) return;
  try {
    if (ec == asio::error::eof || (!ec && bytesRead == 0)) {
      Log::Error("ReceiveCallback failed, bytesRead = 0");
      CloseFromCallback(state);
      return;
    }
    if (ec) throw asio::system_error(ec);
    ByteBuffer& reader = state->Reader;
    reader.MoveWritePosition(static_cast<int32_t>(bytesRead));
    decoder_.OnReceive(reader, sink_);
    reader.ResetIndex();
    if (reader.Count() == reader.Size()) {
      reader.FastExpandBuffer(kReaderGrowth);
      Log::Error("ReaderSize not enough,FastExpandBuffer");
    }
    StartReceive(state);
  } catch (const std::exception& e) {
    Log::Error("ReceiveCallback Err: {0}, StackTrace: {1}", e.what(), Trace());
    CloseFromCallback(state);
  }
}

void SocketClient::WriteMessage(std::span<const uint8_t> message, std::string_view msgName, int32_t reqId) {
  StatePtr state = Current();
  if (!state || state->IsClosed.load() || !state->Connected.load()) {
    Log::Warning("WriteMessage failed, workSocket is disconnected!");
    CloseSocket(true);
    return;
  }
  try {
    std::unique_ptr<ByteBuffer> writer = state->PopWriter();
    EncodeNameFrame(*writer, message, msgName, reqId);
    Send(state, std::move(writer));
  } catch (const std::exception& e) {
    Log::Warning("WriteMessage Err: {0}, StackTrace: {1}", e.what(), Trace());
    CloseSocket(true);
  }
}

void SocketClient::WriteMessageEx(const void* message, int32_t messageLen, uint32_t msgId, int32_t reqId) {
  StatePtr state = Current();
  if (!state || state->IsClosed.load() || !state->Connected.load()) {
    Log::Warning("WriteMessage failed, workSocket is disconnected!");
    CloseSocket(true);
    return;
  }
  try {
    std::unique_ptr<ByteBuffer> writer = state->PopWriter();
    EncodeIdFrame(*writer, message, messageLen, msgId, reqId);
    Send(state, std::move(writer));
  } catch (const std::exception& e) {
    Log::Warning("WriteMessage Err: {0}, StackTrace: {1}", e.what(), Trace());
    CloseSocket(true);
  }
}

// Frames are queued on the worker in the order their sends started and leave one by one.
void SocketClient::Send(const StatePtr& state, std::unique_ptr<ByteBuffer> writer) {
  asio::post(io_, [this, state, writer = std::move(writer)]() mutable {
    if (state->IsClosed.load()) return;
    state->SendQueue.push_back(std::move(writer));
    if (state->SendQueue.size() == 1) StartSend(state);
  });
}

void SocketClient::StartSend(const StatePtr& state) {
  ByteBuffer& writer = *state->SendQueue.front();
  asio::async_write(state->WorkSocket, asio::buffer(writer.Data(), static_cast<size_t>(writer.Count())),
                    [this, state](const asio::error_code& ec, size_t) { SendCallback(state, ec); });
}

void SocketClient::SendCallback(const StatePtr& state, const asio::error_code& ec) {
  if (state->SendQueue.empty()) return;
  std::unique_ptr<ByteBuffer> writer = std::move(state->SendQueue.front());
  state->SendQueue.pop_front();
  if (state->IsClosed.load()) return;  // the writer is dropped
  state->PushWriter(std::move(writer));
  if (ec) {
    Log::Warning("SendCallback Err: {0}, StackTrace: {1}", ec.message(), Trace());
    CloseFromCallback(state);
    return;
  }
  if (!state->SendQueue.empty()) StartSend(state);
}

void SocketClient::CloseSocket(bool dispatchEvent) {
  std::lock_guard lock(currentLock_);
  CloseStateLocked(current_, dispatchEvent);
}

void SocketClient::CloseFromCallback(const StatePtr& state) {
  std::lock_guard lock(currentLock_);
  CloseStateLocked(state, state == current_);
}

// Marks the state closed and releases its socket on the worker (a socket still connecting
// is closed too, which ends its pending connect).
void SocketClient::CloseStateLocked(const StatePtr& state, bool dispatchEvent) {
  if (state && !state->IsClosed.exchange(true)) {
    state->ClearWriter();
    const bool wasConnected = state->Connected.exchange(false);
    asio::post(io_, [state, wasConnected] {
      asio::error_code ec;
      if (wasConnected) state->WorkSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      if (ec && ec != asio::error::not_connected) {
        Log::Warning("CloseSocket Err: {0}, StackTrace: {1}", ec.message(), Trace());
      }
      asio::error_code closeError;
      state->WorkSocket.close(closeError);
      if (closeError) Log::Warning("CloseSocket Err: {0}, StackTrace: {1}", closeError.message(), Trace());
    });
  }
  if (dispatchEvent && !tryConnecting_.load()) NetEvents::AddConnEvent(ConnEvent::Disconnected);
}

void SocketClient::Reconnect() {
  if (tryConnecting_.load()) return;
  if (IsConnected()) CloseSocket(false);
  ConnectServer(serverHost_, serverPort_);
}

bool SocketClient::IsConnected() const {
  StatePtr state = Current();
  return state && !state->IsClosed.load() && state->Connected.load();
}

}  // namespace shell
