#pragma once
// A text asset: an opaque byte string (scripts, configuration, translations) with its text.
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

class TextAsset final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Text;
  explicit TextAsset(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  AssetKind kind() const override { return kKind; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return {bytes_.begin(), bytes_.end()}; }

  // The payload is the bytes themselves.
  static std::unique_ptr<TextAsset> Decode(const std::string& name, std::span<const uint8_t> payload) {
    auto a = std::make_unique<TextAsset>(std::vector<uint8_t>(payload.begin(), payload.end()));
    a->SetName(name);
    return a;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace shell
