// Server frame decoder over arbitrary bytes: the stream is fed in pieces whose sizes come
// from the first input byte, exactly as the socket feeds its reader (append, decode,
// compact, grow when full). Every body byte handed out is read, so a view past its
// storage shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "net/FrameCodec.h"
#include "platform/base/EngineLog.h"

using namespace shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    EngineLog::SetMuted(true);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  data += 1;
  size -= 1;
  FrameDecoder decoder(1 << 20);
  ByteBuffer reader(256, false);
  volatile uint8_t sink = 0;
  const FrameDecoder::MessageSink onMessage = [&](int32_t, std::string_view name, int32_t, ByteBuffer& body, int32_t length) {
    for (char c : name) sink = sink + static_cast<uint8_t>(c);
    const uint8_t* p = body.Data() + body.ReadPosition();
    for (int32_t i = 0; i < length; ++i) sink = sink + p[i];
  };
  try {
    for (size_t at = 0; at < size; at += piece) {
      const size_t n = size - at < piece ? size - at : piece;
      if (reader.Size() - reader.WritePosition() < static_cast<int32_t>(n)) reader.FastExpandBuffer(static_cast<int32_t>(n));
      reader.Write(data + at, static_cast<int32_t>(n));
      decoder.OnReceive(reader, onMessage);
      reader.ResetIndex();
    }
  } catch (const std::exception&) {
    // A rejected frame drops the connection; nothing else to check.
  }
  return 0;
}
