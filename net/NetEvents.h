#pragma once
// The process-wide hand-over between the socket worker and the main thread: the pool of
// received messages and the two concurrent FIFOs (connection events, messages) that the
// network manager drains once per frame. Producers run on the socket worker (and the main
// thread for connection events); the consumer is the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "net/ByteBuffer.h"
#include "net/Message.h"
#include "net/MessagePool.h"

namespace shell {

class NetEvents {
 public:
  static constexpr int32_t BufferSize = 8192;
  static constexpr int32_t BigBufferSize = 65536;

  // The single pool: 64 small messages of 8192 bytes, 8 big ones of 65536 bytes.
  static MessagePool& Pool();

  static void AddConnEvent(ConnEvent evt);
  // Copies `bufferLen` bytes at buffer's read position into a pooled message (from the big
  // queue when longer than BigBufferSize) and queues it.
  static void AddEvent(int32_t packetId, std::string_view msgName, int32_t reqId, const ByteBuffer& buffer, int32_t bufferLen);
  // Discards every pending event of both queues (discarded messages go back to the pool).
  static void CleanNetEvents();

  // Oldest pending event or message; the caller owns a taken message. Main thread (as are
  // CleanNetEvents and the counts).
  static std::optional<ConnEvent> TakeConnEvent();
  static std::unique_ptr<Message> TakeMessage();
  static size_t PendingConnEvents();
  static size_t PendingMessages();
};

}  // namespace shell
