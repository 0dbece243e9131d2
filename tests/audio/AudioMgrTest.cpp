// The event audio facade as game scripts drive it: banks from the resource areas, music and
// sound ids, players, ducking, parameters and buses, measured in what the mixer wrote.
#include <gmock/gmock.h>

#include "audio/AudioMgr.h"
#include "audio/FmodBehaviour.h"
#include "audio/FmodMgr.h"
#include "platform/audio/EventSystem.h"
#include "platform/audio/SoundBank.h"
#include "tests/audio/AudioFixture.h"
#include "tests/support/LogCapture.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;
using namespace shell::LumoraEngine::ThirdPart::FMod::FmodExtend;

constexpr const char* kBank = R"({
  "bank": "ui",
  "buses": [{"path": "bus:/Music"}, {"path": "bus:/Sound"}, {"path": "bus:/Sound/UI", "volume": 0.5}],
  "parameters": [{"name": "musicVolume", "default": 1}, {"name": "soundVolume", "default": 1},
                 {"name": "quality", "min": 0, "max": 2, "labels": ["low", "mid", "high"]}],
  "events": [
    {"path": "event:/Music/Main", "id": 1, "kind": "music", "bus": "bus:/Music", "play": "loop",
     "sounds": ["theme.wav"], "volumeParameter": "musicVolume"},
    {"path": "event:/UI/Click", "id": 2, "bus": "bus:/Sound", "sounds": ["click.wav"], "volumeParameter": "soundVolume"},
    {"path": "event:/UI/Soft", "bus": "bus:/Sound/UI", "sounds": ["click.wav"]},
    {"path": "event:/UI/Random", "bus": "bus:/Sound", "play": "random", "sounds": ["click.wav", "low.wav"]}
  ]})";

std::string PackedBank() {
  auto file = SoundBank::Pack(kBank, {{"theme.wav", ToneWav(0.5, 0.5)},
                                      {"click.wav", ToneWav(0.2, 0.5)},
                                      {"low.wav", ToneWav(0.2, 0.25)}});
  return {file.begin(), file.end()};
}

constexpr double kLevel = -9.03;  // RMS of the sounds at amplitude 0.5

class AudioMgrTest : public AudioFixture {
 protected:
  explicit AudioMgrTest(PackageKind kind = PackageKind::Directory)
      : AudioFixture({}, {{"Bundles/Android/soundbanks/ui.bank", PackedBank()}}, kind) {}
  void SetUp() override {
    AudioFixture::SetUp();
    SceneObject::Create("AudioMgr")->AddComponent<Lumora::AudioMgr>();
    Run("mgr = Lumora.AudioMgr.GetInstance() ext = mgr.AudioExtend");
  }
  void TearDown() override {
    EventSystem::Instance().UnloadAll();
    AudioFixture::TearDown();
  }
  void Load() { Run("mgr:LoadBank('ui', false)"); }
};

TEST_F(AudioMgrTest, BankLoadsFromTheInAppAreaThenTheDocumentCopy) {
  LogCapture log;
  Load();
  EXPECT_TRUE(EventSystem::Instance().IsBankLoaded("ui"));
  EXPECT_EQ(log.Matching("bankPath=app:/Bundles/Android/soundbanks").size(), 1u);
  EXPECT_EQ(log.Matching("bankName=ui").size(), 1u);
  EXPECT_EQ(log.Matching("fullPath=:").size(), 1u);
  EventSystem::Instance().UnloadAll();
  areas_.Doc("Bundles/Android/soundbanks/ui.bank", "not a bank");
  log.Clear();
  Load();
  EXPECT_EQ(log.Matching("bankPath=" + areas_.doc().string() + "/Bundles/Android/soundbanks").size(), 1u);
  EXPECT_FALSE(EventSystem::Instance().IsBankLoaded("ui")) << "the document copy wins, and it is broken";
  EXPECT_EQ(log.Matching("not a sound bank").size(), 1u);
  log.Clear();
  Run("mgr:LoadBank('ui', true)");  // dynamicres/soundbanks has none
  EXPECT_EQ(log.Matching("bankPath=").front().condition, "bankPath=");
  EXPECT_FALSE(EventSystem::Instance().IsBankLoaded("ui"));
}

