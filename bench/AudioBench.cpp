// Mixer capacity: CPU time to mix 32 voices for one second of 48 kHz stereo output (and to
// only move them along when nothing is written), and the main-thread cost of a play call.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/EventSystem.h"
#include "platform/audio/SoundBank.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/AudioCapture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

// 32 looping voices: mono 48 kHz at pitch 1, stereo 44.1 kHz, and mono at pitch 1.25.
std::vector<AudioMixer::Voice> Voices(int count) {
  auto mono = std::make_shared<std::vector<float>>(48000);
  auto stereo = std::make_shared<std::vector<float>>(44100 * 2);
  for (size_t i = 0; i < mono->size(); ++i) (*mono)[i] = 0.01f * std::sin(float(i) * 0.1f);
  for (size_t i = 0; i < stereo->size(); ++i) (*stereo)[i] = 0.01f * std::sin(float(i) * 0.07f);
  std::vector<AudioMixer::Voice> v;
  for (int k = 0; k < count; ++k) {
    AudioMixer::Voice voice;
    voice.id = uint32_t(k + 1);
    const int kind = k % 3;
    voice.samples = kind == 1 ? VoiceSamples{stereo, 2, 44100} : VoiceSamples{mono, 1, 48000};
    voice.state.loop = true;
    voice.state.step = kind == 0 ? 1.0 : kind == 1 ? 44100.0 / 48000.0 : 1.25;
    voice.state.gain = 0.5f;
    v.push_back(std::move(voice));
  }
  return v;
}

void MixOneSecond(benchmark::State& state, bool render) {
  const int count = int(state.range(0));
  auto voices = Voices(count);
  std::vector<float> block(512 * 2);
  int64_t pos = 0;
  for (auto _ : state) {
    for (int f = 0; f < AudioMixer::kRate; f += 512) {
      std::fill(block.begin(), block.end(), 0.f);
      AudioMixer::MixVoices(voices, pos, 512, block.data(), render);
      pos += 512;
    }
    benchmark::DoNotOptimize(block.data());
  }
  // The figure counts only if the voices were mixed: sound when rendering, silence otherwise.
  float peak = 0;
  for (float v : block) peak = std::max(peak, std::fabs(v));
  if (render && peak <= 0) state.SkipWithError("the mix wrote silence");
  if (!render && peak != 0) state.SkipWithError("advancing without output wrote samples");
  // One iteration is one second of audio: its time is the share of one core the mix takes.
  state.counters["voice_seconds_per_cpu_second"] =
      benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MixOneSecond(benchmark::State& state) { MixOneSecond(state, true); }
BENCHMARK(BM_MixOneSecond)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_AdvanceOneSecondSilently(benchmark::State& state) { MixOneSecond(state, false); }
BENCHMARK(BM_AdvanceOneSecondSilently)->Arg(32)->Unit(benchmark::kMicrosecond);

// Main thread: Play on a source whose clip is already converted, with a live mixer thread.
void BM_PlayCall(benchmark::State& state) {
  test::VirtualEngine engine(1.0 / 50);
  AudioMixer mixer(engine.engine());
  auto wav = test::ToneWav(0.2);
  AudioClip* clip = AssetStore::Adopt(AudioClip::Decode("t", wav));
  auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
  s->SetClip(clip);
  int n = 0;
  for (auto _ : state) {
    s->Play();
    if (++n % 1024 == 0) mixer.Advance();  // lets the thread drain the queue
  }
  mixer.Drain();
  if (!s->isPlaying()) state.SkipWithError("the source does not play");
}
BENCHMARK(BM_PlayCall);

// The whole path with output: 32 sources played through the engine for one second of its
// time, mixed on the mixer thread into a WAV file. Fails when the file does not hold exactly
// the second that was mixed, or holds silence.
void BM_MixOneSecondToWav(benchmark::State& state) {
  test::TempDir dir;
  const auto wavPath = dir.path() / "out.wav";
  auto wav = test::ToneWav(0.5);
  AudioClip* clip = AssetStore::Adopt(AudioClip::Decode("t", wav));
  int64_t frames = 0;
  for (auto _ : state) {
    test::VirtualEngine engine(1.0 / 50);
    {
      AudioMixer mixer(engine.engine(), wavPath);
      for (int i = 0; i < 32; ++i) {
        auto* src = SceneObject::Create("s")->AddComponent<AudioSource>();
        src->SetClip(clip);
        src->SetLoop(true);
        src->SetVolume(0.02f);
        src->Play();
      }
      engine.Step(50);
      mixer.Drain();
    }
    test::AudioCapture out(wavPath);
    frames = out.frames();
    if (out.FirstSound() < 0) state.SkipWithError("the WAV file holds silence");
  }
  if (std::abs(frames - AudioMixer::kRate) > AudioMixer::kRate / 50)
    state.SkipWithError(("the WAV file holds " + std::to_string(frames) + " frames, not one second").c_str());
}
BENCHMARK(BM_MixOneSecondToWav)->Unit(benchmark::kMillisecond);

// Main thread: an event started by path through the event system (instance made, started,
// released), with a live mixer thread.
void BM_EventPlayCall(benchmark::State& state) {
  test::VirtualEngine engine(1.0 / 50);
  AudioMixer mixer(engine.engine());
  auto bank = SoundBank::Pack(R"({"bank": "b", "events": [{"path": "event:/T", "sounds": ["t.wav"]}]})",
                              {{"t.wav", test::ToneWav(0.2)}});
  EventSystem& events = EventSystem::Instance();
  events.SetFileReader([&](const std::string&) { return std::optional<std::vector<uint8_t>>(bank); });
  events.LoadBank("b", "");
  int n = 0;
  for (auto _ : state) {
    EventHandle h = events.CreateInstance("event:/T");
    events.Start(h);
    events.Release(h);
    if (++n % 1024 == 0) mixer.Advance();
  }
  mixer.Drain();
  events.UnloadAll();
}
BENCHMARK(BM_EventPlayCall);

}  // namespace
}  // namespace shell

LUMORA_BENCHMARK_MAIN()
