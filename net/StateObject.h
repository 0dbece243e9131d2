#pragma once
// One connection attempt: the socket, the stream reader, the pool of idle writers and the
// closed flag. A new StateObject is made for every attempt and never becomes live again
// once closed; late completions of a closed state do nothing.
#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "net/ByteBuffer.h"

namespace shell {

class StateObject {
 public:
  static constexpr int32_t kReaderSize = 131072;
  static constexpr int32_t kWriterSize = 65536;
  static constexpr size_t kMaxIdleWriters = 2;

  explicit StateObject(asio::io_context& io) : WorkSocket(io) {}

  // Idle writer or a new big-endian 65536-byte one; UserData is this state, positions 0.
  // Main thread.
  std::unique_ptr<ByteBuffer> PopWriter();
  // Keeps at most two idle writers of at most 65536 bytes; drops (and logs) the rest.
  // Send-completion worker.
  void PushWriter(std::unique_ptr<ByteBuffer> writer);
  void ClearWriter();
  size_t IdleWriterCount() const;

  ByteBuffer Reader{kReaderSize, false};  // receive worker only
  std::atomic<bool> IsClosed{false};
  asio::ip::tcp::socket WorkSocket;  // touched on the socket worker only

  // Set when the connect completed, cleared when the state is closed or a transfer failed.
  std::atomic<bool> Connected{false};
  // Frames waiting to leave, in the order their sends were started (socket worker only).
  std::deque<std::unique_ptr<ByteBuffer>> SendQueue;

 private:
  mutable std::mutex writerLock_;
  std::deque<std::unique_ptr<ByteBuffer>> writerQueue_;
};

}  // namespace shell
