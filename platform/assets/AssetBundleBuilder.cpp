#include "platform/assets/AssetBundleBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "platform/assets/AssetBundleFormat.h"
#include "platform/assets/AssetData.h"

namespace shell {

namespace fmt = bundle_format;

namespace {
uint32_t Crc32(const std::vector<uint8_t>& b) {
  uLong c = crc32(0L, Z_NULL, 0);
  size_t off = 0;
  while (off < b.size()) {
    uInt chunk = static_cast<uInt>(std::min<size_t>(b.size() - off, 0x40000000u));
    c = crc32(c, b.data() + off, chunk);
    off += chunk;
  }
  return static_cast<uint32_t>(c);
}
}  // namespace

void AssetBundleBuilder::Add(std::string name, AssetKind kind, std::vector<uint8_t> payload) {
  if (name.empty() || name.size() > fmt::kMaxNameLength)
    throw std::invalid_argument("bundle asset name must have 1 to 1024 bytes: '" + name + "'");
  for (char c : name)
    if (c == '\0' || (c >= 'A' && c <= 'Z'))
      throw std::invalid_argument("bundle asset name must be lower case: '" + name + "'");
  if (!IsKnownAssetKind(static_cast<uint8_t>(kind))) throw std::invalid_argument("unknown asset kind");
  for (const Item& i : assets_)
    if (i.name == name && i.kind == kind)
      throw std::invalid_argument(std::string("duplicate ") + AssetKindName(kind) + " '" + name + "' in one bundle");
  assets_.push_back({std::move(name), kind, std::move(payload)});
}

std::vector<uint8_t> AssetBundleBuilder::Build() const {
  std::vector<const Item*> order;
  for (const Item& i : assets_) order.push_back(&i);
  std::sort(order.begin(), order.end(),
            [](const Item* a, const Item* b) { return std::tie(a->name, a->kind) < std::tie(b->name, b->kind); });

  AssetDataWriter table;
  uint64_t offset = 0;
  for (const Item* i : order) {
    table.U16(static_cast<uint16_t>(i->name.size()));
    table.Raw({reinterpret_cast<const uint8_t*>(i->name.data()), i->name.size()});
    table.U8(static_cast<uint8_t>(i->kind));
    table.U8(0);
    table.U64(offset);
    table.U64(i->payload.size());
    table.U32(Crc32(i->payload));
    offset += i->payload.size();
  }
  if (table.bytes().size() > fmt::kMaxTableSize || order.size() > fmt::kMaxEntries)
    throw std::invalid_argument("too many assets for one bundle");

  AssetDataWriter header;
  header.Raw(fmt::kMagic);
  header.U16(fmt::kVersion);
  header.U16(0);
  header.U32(static_cast<uint32_t>(order.size()));
  header.U32(static_cast<uint32_t>(table.bytes().size()));
  header.U64(offset);
  header.U32(Crc32(table.bytes()));
  header.U32(Crc32(header.bytes()));

  std::vector<uint8_t> out = header.Take();
  out.insert(out.end(), table.bytes().begin(), table.bytes().end());
  out.reserve(out.size() + offset);
  for (const Item* i : order) out.insert(out.end(), i->payload.begin(), i->payload.end());
  return out;
}

}  // namespace shell
