#pragma once
// A received server message waiting for the main thread. A message owns its body buffer
// for its whole life; idle messages belong to the MessagePool.
#include <cstdint>
#include <string>

#include "net/ByteBuffer.h"

namespace shell {

struct Message {
  // `capacity`: initial size of the body buffer (little-endian; only raw bytes go in).
  explicit Message(int32_t capacity) : Data(capacity, true) {}

  int32_t PacketId = -1;
  std::string MsgName;
  int32_t ReqId = -1;
  ByteBuffer Data;  // one body from index 0: WritePosition is the body length
};

// Connection change reported by the socket client.
enum class ConnEvent : int32_t { Connected = 0, Disconnected = 1 };

}  // namespace shell
