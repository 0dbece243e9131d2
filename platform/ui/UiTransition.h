#pragma once
// A transition of a component: tracks that move a child's property (alpha, x, y, width,
// height) from one value to another over a span of time. Played by the root's frame step
// (UiComponent::AdvanceTransitions); time comes from there, never from a clock. Main thread.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Object.h"

namespace shell {

class UiComponent;

class UiTransition : public Object {
 public:
  enum class Property { Alpha, X, Y, Width, Height };
  struct Track {
    std::string target;  // child name; "" is the component itself
    Property property = Property::Alpha;
    float from = 0, to = 0;
    float delay = 0, duration = 0;
  };

  explicit UiTransition(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  void AddTrack(Track track) { tracks_.push_back(std::move(track)); }
  const std::vector<Track>& tracks() const { return tracks_; }
  // Length of the longest track in seconds.
  float totalDuration() const;

  // Starts from the beginning (applying every track's start value); `onComplete` runs once
  // when the last track ends. Playing again restarts without calling the old callback.
  void Play(std::function<void()> onComplete = {});
  // Stops; with `complete` the end values are applied and the callback runs.
  void Stop(bool complete = true);
  bool playing() const { return playing_; }
  // Moves the played time on by dt seconds.
  void Advance(float dt);

  UiComponent* owner = nullptr;
  // Transitions playing anywhere; the root's frame step does nothing while there are none.
  static int PlayingCount() { return playingCount_; }
  // Every transition playing now (on the root or in loose objects), in the order they started.
  static std::vector<Ref<UiTransition>> Playing();
  ~UiTransition() override;

 private:
  static inline int playingCount_ = 0;
  static std::vector<UiTransition*>& PlayingList();
  void SetPlaying(bool playing);
  void Apply(float time);
  std::string name_;
  std::vector<Track> tracks_;
  bool playing_ = false;
  float time_ = 0;
  std::function<void()> onComplete_;
};

}  // namespace shell
