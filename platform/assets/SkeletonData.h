#pragma once
// Skeleton data of the 2D skeletal animation package, kept as the bytes the package reads.
#include <span>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

class SkeletonData final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::SkeletonData;
  explicit SkeletonData(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  AssetKind kind() const override { return kKind; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // The payload is the bytes themselves.
  static std::unique_ptr<SkeletonData> Decode(const std::string& name, std::span<const uint8_t> payload) {
    auto a = std::make_unique<SkeletonData>(std::vector<uint8_t>(payload.begin(), payload.end()));
    a->SetName(name);
    return a;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace shell
