#include "platform/timeline/TimelineAsset.h"

#include <cmath>
#include <map>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetData.h"
#include "platform/base/BoundedJson.h"

namespace shell {
namespace {

struct ClipKind {
  TimelineAsset::ClipFactory factory;
  double defaultDuration = 1.0;
};

std::map<std::string, ClipKind, std::less<>>& ClipKinds() {
  static std::map<std::string, ClipKind, std::less<>> kinds;
  return kinds;
}
std::map<std::string, TimelineAsset::MixerFactory, std::less<>>& TrackKinds() {
  static std::map<std::string, TimelineAsset::MixerFactory, std::less<>> kinds;
  return kinds;
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw TimelineFormatError(where + ": " + what);
}

double Seconds(const nlohmann::json& obj, const char* key, double fallback, const std::string& where,
               bool positive) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if (!it->is_number()) Fail(where, std::string(key) + " must be a number");
  double v = it->get<double>();
  if (!std::isfinite(v) || v < 0 || (positive && v == 0))
    Fail(where, std::string(key) + (positive ? " must be above 0" : " must not be negative"));
  return v;
}

std::string Text(const nlohmann::json& obj, const char* key, const std::string& where, bool required) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) Fail(where, std::string("missing ") + key);
    return {};
  }
  if (!it->is_string()) Fail(where, std::string(key) + " must be a string");
  return it->get<std::string>();
}

}  // namespace

double TimelineAsset::duration() const {
  if (duration_ >= 0) return duration_;
  double end = 0;
  for (auto& t : tracks_)
    for (auto& c : t->clips()) end = std::max(end, c.end());
  return end;
}

TrackAsset& TimelineAsset::AddTrack(std::string name, std::string type) {
  if (tracks_.size() >= kMaxTracks) throw TimelineFormatError("too many tracks");
  auto t = std::make_unique<TrackAsset>();
  t->name_ = std::move(name);
  t->type_ = std::move(type);
  tracks_.push_back(std::move(t));
  return *tracks_.back();
}

ClipAsset& TimelineAsset::AddClip(TrackAsset& track, double start, double duration, const std::string& type,
                                  const std::string& name, const nlohmann::json& fields) {
  if (clipCount_ >= kMaxClips) throw TimelineFormatError("too many clips");
  ++clipCount_;
  std::unique_ptr<ClipAsset> asset;
  auto& kinds = ClipKinds();
  auto kind = kinds.find(type);
  if (kind != kinds.end()) {
    asset = kind->second.factory(fields);
    if (duration <= 0) duration = kind->second.defaultDuration;
  }
  if (!asset) asset = std::make_unique<ClipAsset>();
  if (duration <= 0) duration = 1.0;
  asset->name_ = name.empty() ? type : name;
  asset->type_ = type;
  asset->fields_ = fields;
  TimelineClip clip;
  clip.start = start;
  clip.duration = duration;
  clip.asset = std::move(asset);
  track.clips_.push_back(std::move(clip));
  return *track.clips_.back().asset;
}

std::unique_ptr<TimelineAsset> TimelineAsset::FromJson(std::string_view text, std::string name) {
  nlohmann::json doc = BoundedJson::ParseOrDiscarded(text, kMaxJsonDepth);
  if (doc.is_discarded()) throw TimelineFormatError("timeline: not valid JSON");
  return FromJson(doc, std::move(name));
}

std::unique_ptr<TimelineAsset> TimelineAsset::FromJson(const nlohmann::json& doc, std::string name) {
  if (!doc.is_object()) Fail("timeline", "must be an object");
  auto tl = std::make_unique<TimelineAsset>();
  tl->SetName(name.empty() ? Text(doc, "name", "timeline", false) : std::move(name));
  tl->duration_ = Seconds(doc, "duration", -1, "timeline", false);
  auto tracks = doc.find("tracks");
  if (tracks != doc.end()) {
    if (!tracks->is_array()) Fail("timeline", "tracks must be an array");
    for (size_t i = 0; i < tracks->size(); ++i) {
      const auto& tj = (*tracks)[i];
      std::string where = "tracks[" + std::to_string(i) + "]";
      if (!tj.is_object()) Fail(where, "must be an object");
      TrackAsset& track = tl->AddTrack(Text(tj, "name", where, true), Text(tj, "type", where, false));
      auto clips = tj.find("clips");
      if (clips == tj.end()) continue;
      if (!clips->is_array()) Fail(where, "clips must be an array");
      for (size_t k = 0; k < clips->size(); ++k) {
        const auto& cj = (*clips)[k];
        std::string at = where + ".clips[" + std::to_string(k) + "]";
        if (!cj.is_object()) Fail(at, "must be an object");
        double start = Seconds(cj, "start", 0, at, false);
        double duration = Seconds(cj, "duration", 0, at, true);
        nlohmann::json fields = nlohmann::json::object();
        if (auto f = cj.find("fields"); f != cj.end()) {
          if (!f->is_object()) Fail(at, "fields must be an object");
          fields = *f;
        }
        try {
          tl->AddClip(track, start, duration, Text(cj, "type", at, true), Text(cj, "name", at, false), fields);
        } catch (const nlohmann::json::exception& e) {
          Fail(at, std::string("bad field: ") + e.what());
        } catch (const TimelineFormatError& e) {
          Fail(at, e.what());
        }
        TimelineClip& c = track.mutableClips().back();
        c.blendIn = cj.contains("blendIn") ? Seconds(cj, "blendIn", 0, at, false) : -1;
        c.blendOut = cj.contains("blendOut") ? Seconds(cj, "blendOut", 0, at, false) : -1;
      }
    }
  }
  auto markers = doc.find("markers");
  if (markers != doc.end()) {
    if (!markers->is_array()) Fail("timeline", "markers must be an array");
    for (size_t i = 0; i < markers->size(); ++i) {
      const auto& mj = (*markers)[i];
      std::string where = "markers[" + std::to_string(i) + "]";
      if (!mj.is_object()) Fail(where, "must be an object");
      tl->AddMarker(Seconds(mj, "time", 0, where, false), Text(mj, "name", where, false));
    }
  }
  return tl;
}

std::unique_ptr<TimelineAsset> TimelineAsset::Decode(const std::string& name, std::span<const uint8_t> payload) {
  try {
    return FromJson(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), name);
  } catch (const TimelineFormatError& e) {
    throw AssetDataError(e.what());
  }
}

namespace {
// Bundles decode timeline entries with the loader above.
const bool kDecoderInstalled = [] {
  AssetBundle::SetDecoder(AssetKind::Timeline, [](AssetBundle&, const AssetBundle::Entry& entry, std::span<const uint8_t> payload) {
    return AssetBundle::Decoded{TimelineAsset::Decode(entry.name, payload), {}};
  });
  return true;
}();
}  // namespace

void TimelineAsset::RegisterClipKind(std::string type, ClipFactory factory, double defaultDuration) {
  if (!factory)
    ClipKinds().erase(type);
  else
    ClipKinds()[std::move(type)] = {std::move(factory), defaultDuration};
}

void TimelineAsset::RegisterTrackKind(std::string type, MixerFactory factory) {
  if (!factory)
    TrackKinds().erase(type);
  else
    TrackKinds()[std::move(type)] = std::move(factory);
}

std::unique_ptr<TrackMixer> TimelineAsset::MakeMixer(const std::string& trackType) {
  auto& kinds = TrackKinds();
  auto it = kinds.find(trackType);
  return it == kinds.end() ? nullptr : it->second();
}

}  // namespace shell
