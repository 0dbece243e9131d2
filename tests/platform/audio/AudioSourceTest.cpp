// Audio sources through the mixer, measured in what the mixer wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/AudioCapture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TempDir.h"

namespace shell::test {
namespace {

AudioClip* MakeClip(double seconds, double amplitude = 0.5, int rate = 48000, int channels = 1) {
  auto wav = ToneWav(seconds, amplitude, rate, channels);
  return AssetStore::Adopt(AudioClip::Decode("tone", wav));
}

// An engine stepped at 50 frames per second with a mixer writing to a file; actions run in
// the first frame at or after their time.
class MixerRun {
 public:
  MixerRun() : engine_(1.0 / 50) { mixer_.emplace(engine_.engine(), dir_.path() / "out.wav"); }
  Engine& engine() { return engine_.engine(); }
  void At(double t, std::function<void()> fn) { actions_.push_back({t, std::move(fn), false}); }
  // Runs frames until `seconds`, then finishes the file and reads it.
  AudioCapture Finish(double seconds) {
    while (engine().unscaledTime() < seconds - 1e-9) {
      engine_.Step();
      for (auto& a : actions_)
        if (!a.done && engine().unscaledTime() >= a.t - 1e-9) {
          a.done = true;
          a.fn();
        }
    }
    mixer_.reset();
    return AudioCapture(dir_.path() / "out.wav");
  }

 private:
  struct Action {
    double t;
    std::function<void()> fn;
    bool done;
  };
  TempDir dir_;
  VirtualEngine engine_;
  std::optional<AudioMixer> mixer_;
  std::vector<Action> actions_;
};

TEST(AudioSource, StartTimeAndLevelFollowTheVolume) {
  const float volumes[] = {1.f, 0.5f, 0.1f};
  MixerRun run;
  AudioClip* clip = MakeClip(0.3);
  std::vector<AudioSource*> sources;
  for (size_t k = 0; k < 3; ++k) {
    auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
    s->SetClip(clip);
    s->SetVolume(volumes[k]);
    sources.push_back(s);
    run.At(0.2 + 0.5 * double(k), [s] { s->Play(); });
  }
  std::vector<bool> playingLate, playingAfter;
  for (size_t k = 0; k < 3; ++k) {
    run.At(0.2 + 0.5 * double(k) + 0.28, [&, k] { playingLate.push_back(sources[k]->isPlaying()); });
    run.At(0.2 + 0.5 * double(k) + 0.32, [&, k] { playingAfter.push_back(sources[k]->isPlaying()); });
  }
  AudioCapture cap = run.Finish(1.8);
  EXPECT_EQ(playingLate, std::vector<bool>({true, true, true}));
  EXPECT_EQ(playingAfter, std::vector<bool>({false, false, false}));
  for (size_t k = 0; k < 3; ++k) {
    const double t = 0.2 + 0.5 * double(k);
    SCOPED_TRACE(k);
    EXPECT_NEAR(double(cap.FirstSound(AudioCapture::Frame(t - 0.1))), double(AudioCapture::Frame(t)), 1);
    EXPECT_NEAR(cap.RmsDb(t + 0.05, t + 0.25), AudioCapture::Db(0.5 * volumes[k]) - 3.01, 0.5);
    EXPECT_EQ(cap.Peak(t + 0.301, t + 0.5), 0.f) << "silent after the clip";
  }
  EXPECT_EQ(cap.Peak(0, 0.2), 0.f);
}

struct Case {
  const char* name;
  std::function<void(MixerRun&, AudioSource&, AudioClip*&)> setup;
  double start, end;  // seconds of the first and last sound; start < 0: silence
  double silentFrom = 0, silentTo = 0;  // a stretch within that must be silent
};

TEST(AudioSource, PlaybackControls) {
  const Case cases[] = {
      {"plain", [](MixerRun& r, AudioSource& s, AudioClip*&) { r.At(0.1, [&s] { s.Play(); }); }, 0.1, 0.3},
      {"delayed", [](MixerRun& r, AudioSource& s, AudioClip*&) { r.At(0.1, [&s] { s.PlayDelayed(0.15); }); }, 0.25, 0.45},
      {"pitch 2", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         s.SetPitch(2);
         r.At(0.1, [&s] { s.Play(); });
       }, 0.1, 0.2},
      {"24 kHz clip", [](MixerRun& r, AudioSource& s, AudioClip*& c) {
         c = MakeClip(0.2, 0.5, 24000);
         s.SetClip(c);
         r.At(0.1, [&s] { s.Play(); });
       }, 0.1, 0.3},
      {"stereo clip", [](MixerRun& r, AudioSource& s, AudioClip*& c) {
         c = MakeClip(0.2, 0.5, 48000, 2);
         s.SetClip(c);
         r.At(0.1, [&s] { s.Play(); });
       }, 0.1, 0.3},
      {"paused and resumed", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         r.At(0.1, [&s] { s.Play(); });
         r.At(0.2, [&s] { s.Pause(); });
         r.At(0.4, [&s] { s.UnPause(); });
       }, 0.1, 0.5, 0.2, 0.4},
      {"looped until stopped", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         s.SetLoop(true);
         r.At(0.1, [&s] { s.Play(); });
         r.At(0.7, [&s] { s.Stop(); });
       }, 0.1, 0.7},
      {"stopped early", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         r.At(0.1, [&s] { s.Play(); });
         r.At(0.2, [&s] { s.Stop(); });
       }, 0.1, 0.2},
      {"started at a time", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         s.SetTime(0.15f);
         r.At(0.1, [&s] { s.Play(); });
       }, 0.1, 0.15},
      {"muted", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         s.SetMute(true);
         r.At(0.1, [&s] { s.Play(); });
       }, -1, -1},
      {"muted while playing", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         r.At(0.1, [&s] { s.Play(); });
         r.At(0.2, [&s] { s.SetMute(true); });
       }, 0.1, 0.2},
      {"listener paused", [](MixerRun& r, AudioSource& s, AudioClip*&) {
         AudioListener::SetPause(true);
         r.At(0.1, [&s] { s.Play(); });
       }, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClip* clip = MakeClip(0.2);
    MixerRun run;
    auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
    s->SetClip(clip);
    c.setup(run, *s, clip);
    AudioCapture cap = run.Finish(1.0);
    AudioListener::SetPause(false);
    if (c.start < 0) {
      EXPECT_EQ(cap.FirstSound(), -1);
      continue;
    }
    EXPECT_NEAR(double(cap.FirstSound()), double(AudioCapture::Frame(c.start)), 1);
    EXPECT_NEAR(double(cap.LastSound()), double(AudioCapture::Frame(c.end)), 3);
    if (c.silentTo > 0) {
      EXPECT_EQ(cap.Peak(c.silentFrom + 0.001, c.silentTo), 0.f);
    }
    SceneObject::DestroyImmediate(s->sceneObject());
  }
}

