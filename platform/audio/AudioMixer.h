#pragma once
// The PCM mixer: voices of float samples mixed at 48 kHz stereo on a thread of its own.
//
// The main thread sends commands through a lock-free queue and never waits for the mixer.
// Every command carries the sample position at which it takes effect: the engine's unscaled
// time of the frame that sent it, so what is mixed does not depend on how late the mixer
// thread runs. Once per frame the mixer is told to mix up to the frame's time. With an
// output file the mixed samples are written to it as a 32-bit float stereo WAV; without
// one the mixer only moves its voices along (nothing is mixed).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace shell {

class Engine;

// Samples a voice plays: interleaved floats, mono or stereo, at their own rate.
struct VoiceSamples {
  std::shared_ptr<const std::vector<float>> frames;
  int channels = 1;
  int frequency = 48000;
  int64_t FrameCount() const { return frames ? static_cast<int64_t>(frames->size()) / channels : 0; }
};

// How a voice plays from sample position `at` on: clip position `position` (in clip frames),
// advancing `step` clip frames per output frame.
struct VoiceState {
  int64_t at = 0;
  double position = 0;
  double step = 1;
  float gain = 1;
  bool loop = false;
  bool paused = false;
};

class AudioMixer {
 public:
  static constexpr int kRate = 48000;

  // Starts the mixer thread, mixes frames of `engine` and becomes the current mixer. With
  // an empty `outFile` nothing is written. Throws std::runtime_error when the file cannot
  // be created.
  explicit AudioMixer(Engine& engine, const std::filesystem::path& outFile = {});
  // Mixes up to the engine's time, finishes the file and stops the thread (waits for it).
  ~AudioMixer();
  AudioMixer(const AudioMixer&) = delete;
  AudioMixer& operator=(const AudioMixer&) = delete;

  // The live mixer, or null. Main thread.
  static AudioMixer* Current();

  // Sample position of the engine's current frame. Main thread.
  int64_t Now() const;

  // Voice commands; each takes effect at `state.at` (Now() or later). Main thread.
  uint32_t NewVoice() { return ++lastVoice_; }
  void Start(uint32_t voice, VoiceSamples samples, const VoiceState& state);
  void Update(uint32_t voice, const VoiceState& state);
  void Stop(uint32_t voice, int64_t at);
  void SetMasterGain(float gain);
  // Mixes up to Now(): sent by the frame hook; exposed for hosts without frames.
  void Advance();
  // Waits until the thread has handled every command sent so far. Shutdown and tests only.
  void Drain();

  // Figures read by the thread's owner after Drain(): frames mixed and voice frames mixed.
  int64_t mixedFrames() const { return mixedFrames_.load(); }
  int64_t voiceFrames() const { return voiceFrames_.load(); }

  // Mixes `frames` output frames of the voices into `out` (stereo, added to what is there)
  // from output position `pos`; voices that end are removed. Used by the thread; public for
  // the benchmark.
  struct Voice {
    uint32_t id = 0;
    VoiceSamples samples;
    VoiceState state;
  };
  static void MixVoices(std::vector<Voice>& voices, int64_t pos, int frames, float* out, bool render);

 private:
  struct Command;
  struct Node;
  void Push(Command cmd, bool wake);
  void Run();
  void MixTo(int64_t to);
  Voice* Find(uint32_t id);

  Engine& engine_;
  int hook_ = 0;
  uint32_t lastVoice_ = 0;
  std::atomic<Node*> head_;
  Node* tail_;  // mixer thread
  std::atomic<uint32_t> wake_{0};
  std::thread thread_;

  // Mixer thread state.
  std::vector<Voice> voices_;
  int64_t pos_ = -1;
  float master_ = 1;
  std::FILE* out_ = nullptr;
  int64_t written_ = 0;
  std::vector<float> block_;
  std::atomic<int64_t> mixedFrames_{0};
  std::atomic<int64_t> voiceFrames_{0};
};

}  // namespace shell
