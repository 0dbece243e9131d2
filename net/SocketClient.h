#pragma once
// The one TCP connection to the game server. Resolve, connect, receive and send run
// asynchronously on one socket worker thread; received frames are decoded there and their
// messages handed to NetEvents, connection changes reported as ConnEvent values.
// The public operations are for the main thread.
#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "net/FrameCodec.h"
#include "net/StateObject.h"

namespace shell {

class SocketClient {
 public:
  static constexpr int32_t PkgSize = 4;
  static constexpr int kSocketTimeoutMs = 4000;
  static constexpr int32_t kReaderGrowth = 65536;
  // Setting: the largest server frame length accepted (default 16 MiB).
  static constexpr const char* kMaxFrameLengthSetting = "net.max_frame_length";

  SocketClient();
  // Closes the connection without an event and stops the worker.
  ~SocketClient();
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  // Starts an attempt and returns at once; ignored while an attempt is in progress.
  void ConnectServer(const std::string& host, int32_t port);
  void Reconnect();
  bool IsConnected() const;
  // Sends a name-addressed frame.
  void WriteMessage(std::span<const uint8_t> message, std::string_view msgName, int32_t reqId);
  // Sends an id-addressed frame of `messageLen` bytes copied from `message`.
  void WriteMessageEx(const void* message, int32_t messageLen, uint32_t msgId, int32_t reqId);
  void Close(bool dispatchEvent) { CloseSocket(dispatchEvent); }
  void CloseSocket(bool dispatchEvent);

  const std::string& serverHost() const { return serverHost_; }
  int32_t serverPort() const { return serverPort_; }
  bool tryConnecting() const { return tryConnecting_.load(); }

 private:
  using StatePtr = std::shared_ptr<StateObject>;
  StatePtr Current() const;
  void CloseStateLocked(const StatePtr& state, bool dispatchEvent);
  // A completion of `state` failed: closes it, with an event only while it is current.
  void CloseFromCallback(const StatePtr& state);
  void ConnectServerErr(const StatePtr& state, const std::string& message);
  void OnResolved(const StatePtr& state, const asio::error_code& ec, asio::ip::tcp::resolver::results_type results);
  void TryConnect(const StatePtr& state, std::shared_ptr<std::vector<asio::ip::tcp::endpoint>> endpoints, size_t index);
  void ConnectCallback(const StatePtr& state, const asio::error_code& ec);
  void StartReceive(const StatePtr& state);
  void ReceiveCallback(const StatePtr& state, const asio::error_code& ec, size_t bytesRead);
  void Send(const StatePtr& state, std::unique_ptr<ByteBuffer> writer);
  void StartSend(const StatePtr& state);
  void SendCallback(const StatePtr& state, const asio::error_code& ec);

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::ip::tcp::resolver resolver_;

  mutable std::mutex currentLock_;
  StatePtr current_;
  std::atomic<bool> tryConnecting_{false};
  std::string serverHost_;
  int32_t serverPort_ = 0;

  FrameDecoder decoder_;  // socket worker only
  FrameDecoder::MessageSink sink_;
  std::thread worker_;
};

}  // namespace shell
