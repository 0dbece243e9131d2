#pragma once
// Game-server frame formats. All integers are big-endian.
//   client, name-addressed: u32 L = 6 + n + m | i32 reqId | u16 n | name | body
//   client, id-addressed:   u32 L = m + 9     | i32 reqId | u32 msgId | body
//   server: i32 L = 1 + payload length | u8 flag (1: gzip) | payload
//   payload (inflated): i32 packetId, then messages: i32 K = 6 + n + b | i32 reqId | u16 n | name | body
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string_view>

#include "net/ByteBuffer.h"

namespace shell {

// Appends a name-addressed client frame. Throws std::invalid_argument for a name longer
// than 65535 bytes or a frame that does not fit the length field.
void EncodeNameFrame(ByteBuffer& writer, std::span<const uint8_t> body, std::string_view msgName, int32_t reqId);
// Appends an id-addressed client frame (its length field counts m + 9).
void EncodeIdFrame(ByteBuffer& writer, const void* body, int32_t bodyLength, uint32_t msgId, int32_t reqId);

// One message of a server frame, for encoders (dev servers, tests, benchmarks).
struct ServerMessage {
  int32_t reqId = 0;
  std::string_view name;
  std::span<const uint8_t> body;
};
// Appends a server frame with the given messages; `gzip` compresses the payload.
void EncodeServerFrame(ByteArray& out, int32_t packetId, std::span<const ServerMessage> messages, bool gzip);
// gzip stream (RFC 1952) of `data`.
ByteArray GzipCompress(std::span<const uint8_t> data);

// A server frame that cannot be decoded safely; the connection is dropped.
class FrameError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Cuts a server byte stream into frames, inflates flagged payloads and splits them into
// messages. Reuses its views, inflate output and inflater, so decoding allocates nothing
// in the steady state. One thread at a time.
class FrameDecoder {
 public:
  static constexpr int32_t kDefaultMaxFrameLength = 16 * 1024 * 1024;
  static constexpr int32_t kGzipBufferSize = 131072;
  static constexpr int32_t kInflateStep = 8192;

  // Called per message; the body is the `bodyLength` bytes at body's read position, and
  // `msgName` points into the frame: both are valid only during the call.
  using MessageSink = std::function<void(int32_t packetId, std::string_view msgName, int32_t reqId,
                                         ByteBuffer& body, int32_t bodyLength)>;

  explicit FrameDecoder(int32_t maxFrameLength = kDefaultMaxFrameLength);
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  void SetMaxFrameLength(int32_t length) { maxFrameLength_ = length; }
  int32_t MaxFrameLength() const { return maxFrameLength_; }

  // True when a whole frame is unread. Throws FrameError for a frame length below 1 or
  // above the cap, as soon as the length field is there.
  bool HavePkg(const ByteBuffer& buffer) const;
  // Decodes every complete frame of `buffer` and consumes it. Throws FrameError for a
  // malformed frame and std::runtime_error for a broken gzip stream.
  void OnReceive(ByteBuffer& buffer, const MessageSink& sink);
  // Splits one payload (packet id, then messages) into the sink.
  void OnReceivedMessage(ByteBuffer& payload, const MessageSink& sink);
  // Inflates `length` gzip bytes into the reused output buffer (from index 0).
  void UnzipBytes(const uint8_t* bytes, int32_t length);
  const ByteBuffer& GzipBuffer() const { return tempGzipBuffer_; }

 private:
  // Up to `max` inflated bytes, 0 once every gzip member of the input has ended.
  int32_t ReadInflated(uint8_t* out, int32_t max);

  int32_t maxFrameLength_;
  bool memberEnded_ = false;
  ByteBuffer tempBuffer_{false};
  ByteBuffer tempGzipBuffer_{kGzipBufferSize, false};
  z_stream inflater_{};
};

}  // namespace shell
