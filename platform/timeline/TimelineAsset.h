#pragma once
// Timeline assets: named tracks of clips laid out in time, and markers. A clip has a start,
// a duration and a clip asset of some kind ("PauceClip", "MaterialClip", ...); a track has a
// name (its output's stream name) and a kind. Kinds are registered by the code that gives
// them behaviour: a clip kind makes its asset from the authored fields, a track kind makes
// the mixer that blends its clips. Unknown kinds load as plain assets without behaviour.
// Timelines are authored as JSON (docs/TIMELINE_FORMAT.md). Main thread only.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/scene/Object.h"
#include "platform/timeline/Playable.h"

namespace shell {

class TimelineFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The authored part of a clip: its kind and name, and the behaviour it creates for a graph.
class ClipAsset : public Object {
 public:
  ClipAsset() = default;
  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& type() const { return type_; }
  // The authored fields as stored (for kinds without their own class).
  const nlohmann::json& fields() const { return fields_; }
  // Called when a director builds its graph; null: the clip does nothing at run time.
  virtual std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector& /*director*/) const { return nullptr; }

 private:
  friend class TimelineAsset;
  std::string name_;
  std::string type_;
  nlohmann::json fields_;
};

struct TimelineClip {
  double start = 0;
  double duration = 0;
  // Blend-in and blend-out lengths; negative: the overlap with the previous (next) clip.
  double blendIn = -1;
  double blendOut = -1;
  std::unique_ptr<ClipAsset> asset;
  double end() const { return start + duration; }
};

class TrackAsset : public Object {
 public:
  const std::string& name() const { return name_; }
  const std::string& type() const { return type_; }
  const std::vector<TimelineClip>& clips() const { return clips_; }
  std::vector<TimelineClip>& mutableClips() { return clips_; }

 private:
  friend class TimelineAsset;
  std::string name_;
  std::string type_;
  std::vector<TimelineClip> clips_;
};

struct TimelineMarker {
  double time = 0;
  std::string name;
};

class TimelineAsset final : public Asset {
 public:
  static constexpr AssetKind kKind = AssetKind::Timeline;
  static constexpr size_t kMaxTracks = 4096;
  static constexpr size_t kMaxClips = 1u << 20;
  AssetKind kind() const override { return kKind; }
  // The authored length, or else the end of the last clip.
  double duration() const;
  void SetDuration(double seconds) { duration_ = seconds; }
  const std::vector<std::unique_ptr<TrackAsset>>& tracks() const { return tracks_; }
  const std::vector<TimelineMarker>& markers() const { return markers_; }

  // Adds a track (in output order) and clips to it; the kinds' factories make the assets.
  TrackAsset& AddTrack(std::string name, std::string type);
  ClipAsset& AddClip(TrackAsset& track, double start, double duration, const std::string& type,
                     const std::string& name, const nlohmann::json& fields = nlohmann::json::object());
  void AddMarker(double time, std::string name) { markers_.push_back({time, std::move(name)}); }

  // Deepest nesting accepted in an authored timeline (clip fields may hold deep values that
  // are kept, not interpreted).
  static constexpr int kMaxJsonDepth = 1000;
  // Parses an authored timeline; throws TimelineFormatError naming the bad place.
  static std::unique_ptr<TimelineAsset> FromJson(std::string_view text, std::string name = {});
  static std::unique_ptr<TimelineAsset> FromJson(const nlohmann::json& doc, std::string name = {});
  // The bundle payload: the authored JSON as UTF-8 text. Decode throws AssetDataError.
  static std::unique_ptr<TimelineAsset> Decode(const std::string& name, std::span<const uint8_t> payload);

  // Kind registries. A clip factory gets the authored fields; defaultDuration is used for
  // clips authored without a duration. A null factory removes the kind.
  using ClipFactory = std::function<std::unique_ptr<ClipAsset>(const nlohmann::json& fields)>;
  using MixerFactory = std::function<std::unique_ptr<TrackMixer>()>;
  static void RegisterClipKind(std::string type, ClipFactory factory, double defaultDuration = 1.0);
  static void RegisterTrackKind(std::string type, MixerFactory factory);
  static std::unique_ptr<TrackMixer> MakeMixer(const std::string& trackType);

 private:
  double duration_ = -1;
  size_t clipCount_ = 0;
  std::vector<std::unique_ptr<TrackAsset>> tracks_;
  std::vector<TimelineMarker> markers_;
};

}  // namespace shell
