#include "tools/lumora-pack/TimelineImporter.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/base/BoundedJson.h"
#include "platform/timeline/TimelineAsset.h"
#include "tools/lumora-pack/PackError.h"

namespace shell::pack {

ImportedAsset ImportTimeline(const std::filesystem::path& file, const std::string& name, const std::string& where) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PackError(where + ": cannot read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  nlohmann::json doc;
  try {
    doc = BoundedJson::Parse(text, TimelineAsset::kMaxJsonDepth);
  } catch (const nlohmann::json::exception& e) {
    throw PackError(where + ": not valid JSON (" + e.what() + ")");
  }
  try {
    TimelineAsset::FromJson(doc, name);
  } catch (const TimelineFormatError& e) {
    throw PackError(where + ": " + e.what());
  }
  std::string compact = doc.dump();
  return {name, AssetKind::Timeline, std::vector<uint8_t>(compact.begin(), compact.end())};
}

}  // namespace shell::pack
