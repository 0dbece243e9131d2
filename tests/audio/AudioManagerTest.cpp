// The clip audio manager as game scripts drive it, measured in what the mixer wrote.
#include <gmock/gmock.h>

#include "audio/AudioManager.h"
#include "audio/AudioMgr.h"
#include "audio/GameAudio.h"
#include "tests/audio/AudioFixture.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

// click 0.2 s, music 0.5 s, both at amplitude 0.5 (RMS -9.03 dB at volume 1).
class AudioManagerTest : public AudioFixture {
 protected:
  AudioManagerTest() : AudioFixture({{"click", {0.2, 0.5}}, {"music", {0.5, 0.5}}, {"step", {0.2, 0.5}}}) {}
  void SetUp() override {
    AudioFixture::SetUp();
    manager_ = SceneObject::Create("AudioManager")->AddComponent<AudioManager>();
    Run("am = AudioManager.getInstance()");
  }
  // Pooled sources: children of the manager other than the shared one.
  size_t PooledCount() { return manager_->sceneObject()->childCount() - 1; }
  static constexpr double kLevel = -9.03;  // RMS of the clips at volume 1
  AudioManager* manager_ = nullptr;
};

TEST_F(AudioManagerTest, UncachedSoundLoadsAndPlaysOnTheSharedSource) {
  RunTo(0.1);
  Run("am:PlayClip('Sound/click.wav')");
  EXPECT_EQ(Run("return am.MusicVolume, am.SoundVolume, am.MusicMute, am.ClipMute"), "1.0,1.0,false,false");
  EXPECT_TRUE(manager_->IsCached("Sound/click.wav"));
  EXPECT_EQ(manager_->mutexSource()->clip()->name(), "click");
  EXPECT_EQ(PooledCount(), 0u);
  RunTo(0.5);
  Run("am:PlayClip('Sound/nothing.wav')");  // no bundle has it: cached as empty, silent
  EXPECT_TRUE(manager_->IsCached("Sound/nothing.wav"));
  Run("am:PlayClip('Sound/nothing.wav')");
  RunTo(0.8);
  AudioCapture cap = Capture();
  EXPECT_NEAR(double(cap.FirstSound()), double(AudioCapture::Frame(0.1)), 1);
  EXPECT_NEAR(cap.RmsDb(0.12, 0.28), kLevel, 0.5);
  EXPECT_NEAR(double(cap.LastSound()), double(AudioCapture::Frame(0.3)), 3);
}

TEST_F(AudioManagerTest, MutexOrderStopsTheSharedSound) {
  Run("am:PlayClip('Sound/click.wav') am:PlayClip('Sound/step.wav')");  // cache both (second stops the first)
  RunTo(1.0);
  // A higher order leaves the playing sound alone; an order at or below the last one stops it.
  Run("am:PlayClip('Sound/click.wav', 5, true, 0)");
  RunTo(1.1);
  Run("am:PlayClip('Sound/click.wav', 3, true, 0)");
  RunTo(2.0);
  AudioCapture cap = Capture();
  EXPECT_NEAR(double(cap.FirstSound(AudioCapture::Frame(0.5))), double(AudioCapture::Frame(1.0)), 1);
  EXPECT_NEAR(double(cap.LastSound()), double(AudioCapture::Frame(1.3)), 3) << "the restart at 1.1 ends at 1.3";
}

TEST_F(AudioManagerTest, PooledSoundsOncePerNameOrOverlappingWhenRepeated) {
  Run("am:PlayClip('Sound/click.wav', 5, false, 0)");  // loads, then plays on a pooled source
  RunTo(0.5);
  Run("am:PlayClip('Sound/click.wav', 5, false, 0) am:PlayClip('Sound/click.wav', 5, false, 0)");
  EXPECT_EQ(PooledCount(), 1u) << "the first pooled source went back after its clip";
  RunTo(1.0);
  Run("am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0) am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0)");
  EXPECT_EQ(PooledCount(), 2u);
  RunTo(1.5);
  AudioCapture cap = Capture();
  EXPECT_NEAR(cap.RmsDb(0.52, 0.68), kLevel, 0.5) << "one copy";
  EXPECT_NEAR(cap.RmsDb(1.02, 1.18), kLevel + 6.02, 0.5) << "two copies";
}

