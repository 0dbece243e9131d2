// Bundle bytes from anywhere: a bundle (possibly wrapped) is opened, every asset of its
// table is loaded, and it is closed. Malformed input must be refused, never crash or leak.
// The first byte picks how the rest is used, so that the checks behind the checksums and
// the asset decoders are reached too:
//   0: the bytes as they are;  1: the same with the header and table checksums made valid;
//   2: assets built into a valid bundle from records { u8 kind, u16 length, payload }.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleBuilder.h"
#include "platform/base/EngineLog.h"
#include "platform/storage/BundleWrap.h"

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void Reseal(std::vector<uint8_t>& b) {
  if (b.size() < 32) return;
  uint32_t table = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16 | uint32_t(b[15]) << 24;
  if (table <= b.size() - 32) Put32(b, 24, uint32_t(crc32(0, b.data() + 32, table)));
  Put32(b, 28, uint32_t(crc32(0, b.data(), 28)));
}

std::vector<uint8_t> Built(const uint8_t* p, size_t n) {
  shell::AssetBundleBuilder builder;
  for (int i = 0; n >= 3; ++i) {
    uint8_t kind = uint8_t(p[0] % 12 + 1);
    size_t len = std::min<size_t>(size_t(p[1]) | size_t(p[2]) << 8, n - 3);
    builder.Add("a" + std::to_string(i), shell::AssetKind(kind), std::vector<uint8_t>(p + 3, p + 3 + len));
    p += 3 + len;
    n -= 3 + len;
  }
  return builder.Build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  if (size == 0) return 0;
  std::vector<uint8_t> bytes;
  switch (data[0] % 3) {
    case 0: bytes = shell::BundleWrap::Strip({data + 1, size - 1}); break;
    case 1:
      bytes.assign(data + 1, data + size);
      Reseal(bytes);
      break;
    default: bytes = Built(data + 1, size - 1); break;
  }
  shell::AssetBundle* b = shell::AssetBundle::LoadFromMemory(std::move(bytes));
  if (!b) return 0;
  for (const auto& e : std::vector<shell::AssetBundle::Entry>(b->entries())) b->LoadAsset(e.name, e.kind);
  b->Unload(true);
  shell::AssetStore::UnloadUnusedAssets();
  return 0;
}
