#include "platform/timeline/TimelineAsset.h"

#include "platform/assets/Asset.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(TimelineAsset) {
  lua::Class<ClipAsset>("ClipAsset", "The authored asset of a timeline clip")
      .NotAddable()
      .Property("name", &ClipAsset::name)
      .Property("type", &ClipAsset::type, "The clip kind name");
  lua::Class<TrackAsset>("TrackAsset", "A timeline track: its clips in order")
      .Property("name", &TrackAsset::name)
      .Property("type", &TrackAsset::type, "The track kind name")
      .Property("clipCount", [](const TrackAsset& t) { return t.clips().size(); })
      .Method("GetClipAsset", [](const TrackAsset& t, size_t i) -> ClipAsset* {
        return i >= 1 && i <= t.clips().size() ? t.clips()[i - 1].asset.get() : nullptr;
      }, "(index) The asset of the clip at index (1-based), or nil")
      .Method("GetClipStart", [](const TrackAsset& t, size_t i) {
        if (i < 1 || i > t.clips().size()) throw std::out_of_range("clip index out of range");
        return t.clips()[i - 1].start;
      }, "(index) Start of a clip, seconds")
      .Method("GetClipDuration", [](const TrackAsset& t, size_t i) {
        if (i < 1 || i > t.clips().size()) throw std::out_of_range("clip index out of range");
        return t.clips()[i - 1].duration;
      }, "(index) Length of a clip, seconds");
  lua::Class<TimelineAsset>("TimelineAsset", "Tracks of clips laid out in time")
      .Property("name", &TimelineAsset::name)
      .Property("duration", &TimelineAsset::duration)
      .Property("trackCount", [](const TimelineAsset& a) { return a.tracks().size(); })
      .Method("GetTrack", [](const TimelineAsset& a, size_t i) -> TrackAsset* {
        return i >= 1 && i <= a.tracks().size() ? a.tracks()[i - 1].get() : nullptr;
      }, "(index) The track at index (1-based), or nil")
      .Static("FromJson", [](const std::string& text, std::optional<std::string> name) -> TimelineAsset* {
        return AssetStore::Adopt(TimelineAsset::FromJson(std::string_view(text), name.value_or("")));
      }, "(text, name) Parses an authored timeline; raises on malformed text");
}

}  // namespace shell