TEST(AudioSource, SumIsClippedNotWrapped) {
  MixerRun run;
  AudioClip* clip = MakeClip(0.2, 1.0);
  for (int k = 0; k < 3; ++k) {
    auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
    s->SetClip(clip);
    run.At(0.1, [s] { s->Play(); });
  }
  AudioCapture cap = run.Finish(0.4);
  EXPECT_FLOAT_EQ(cap.Peak(0.1, 0.3), 1.f);
  for (int64_t f = 0; f < cap.frames(); ++f) ASSERT_LE(std::fabs(cap.Left(f)), 1.f);
  // Sign follows the sum: a full-scale sine tripled stays positive where the sine is.
  EXPECT_GT(cap.Left(AudioCapture::Frame(0.1) + 12), 0.99f);
  EXPECT_LT(cap.Left(AudioCapture::Frame(0.1) + 36), -0.99f);
}

TEST(AudioSource, FinishesWithoutOutputOrMixer) {
  for (bool withMixer : {false, true}) {
    SCOPED_TRACE(withMixer);
    VirtualEngine engine(1.0 / 50);
    std::optional<AudioMixer> mixer;
    if (withMixer) mixer.emplace(engine.engine());
    auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
    s->SetClip(MakeClip(0.25));
    s->Play();
    engine.Step(12);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.24, 1e-4);
    engine.Step(1);
    EXPECT_FALSE(s->isPlaying());
    s->SetLoop(true);
    EXPECT_FALSE(s->isPlaying()) << "a finished play stays finished";
    if (mixer) {
      mixer->Drain();
      EXPECT_GE(mixer->mixedFrames(), AudioCapture::Frame(0.25));
    }
  }
}

// A 0.25 s 1 kHz stereo tone at amplitude 0.5, 44.1 kHz, encoded as Ogg Vorbis.
TEST(AudioClip, OggVorbisDecodesAndPlays) {
  std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/tests/platform/audio/fixtures/tone_1khz_44k_stereo.ogg",
                   std::ios::binary);
  std::vector<uint8_t> ogg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(ogg.empty());
  AudioClip* clip = AssetStore::Adopt(AudioClip::Decode("tone", ogg));
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->frequency(), 44100);
  EXPECT_NEAR(clip->length(), 0.25, 0.001);
  MixerRun run;
  auto* s = SceneObject::Create("s")->AddComponent<AudioSource>();
  s->SetClip(clip);
  run.At(0.1, [s] { s->Play(); });
  AudioCapture cap = run.Finish(0.5);
  EXPECT_NEAR(double(cap.FirstSound(0, 0.01f)), double(AudioCapture::Frame(0.1)), 48) << "within a millisecond";
  EXPECT_NEAR(double(cap.LastSound(0.01f)), double(AudioCapture::Frame(0.35)), 48);
  EXPECT_NEAR(cap.RmsDb(0.12, 0.33), -9.03, 0.5);
  std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + 200);
  EXPECT_THROW(AudioClip::Decode("x", cut), AssetDataError);
}

TEST(AudioClip, RejectsStreamsThatAreNotAudio) {
  std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(AudioClip::Decode("x", ogg), AssetDataError);
  auto wav = ToneWav(0.01);
  wav[20] = 3;  // float format is not accepted from bundles
  EXPECT_THROW(AudioClip::Decode("x", wav), AssetDataError);
}

}  // namespace
}  // namespace shell::test
