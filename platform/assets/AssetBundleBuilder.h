#pragma once
// Writes bundle files in our container format (docs/BUNDLE_FORMAT.md); used by the content
// packer and by tests. The output depends only on the set of assets added, not on the
// order of Add calls, so building twice from the same input gives the same bytes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"

namespace shell {

class AssetBundleBuilder {
 public:
  // Adds an asset. Throws std::invalid_argument for an empty, too long or non-lower-case
  // name, or for a second asset of the same name and kind.
  void Add(std::string name, AssetKind kind, std::vector<uint8_t> payload);
  size_t size() const { return assets_.size(); }
  bool empty() const { return assets_.empty(); }
  // The complete bundle bytes (header, table, payloads in table order).
  std::vector<uint8_t> Build() const;

 private:
  struct Item {
    std::string name;
    AssetKind kind;
    std::vector<uint8_t> payload;
  };
  std::vector<Item> assets_;
};

}  // namespace shell
