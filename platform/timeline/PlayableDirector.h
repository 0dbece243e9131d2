#pragma once
// The director: a component that plays one timeline asset on its scene object. Play builds
// an evaluation graph from the asset (a behaviour per clip, a mixer per track); while
// playing, the director advances its time on the frame loop by the scaled or unscaled frame
// time (times its speed) and evaluates the graph; in manual mode only Evaluate moves it.
// At the end the wrap mode holds the last frame, loops, or stops. Each track is an output
// named by its stream name (the track name) and bound to a scene object; named scene
// references resolve the objects that clip fields name. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Event.h"
#include "platform/scene/Component.h"
#include "platform/timeline/TimelineAsset.h"

namespace shell {

enum class DirectorWrapMode { Hold = 0, Loop = 1, None = 2 };
enum class DirectorUpdateMode { GameTime = 0, UnscaledGameTime = 1, Manual = 2 };
enum class PlayState { Stopped = 0, Playing = 1, Paused = 2 };

struct PlayableOutput {
  std::string streamName;
  TrackAsset* sourceObject = nullptr;
};

class PlayableDirector;

// A view of a director's evaluation graph; reads as invalid once the graph is torn down.
class PlayableGraph {
 public:
  PlayableGraph() = default;
  explicit PlayableGraph(PlayableDirector* director, uint64_t generation);
  bool IsValid() const;
  bool IsPlaying() const;
  bool IsDone() const;
  // Advances the graph's director by `deltaTime` seconds and evaluates it.
  void Evaluate(double deltaTime = 0) const;
  PlayableDirector* GetResolver() const;

 private:
  Ref<PlayableDirector> director_;
  uint64_t generation_ = 0;
};

class PlayableDirector final : public Component {
 public:
  PlayableDirector();
  ~PlayableDirector() override;

  TimelineAsset* playableAsset() const { return asset_.Get(); }
  // Changing the asset tears down the graph of the old one.
  void SetPlayableAsset(TimelineAsset* asset);
  std::vector<PlayableOutput> outputs() const;

  void Play();
  void Play(TimelineAsset* asset);
  void Pause();
  void Resume();
  void Stop();
  // Evaluates the graph at the current time (building it if needed) without advancing.
  void Evaluate();
  // Builds the graph now if there is none (Play does it on its own).
  void RebuildGraph();

  double time() const { return time_; }
  void SetTime(double t);
  double duration() const;
  PlayState state() const { return state_; }
  DirectorWrapMode extrapolationMode() const { return wrap_; }
  void SetExtrapolationMode(DirectorWrapMode m) { wrap_ = m; }
  DirectorUpdateMode timeUpdateMode() const { return updateMode_; }
  void SetTimeUpdateMode(DirectorUpdateMode m) { updateMode_ = m; }
  double speed() const { return speed_; }
  void SetSpeed(double s) { speed_ = s; }
  bool playOnAwake() const { return playOnAwake_; }
  void SetPlayOnAwake(bool v) { playOnAwake_ = v; }

  PlayableGraph playableGraph() const;

  // Track bindings (key: a track of the asset).
  void SetGenericBinding(Object* key, Object* value);
  Object* GetGenericBinding(Object* key) const;
  void ClearGenericBinding(Object* key);
  // Scene references named by clip fields.
  void SetReferenceValue(const std::string& id, Object* value);
  Object* GetReferenceValue(const std::string& id) const;
  void ClearReferenceValue(const std::string& id);
  // Authored bindings and references by scene path ("Lamp/Bulb" below the topmost ancestor
  // of the director's object, "." for that ancestor), resolved when the graph is built:
  // a template's components are made before its children exist.
  void SetBindingPath(const std::string& streamName, std::string path);
  void SetReferencePath(const std::string& id, std::string path);

  Event<PlayableDirector*> played;
  Event<PlayableDirector*> paused;
  Event<PlayableDirector*> stopped;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  friend class PlayableGraph;
  struct Graph;
  void BuildGraph();
  void Advance(double delta, bool frameLoop);
  void EvaluateGraph(double delta);
  static void TearDown(PlayableDirector& d, Graph& g);

  Ref<TimelineAsset> asset_;
  std::unique_ptr<Graph> graph_;
  uint64_t generation_ = 0;
  double time_ = 0;
  PlayState state_ = PlayState::Stopped;
  DirectorWrapMode wrap_ = DirectorWrapMode::None;
  DirectorUpdateMode updateMode_ = DirectorUpdateMode::GameTime;
  double speed_ = 1.0;
  bool playOnAwake_ = false;
  bool evaluating_ = false;
  std::vector<std::unique_ptr<Graph>> dying_;  // stopped during an evaluation
  std::map<uint64_t, Ref<Object>> bindings_;  // by track handle
  std::map<std::string, Ref<Object>, std::less<>> references_;
  std::vector<std::pair<std::string, std::string>> bindingPaths_, referencePaths_;
  void ResolvePaths();
};

}  // namespace shell
