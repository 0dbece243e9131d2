#pragma once
// Touch replays: a text file of timed finger events, played into TouchInput so that a
// touch session can be repeated exactly (docs/TOUCH_REPLAY.md describes the format).
// Main thread only.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/touch/TouchInput.h"

namespace shell {

class TouchReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TouchReplay {
 public:
  struct Entry {
    double time;  // seconds after the start of playback
    FingerEvent event;
  };

  // Parses replay text; throws TouchReplayError naming the line of the first fault.
  static std::vector<Entry> Parse(std::string_view text);
  // Reads and parses a file (at most 64 MiB).
  static std::vector<Entry> Load(const std::filesystem::path& file);

  // Plays entries into TouchInput: time 0 is the first frame after Play. Playback stops
  // when the returned handle is destroyed or every entry has been delivered.
  class Playback {
   public:
    explicit Playback(std::vector<Entry> entries);
    ~Playback();
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;
    bool Finished() const { return next_ >= entries_.size(); }
    size_t Delivered() const { return next_; }

   private:
    std::vector<Entry> entries_;
    size_t next_ = 0;
    double start_ = -1;
    int source_ = 0;
  };
  static std::unique_ptr<Playback> Play(std::vector<Entry> entries) {
    return std::make_unique<Playback>(std::move(entries));
  }
};

}  // namespace shell