class AudioMgrZipTest : public AudioMgrTest {
 protected:
  AudioMgrZipTest() : AudioMgrTest(PackageKind::Zip) {}
};

TEST_F(AudioMgrZipTest, BankLoadsFromInsideThePackage) {
  Load();
  EXPECT_TRUE(EventSystem::Instance().IsBankLoaded("ui"));
  EXPECT_GT(std::stoi(Run("return mgr:PlaySound('event:/UI/Click')")), 0);
}

TEST_F(AudioMgrTest, MusicIdsAddressOnlyTheirPlay) {
  Load();
  RunTo(0.1);
  Run("first = mgr:PlayMusic('event:/Music/Main')");
  RunTo(0.2);
  Run("second = mgr:PlayMusic('event:/Music/Main')");
  EXPECT_EQ(Run("return second > first"), "true");
  RunTo(0.4);
  Run("mgr:StopMusic(first) mgr:PauseMusic(first)");  // an old id: nothing happens
  RunTo(1.0);
  Run("mgr:PauseMusic(second)");
  RunTo(1.2);
  Run("mgr:ResumeMusic(second)");
  RunTo(1.4);
  Run("mgr:StopMusic(second)");
  RunTo(1.6);
  AudioCapture cap = Capture();
  EXPECT_NEAR(double(cap.FirstSound()), double(AudioCapture::Frame(0.1)), 1);
  EXPECT_NEAR(cap.RmsDb(0.2, 1.0), kLevel, 0.5) << "one copy, looping, through the old id's calls";
  EXPECT_EQ(cap.Peak(1.001, 1.2), 0.f) << "paused";
  EXPECT_GT(cap.Peak(1.2, 1.4), 0.4f);
  EXPECT_EQ(cap.Peak(1.401, 1.6), 0.f) << "stopped";
}

TEST_F(AudioMgrTest, SoundPlayersAreReusedNewestFirst) {
  Load();
  std::erase_if(FmodBehaviourListCache::AudioCache, [](auto& p) { return !p; });  // earlier engines' players
  const size_t before = FmodBehaviourListCache::AudioCache.size();
  Run("ext.soundVolume = 0.5 a = mgr:PlaySound('event:/UI/Click') b = mgr:PlaySound('event:/UI/Click') c = mgr:PlaySound('event:/UI/Click')");
  RunTo(0.1);
  Run("d = mgr:PlaySound('event:/UI/Soft')");
  EXPECT_EQ(FmodBehaviourListCache::AudioCache.size(), before + 4) << "a fourth player";
  EXPECT_EQ(Run("return #{a, b, c, d}, a < b and b < c and c < d"), "4,true");
  RunTo(0.5);
  FmodBehaviour* newest = FmodBehaviourListCache::AudioCache.back().Get();
  Run("e = mgr:PlaySound('event:/UI/Click')");
  EXPECT_EQ(FmodBehaviourListCache::AudioCache.size(), before + 4);
  EXPECT_EQ(newest->audioId, "event:/UI/Click");
  EXPECT_EQ(Run("return e"), std::to_string(newest->Uuid));
  // Its old id now addresses nothing; the new one stops the sound.
  EXPECT_EQ(Run("mgr:StopSound(d) return ext:StopSound(d), ext:StopSound(e)"), "false,true");
  RunTo(0.8);
  AudioCapture cap = Capture();
  EXPECT_NEAR(cap.RmsDb(0.02, 0.08), AudioCapture::Db(3 * 0.5) + kLevel, 0.5) << "three in phase at 0.5";
  EXPECT_NEAR(cap.RmsDb(0.12, 0.18), AudioCapture::Db(3 * 0.5 + 0.25) + kLevel, 0.5) << "and the soft one at 0.5 x 0.5";
  EXPECT_EQ(cap.Peak(0.501, 0.8), 0.f) << "e was stopped at once";
}

