#include "net/FrameCodec.h"

#include <cstring>
#include <limits>
#include <string>

namespace shell {

namespace {

uint32_t CheckedFrameLength(int64_t length) {
  if (length > std::numeric_limits<int32_t>::max()) throw std::invalid_argument("frame too long for its length field");
  return static_cast<uint32_t>(length);
}

void PutU32(ByteArray& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

std::string ZlibText(const char* what, int code, const z_stream& z) {
  return std::string(what) + ": " + (z.msg ? z.msg : std::to_string(code));
}

}  // namespace

void EncodeNameFrame(ByteBuffer& writer, std::span<const uint8_t> body, std::string_view msgName, int32_t reqId) {
  if (msgName.size() > 0xFFFF) throw std::invalid_argument("message name longer than 65535 bytes");
  const uint32_t length = CheckedFrameLength(static_cast<int64_t>(body.size()) + static_cast<int64_t>(msgName.size()) + 6);
  writer.WriteUInt(length);
  writer.WriteUInt(static_cast<uint32_t>(reqId));
  writer.WriteString(msgName);
  writer.Write(body.data(), static_cast<int32_t>(body.size()));
}

void EncodeIdFrame(ByteBuffer& writer, const void* body, int32_t bodyLength, uint32_t msgId, int32_t reqId) {
  if (bodyLength < 0) throw std::invalid_argument("message length below 0");
  const uint32_t length = CheckedFrameLength(static_cast<int64_t>(bodyLength) + 9);
  writer.WriteUInt(length);
  writer.WriteUInt(static_cast<uint32_t>(reqId));
  writer.WriteUInt(msgId);
  writer.Write(body, bodyLength);
}

ByteArray GzipCompress(std::span<const uint8_t> data) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: deflateInit2 failed");
  ByteArray out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
  return out;
}

void EncodeServerFrame(ByteArray& out, int32_t packetId, std::span<const ServerMessage> messages, bool gzip) {
  ByteArray payload;
  PutU32(payload, static_cast<uint32_t>(packetId));
  for (const ServerMessage& m : messages) {
    PutU32(payload, CheckedFrameLength(6 + static_cast<int64_t>(m.name.size()) + static_cast<int64_t>(m.body.size())));
    PutU32(payload, static_cast<uint32_t>(m.reqId));
    payload.push_back(static_cast<uint8_t>(m.name.size() >> 8));
    payload.push_back(static_cast<uint8_t>(m.name.size()));
    payload.insert(payload.end(), m.name.begin(), m.name.end());
    payload.insert(payload.end(), m.body.begin(), m.body.end());
  }
  if (gzip) payload = GzipCompress(payload);
  PutU32(out, CheckedFrameLength(1 + static_cast<int64_t>(payload.size())));
  out.push_back(gzip ? 1 : 0);
  out.insert(out.end(), payload.begin(), payload.end());
}

FrameDecoder::FrameDecoder(int32_t maxFrameLength) : maxFrameLength_(maxFrameLength) {
  if (inflateInit2(&inflater_, 15 + 16) != Z_OK) throw std::runtime_error("gzip: inflateInit2 failed");
}

FrameDecoder::~FrameDecoder() { inflateEnd(&inflater_); }

bool FrameDecoder::HavePkg(const ByteBuffer& buffer) const {
  const int32_t count = buffer.Count();
  if (count < 4) return false;
  const uint8_t* p = buffer.Data() + buffer.ReadPosition();
  const int32_t length = static_cast<int32_t>(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
  if (length < 1) throw FrameError("server frame length " + std::to_string(length) + " below 1");
  if (length > maxFrameLength_)
    throw FrameError("server frame length " + std::to_string(length) + " above the limit of " + std::to_string(maxFrameLength_));
  return static_cast<int64_t>(count) >= static_cast<int64_t>(length) + 4;
}

void FrameDecoder::OnReceive(ByteBuffer& buffer, const MessageSink& sink) {
  while (HavePkg(buffer)) {
    const int32_t payloadLength = buffer.ReadInt() - 1;
    const bool compressed = buffer.ReadByte() == 1;
    if (compressed) {
      const int32_t at = buffer.ReadPosition();
      buffer.MoveReadPosition(payloadLength);
      UnzipBytes(buffer.Data() + at, payloadLength);
      tempBuffer_.SetBuffer(tempGzipBuffer_.Buffer(), 0, tempGzipBuffer_.WritePosition());
    } else {
      tempBuffer_.SetBuffer(buffer.Buffer(), buffer.ReadPosition(), payloadLength);
      buffer.MoveReadPosition(payloadLength);
    }
    OnReceivedMessage(tempBuffer_, sink);
  }
}

void FrameDecoder::OnReceivedMessage(ByteBuffer& payload, const MessageSink& sink) {
  const int32_t end = payload.WritePosition();
  if (end - payload.ReadPosition() < 4) throw FrameError("server frame payload shorter than its packet id");
  const int32_t packetId = payload.ReadInt();
  while (payload.ReadPosition() < end) {
    const int32_t left = end - payload.ReadPosition();
    if (left < 10) throw FrameError("server frame payload ends inside a message header");
    const int32_t k = payload.ReadInt();
    if (k < 6) throw FrameError("server message length " + std::to_string(k) + " smaller than its header");
    if (k > left - 4)
      throw FrameError("server message length " + std::to_string(k) + " runs past the payload (" + std::to_string(left - 4) + " bytes left)");
    const int32_t reqId = payload.ReadInt();
    const int32_t n = payload.ReadUshort();
    if (n > k - 6)
      throw FrameError("server message name of " + std::to_string(n) + " bytes longer than what is left (" + std::to_string(k - 6) + ")");
    const std::string_view name(reinterpret_cast<const char*>(payload.Data() + payload.ReadPosition()), static_cast<size_t>(n));
    payload.MoveReadPosition(n);
    const int32_t bodyLength = k - 6 - n;
    sink(packetId, name, reqId, payload, bodyLength);
    payload.MoveReadPosition(bodyLength);
  }
}

int32_t FrameDecoder::ReadInflated(uint8_t* out, int32_t max) {
  int32_t produced = 0;
  while (produced == 0) {
    if (memberEnded_) {
      if (inflater_.avail_in == 0) return 0;
      // Another gzip member follows the one that ended.
      const int rc = inflateReset(&inflater_);
      if (rc != Z_OK) throw std::runtime_error(ZlibText("gzip: inflateReset failed", rc, inflater_));
      memberEnded_ = false;
    }
    inflater_.next_out = out;
    inflater_.avail_out = static_cast<uInt>(max);
    const int rc = inflate(&inflater_, Z_NO_FLUSH);
    produced = max - static_cast<int32_t>(inflater_.avail_out);
    if (rc == Z_STREAM_END) {
      memberEnded_ = true;
    } else if (rc == Z_BUF_ERROR || (rc == Z_OK && produced == 0 && inflater_.avail_in == 0)) {
      throw std::runtime_error("gzip: stream truncated");
    } else if (rc != Z_OK) {
      throw std::runtime_error(ZlibText("gzip: inflate failed", rc, inflater_));
    }
  }
  return produced;
}

void FrameDecoder::UnzipBytes(const uint8_t* bytes, int32_t length) {
  const int rc = inflateReset(&inflater_);
  if (rc != Z_OK) throw std::runtime_error(ZlibText("gzip: inflateReset failed", rc, inflater_));
  memberEnded_ = false;
  inflater_.next_in = const_cast<Bytef*>(bytes);
  inflater_.avail_in = static_cast<uInt>(length);
  tempGzipBuffer_.ResetPosition();
  for (;;) {
    tempGzipBuffer_.FastExpandBuffer(kInflateStep);
    const int32_t n = ReadInflated(tempGzipBuffer_.Data() + tempGzipBuffer_.WritePosition(), kInflateStep);
    if (n <= 0) break;
    tempGzipBuffer_.MoveWritePosition(n);
    if (tempGzipBuffer_.WritePosition() > maxFrameLength_)
      throw FrameError("inflated server payload above the limit of " + std::to_string(maxFrameLength_));
  }
}

}  // namespace shell