TEST_F(AudioManagerTest, PooledSourceReusedOnlyAfterItsClipEnded) {
  Run("am:PlayClip('Sound/click.wav', 5, false, 0) am:PlayClip('Sound/step.wav', 5, false, 0)");
  EXPECT_EQ(PooledCount(), 2u);
  RunTo(0.1);
  Run("am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0)");
  EXPECT_EQ(PooledCount(), 3u) << "both sources still play";
  RunTo(0.22);
  EXPECT_EQ(manager_->IdleSources(), 2u);
  Run("am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0) am:PlayClipRepeat('Sound/step.wav', 5, false, true, 0)");
  EXPECT_EQ(PooledCount(), 3u);
  EXPECT_EQ(manager_->IdleSources(), 0u);
}

TEST_F(AudioManagerTest, DelayedPooledSoundKeepsItsSourceUntilPlayed) {
  Run("am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(0.5);
  const size_t idle = manager_->IdleSources();
  Run("am:PlayClip('Sound/click.wav', 5, false, 0.3)");
  RunTo(0.76);  // the clip's length has passed, its delayed play has not
  EXPECT_EQ(manager_->IdleSources(), idle - 1);
  Run("am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0)");
  EXPECT_EQ(PooledCount(), 2u) << "a new source, the delayed one still plays";
  RunTo(1.2);
  EXPECT_EQ(manager_->IdleSources(), 2u);
  AudioCapture cap = Capture();
  EXPECT_NEAR(cap.RmsDb(0.77, 0.79), kLevel, 0.5) << "the new one alone";
  EXPECT_GT(cap.RmsDb(0.82, 0.94), kLevel + 3) << "both";
  EXPECT_NEAR(cap.RmsDb(0.97, 0.99), kLevel, 0.5) << "the delayed one plays out";
  EXPECT_NEAR(double(cap.LastSound()), double(AudioCapture::Frame(1.0)), 3);
}

TEST_F(AudioManagerTest, SevenEndingTogetherLeaveSixIdle) {
  Run("am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(0.5);
  Run("for i = 1, 7 do am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0) end");
  EXPECT_EQ(PooledCount(), 7u);
  RunTo(1.0);
  EXPECT_EQ(manager_->IdleSources(), 6u);
  EXPECT_EQ(PooledCount(), 6u) << "the seventh source's object was destroyed";
}

TEST_F(AudioManagerTest, StopSoundReturnsTheSourceOnce) {
  Run("am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(0.5);
  Run("am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(0.6);
  Run("am:StopSound('Sound/click.wav') am:StopSound('Sound/click.wav') am:StopSound('Sound/step.wav')");
  EXPECT_FALSE(manager_->IsRegistered("Sound/click.wav"));
  EXPECT_EQ(manager_->IdleSources(), 1u);
  RunTo(1.0);  // its timer fires now
  EXPECT_EQ(manager_->IdleSources(), 1u);
  AudioCapture cap = Capture();
  EXPECT_NEAR(double(cap.LastSound()), double(AudioCapture::Frame(0.6)), 3);
}

TEST_F(AudioManagerTest, VolumesAndMutesReachTheSources) {
  Run("am:PlayMusic('Sound/music.wav') am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(1.0);
  EXPECT_EQ(Run("am.SoundVolume = 1.5 am.MusicVolume = -1 return am.SoundVolume, am.MusicVolume"), "1.0,0.0");
  EXPECT_FLOAT_EQ(manager_->mutexSource()->volume(), 1.f);
  Run("am.MusicVolume = 0.5 am.SoundVolume = 0.25 am.ClipMute = true am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(1.5);
  Run("am.ClipMute = false am:PlayClip('Sound/click.wav', 5, false, 0)");
  RunTo(1.6);
  Run("am.SoundVolume = 0.5");  // follows the registered pooled source while it plays
  RunTo(2.0);
  Run("am.MusicMute = true");
  RunTo(2.5);
  AudioCapture cap = Capture();
  EXPECT_NEAR(cap.RmsDb(1.02, 1.48), AudioCapture::Db(0.5) + kLevel, 0.5) << "music alone, the click muted";
  // The same tone in phase: amplitudes add.
  EXPECT_NEAR(cap.RmsDb(1.52, 1.58), AudioCapture::Db(0.5 + 0.25) + kLevel, 0.5) << "music and the click at 0.25";
  EXPECT_NEAR(cap.RmsDb(1.62, 1.68), AudioCapture::Db(0.5 + 0.5) + kLevel, 0.5) << "the click follows to 0.5";
  EXPECT_EQ(cap.Peak(2.02, 2.5), 0.f) << "music muted";
}

TEST_F(AudioManagerTest, MusicDelaysAndPauses) {
  Run("am:PlayMusic('Sound/music.wav', false, 1)");
  RunTo(2.0);
  Run("am:PlayMusic('Sound/music.wav')");  // cached: loops from now
  RunTo(2.3);
  Run("am:PauseAndDelayPlayMusic(0.5)");
  RunTo(3.0);
  Run("am:PauseMusic()");
  RunTo(3.5);
  EXPECT_FALSE(manager_->musicSource()->isPlaying());
  AudioCapture cap = Capture();
  EXPECT_NEAR(double(cap.FirstSound()), double(AudioCapture::Frame(1.0)), 1) << "one whole second late";
  EXPECT_EQ(cap.Peak(1.501, 2.0), 0.f) << "played once";
  EXPECT_NEAR(double(cap.FirstSound(AudioCapture::Frame(1.6))), double(AudioCapture::Frame(2.0)), 1);
  EXPECT_EQ(cap.Peak(2.301, 2.8), 0.f) << "paused for half a second";
  EXPECT_GT(cap.Peak(2.8, 3.0), 0.4f) << "resumed and looping";
  EXPECT_EQ(cap.Peak(3.001, 3.5), 0.f);
}

TEST_F(AudioManagerTest, UncachedClipsWithoutTheGameRoot) {
  TaskHosts::SetGameRoot(nullptr);
  EXPECT_THAT(Fail("am:PlayClip('Sound/click.wav')"), HasSubstr("Sound/click.wav"));
  EXPECT_THAT(Fail("am:PlayMusic('Sound/music.wav')"), HasSubstr("Sound/music.wav"));
  Run("am:PlayClipRepeat('Sound/click.wav', 5, false, true, 0)");
  EXPECT_FALSE(manager_->IsCached("Sound/click.wav"));
  // A script preloads on a source of its own; the cached clip then plays without a root.
  Run("local src = SceneObject('mine'):AddComponent(AudioSource) "
      "am:LoadSound('Sound/click.wav', src, false, 1, false, 0, true) am:CleanAudios() "
      "am:LoadSound('Sound/click.wav', am.sceneObject:GetComponent(AudioSource), false, 1, true, 0, false)");
  EXPECT_TRUE(manager_->IsCached("Sound/click.wav"));
  Run("am:PlayClip('Sound/click.wav', 5, false, 0)");
  EXPECT_TRUE(manager_->IsRegistered("Sound/click.wav"));
  RunTo(0.5);
  EXPECT_FALSE(manager_->IsRegistered("Sound/click.wav")) << "its timer ran on the manager";
}

TEST(GameAudio, StartsEachComponentOnce) {
  VirtualEngine engine;
  StartGameAudio();
  AudioManager* clip = AudioManager::getInstance();
  Lumora::AudioMgr* events = Lumora::AudioMgr::GetInstance();
  ASSERT_TRUE(clip && events);
  StartGameAudio();
  EXPECT_EQ(AudioManager::getInstance(), clip);
  EXPECT_EQ(Lumora::AudioMgr::GetInstance(), events);
  engine.engine().LoadScene();
  EXPECT_EQ(AudioManager::getInstance(), clip) << "survives scene loads";
  EXPECT_EQ(engine.engine().roots().size(), 2u);
}

TEST(AudioPool, NeedsGeneratorAndDisposer) {
  EXPECT_THROW(
      {
        try {
          AudioPool<int>(nullptr, [](int) {}, 5);
        } catch (const std::invalid_argument& e) {
          EXPECT_STREQ(e.what(), "objectGenerator");
          throw;
        }
      },
      std::invalid_argument);
  try {
    AudioPool<int>([] { return 1; }, nullptr, 5);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "objectDestroy");
  }
}

}  // namespace
}  // namespace shell::test