TEST_F(AudioMgrTest, MutexSoundsAndDucking) {
  Load();
  Run("ext:PlaySound('event:/UI/Click', false, false)");
  RunTo(0.1);
  Run("ext:PlaySound('event:/UI/Click', false, true)");  // stops the first
  RunTo(0.4);
  Run("music = mgr:PlayMusic('event:/Music/Main') ext:PlaySound('event:/UI/Click', true, false)");
  EXPECT_FLOAT_EQ(FmodBehaviourListCache::AudioCache.empty() ? 0 : Lumora::AudioMgr::GetInstance()->AudioExtend()->MusicFmod()->musicVolume, 1.f)
      << "default ducking changes nothing";
  RunTo(1.0);
  Run("ext.reduceMusic = 0.75 duck = ext:PlaySound('event:/UI/Soft', true, false)");
  RunTo(1.1);
  Run("ext:StopSound(duck)");
  RunTo(1.4);
  AudioCapture cap = Capture();
  EXPECT_NEAR(cap.RmsDb(0.12, 0.28), kLevel, 0.5) << "only the second copy";
  EXPECT_NEAR(cap.RmsDb(0.62, 0.98), kLevel, 0.5) << "music at 1 after the default duck";
  EXPECT_NEAR(cap.RmsDb(1.02, 1.08), AudioCapture::Db(0.25 + 0.5) + kLevel, 0.5) << "ducked music and the soft sound";
  EXPECT_NEAR(cap.RmsDb(1.12, 1.38), kLevel, 0.5) << "restored when the ducking sound stopped";
}

TEST_F(AudioMgrTest, VolumesThroughParametersAndBuses) {
  LogCapture log;
  Load();
  Run("mgr:PlayMusic('event:/Music/Main') mgr:SetMusicVolume(7, 0.5)");
  RunTo(0.5);
  Run("mgr:SetSoundVolume(0.5) mgr:PlaySound('event:/UI/Click') mgr:PlaySound('event:/UI/Soft')");
  RunTo(0.7);
  Run("mgr:AudioSuspend()");
  RunTo(0.8);
  Run("mgr:AudioResume()");
  RunTo(0.9);
  Run("mgr:StopAllSound()");
  auto& events = EventSystem::Instance();
  EXPECT_EQ(events.GetParameter("soundVolume"), 0.5f);
  EXPECT_EQ(events.GetBusVolume("bus:/Sound"), 0.5f);
  EXPECT_EQ(events.GetParameter("musicVolume"), 0.5f);
  EXPECT_EQ(events.GetBusVolume("bus:/Music"), 1.f) << "music volume reaches only the parameter";
  Run("mgr:SetParameter('quality', 'high') mgr:SetGameVolume('musicVolume', 3)");
  EXPECT_EQ(events.GetParameter("quality"), 2.f);
  EXPECT_EQ(events.GetParameter("musicVolume"), 1.f) << "clamped to its range";
  Run("mgr:SetParameter('quality', 1.5) mgr:SetParameter('quality', 'ultra') mgr:SetParameter('nothing', 1)");
  EXPECT_EQ(events.GetParameter("quality"), 1.5f);
  EXPECT_EQ(log.Matching("no global audio parameter quality with label ultra").size(), 1u);
  EXPECT_EQ(log.Matching("no global audio parameter nothing").size(), 1u);
  RunTo(1.0);
  AudioCapture cap = Capture();
  // Music 0.5 (parameter); click 0.5 (parameter) x 0.5 (bus); soft 0.5 (its bus) x 0.5 (parent).
  EXPECT_NEAR(cap.RmsDb(0.02, 0.48), AudioCapture::Db(0.5) + kLevel, 0.5);
  EXPECT_NEAR(cap.RmsDb(0.52, 0.68), AudioCapture::Db(0.5 + 0.25 + 0.25) + kLevel, 0.5);
  EXPECT_EQ(cap.Peak(0.701, 0.8), 0.f) << "suspended";
  EXPECT_GT(cap.Peak(0.8, 0.9), 0.2f) << "resumed";
  EXPECT_EQ(cap.Peak(0.901, 1.0), 0.f) << "all stopped";
}

TEST_F(AudioMgrTest, OperationsWithoutEffectAndUnknownEvents) {
  Load();
  Run("mgr:StopMusic('event:/Music/Main') mgr:PlayVoice('event:/UI/Click') mgr:PlayVoice(2) mgr:ResumeMusic() "
      "mgr:PauseAndDelayPlayMusic(1) mgr:StopSound('click') mgr:LoadBank('x', true, false) mgr:UnloadBank('ui') "
      "mgr:SetCurrentLanguage('en') mgr:RefreshEmitterPositions() mgr:PauseMusic() mgr:CleanAudios()");
  EXPECT_TRUE(EventSystem::Instance().IsBankLoaded("ui"));
  EXPECT_EQ(Run("local id = mgr:PlaySound('event:/Nothing') return id > 0, ext:StopSound(id)"), "true,true");
  EXPECT_THAT(Fail("mgr:StopSound({})"), HasSubstr("StopSound"));
  RunTo(0.2);
  AudioCapture cap = Capture();
  EXPECT_EQ(cap.FirstSound(), -1);
}

TEST(FmodMgr, OnePlacedHelperSurvivesSceneLoadsAndDuplicatesGo) {
  VirtualEngine engine;
  FmodMgr* unplaced = FmodMgr::Instance();
  EXPECT_EQ(unplaced->sceneObject(), nullptr) << "made on first use without a scene object";
  auto* placed = SceneObject::Create("FmodMgr")->AddComponent<FmodMgr>();
  EXPECT_EQ(FmodMgr::Instance(), placed);
  SceneObject::Create("FmodMgr2")->AddComponent<FmodMgr>();
  engine.Step();
  EXPECT_EQ(engine.engine().roots().size(), 1u) << "the duplicate's object was destroyed";
  engine.engine().LoadScene();
  EXPECT_EQ(FmodMgr::Instance(), placed);
  SceneObject::DestroyImmediate(placed->sceneObject());
  EXPECT_EQ(FmodMgr::Instance(), unplaced);
}

TEST(SoundBank, RejectsBadDescriptionsAndFiles) {
  const std::map<std::string, std::vector<uint8_t>> sounds = {{"a.wav", ToneWav(0.01)}};
  const struct {
    const char* json;
    const char* error;
  } cases[] = {
      {"[]", "not a JSON object"},
      {R"({"events": []})", "missing \"bank\""},
      {R"({"bank": "b", "events": [{"path": "ui/x", "sounds": ["a.wav"]}]})", "must start with event:/"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "sounds": []}]})", "no sounds"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "sounds": ["a.wav", "a.wav"]}]})", "only a random event"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "play": "twice", "sounds": ["a.wav"]}]})", "play must be"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "id": -3, "sounds": ["a.wav"]}]})", "positive 32-bit"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "sounds": ["b.wav"]}]})", "missing sound b.wav"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "sounds": ["a.wav"]}, {"path": "event:/x", "sounds": ["a.wav"]}]})",
       "duplicate event"},
      {R"({"bank": "b", "parameters": [{"name": "p", "min": 1, "max": 0}]})", "max below min"},
      {R"({"bank": "b", "parameters": [{"name": "p", "max": 1, "labels": ["a", "b", "c"]}]})", "more labels"},
      {R"({"bank": "b", "buses": [{"path": "bus:/A", "volume": -1}]})", "must not be negative"},
      {R"({"bank": "b", "events": [{"path": "event:/x", "volume": "loud", "sounds": ["a.wav"]}]})", "must be a number"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      SoundBank::Pack(c.json, sounds);
      ADD_FAILURE() << "accepted";
    } catch (const BankError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
  }
  auto good = SoundBank::Pack(R"({"bank": "b", "events": [{"path": "event:/x", "sounds": ["a.wav"]}]})", sounds);
  EXPECT_EQ(SoundBank::Read(good)->events.size(), 1u);
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    std::vector<uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(SoundBank::Read(part), BankError) << cut;
  }
}

}  // namespace
}  // namespace shell::test
