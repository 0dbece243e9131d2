// The timeline director: wrap modes, clocks, notifications, blending, and the authored format.
#include <gmock/gmock.h>

#include "tests/cutscene/TimelineFixture.h"

namespace shell::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A clip kind that records what its behaviour is told, and a mixer that records weights.
std::vector<std::string> gProbeRecord;  // outlives the fixture: the scene goes last
std::vector<std::string>* gProbeLog = &gProbeRecord;
struct Probe final : ClipBehaviour {
  std::string name;
  void Log(const char* what, const ClipFrame& f) {
    gProbeLog->push_back(name + ":" + what + "@" + std::to_string(f.localTime).substr(0, 5));
  }
  void OnEntered(const ClipFrame& f) override { Log("in", f); }
  void PrepareFrame(const ClipFrame& f) override { Log("frame", f); }
  void OnExited(const ClipFrame& f) override { Log("out", f); }
  void OnDestroy() override { gProbeLog->push_back(name + ":destroy"); }
};
struct ProbeClip final : ClipAsset {
  std::unique_ptr<ClipBehaviour> CreateBehaviour(PlayableDirector&) const override {
    auto p = std::make_unique<Probe>();
    p->name = name();
    return p;
  }
};
std::vector<std::vector<float>> gWeightRecord;
std::vector<std::vector<float>>* gWeights = &gWeightRecord;
struct WeightMixer final : TrackMixer {
  void ProcessFrame(PlayableDirector&, Object*, const std::vector<MixInput>& in) override {
    std::vector<float> w;
    for (auto& i : in) w.push_back(i.weight);
    gWeights->push_back(w);
  }
};

class DirectorTest : public TimelineTest {
 protected:
  void SetUp() override {
    gProbeRecord.clear();
    gWeightRecord.clear();
    TimelineAsset::RegisterClipKind("Probe", [](const nlohmann::json&) { return std::make_unique<ProbeClip>(); });
    TimelineAsset::RegisterTrackKind("WeightTrack", [] { return std::make_unique<WeightMixer>(); });
  }
  void TearDown() override {
    TimelineAsset::RegisterClipKind("Probe", nullptr);
    TimelineAsset::RegisterTrackKind("WeightTrack", nullptr);
  }
  std::vector<std::string>& log_ = *gProbeLog;
  std::vector<std::vector<float>>& weights_ = *gWeights;
};

constexpr const char* kOneSecond =
    R"({"tracks": [{"name": "t", "clips": [{"start": 0.25, "duration": 0.5, "type": "Probe", "name": "p"}]}],
        "duration": 1.0})";

TEST_F(DirectorTest, WrapModesAtTheEnd) {
  struct Case {
    DirectorWrapMode wrap;
    double time;
    PlayState state;
    bool valid, done;
  } cases[] = {
      {DirectorWrapMode::Hold, 1.0, PlayState::Playing, true, true},
      {DirectorWrapMode::Loop, 0.25, PlayState::Playing, true, false},
      {DirectorWrapMode::None, 0.0, PlayState::Stopped, false, false},
  };
  for (const Case& c : cases) {
    PlayableDirector* d = Director(kOneSecond);
    d->SetExtrapolationMode(c.wrap);
    d->Play();
    Step(40);  // 1.25 s
    SCOPED_TRACE(static_cast<int>(c.wrap));
    EXPECT_DOUBLE_EQ(d->time(), c.time);
    EXPECT_EQ(d->state(), c.state);
    EXPECT_EQ(d->playableGraph().IsValid(), c.valid);
    EXPECT_EQ(d->playableGraph().IsDone(), c.done);
    d->Stop();
  }
}

TEST_F(DirectorTest, ClocksSpeedAndManualTime) {
  PlayableDirector* scaled = Director(kOneSecond);
  PlayableDirector* unscaled = Director(kOneSecond);
  PlayableDirector* fast = Director(kOneSecond);
  PlayableDirector* manual = Director(kOneSecond);
  unscaled->SetTimeUpdateMode(DirectorUpdateMode::UnscaledGameTime);
  fast->SetSpeed(2);
  manual->SetTimeUpdateMode(DirectorUpdateMode::Manual);
  for (auto* d : {scaled, unscaled, fast, manual}) d->Play();
  Step(4);
  Time::SetTimeScale(0);
  Step(4);
  Time::SetTimeScale(1);
  EXPECT_DOUBLE_EQ(scaled->time(), 4 * kFrame);
  EXPECT_DOUBLE_EQ(unscaled->time(), 8 * kFrame);
  EXPECT_DOUBLE_EQ(fast->time(), 8 * kFrame);
  EXPECT_DOUBLE_EQ(manual->time(), 0);
  // Manual time moves only by hand: set it and evaluate.
  log_.clear();
  manual->SetTime(0.5);
  manual->Evaluate();
  EXPECT_THAT(log_, ElementsAre("p:in@0.250", "p:frame@0.250"));
}

TEST_F(DirectorTest, ClipNotificationsAndNotificationsOfTheDirector) {
  PlayableDirector* d = Director(kOneSecond);
  d->SetExtrapolationMode(DirectorWrapMode::Hold);
  int played = 0, paused = 0, stopped = 0;
  d->played.Add([&](PlayableDirector*) { ++played; });
  d->paused.Add([&](PlayableDirector*) { ++paused; });
  d->stopped.Add([&](PlayableDirector*) { ++stopped; });
  d->Play();
  d->Play();  // already playing: nothing
  Step(8);    // 0.25: entered
  d->Pause();
  Step(4);    // paused: time stays
  EXPECT_DOUBLE_EQ(d->time(), 0.25);
  d->Resume();
  Step(16);  // 0.75: exited
  d->Stop();
  EXPECT_EQ(played, 1);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(stopped, 1);
  ASSERT_GE(log_.size(), 3u);
  EXPECT_EQ(log_.front(), "p:in@0.000");
  EXPECT_EQ(log_[log_.size() - 2], "p:out@0.500");  // left at its end, clamped to the clip
  EXPECT_EQ(log_.back(), "p:destroy");
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "p:in@0.000"), 1);  // pause does not re-enter
}

TEST_F(DirectorTest, OverlappingClipsCrossFadeByWeight) {
  PlayableDirector* d = Director(R"({"tracks": [{"name": "w", "type": "WeightTrack", "clips": [
      {"start": 0, "duration": 1, "type": "Probe", "name": "a"},
      {"start": 0.5, "duration": 1, "type": "Probe", "name": "b"},
      {"start": 2, "duration": 1, "type": "Probe", "name": "c", "blendIn": 0.5}]}]})");
  d->Play();
  Step(8);  // 0.25: a alone
  EXPECT_THAT(weights_.back(), ElementsAre(1.0f, 0.0f, 0.0f));
  Step(16);  // 0.75: halfway through the overlap
  EXPECT_THAT(weights_.back(), ElementsAre(0.5f, 0.5f, 0.0f));
  Step(16);  // 1.25: b alone
  EXPECT_THAT(weights_.back(), ElementsAre(0.0f, 1.0f, 0.0f));
  Step(32);  // 2.25: c eases in
  EXPECT_THAT(weights_.back(), ElementsAre(0.0f, 0.0f, 0.5f));
}

TEST_F(DirectorTest, StopInsideAClipTearsDownOnceAndRestartBuildsAFreshGraph) {
  PlayableDirector* d = Director(kOneSecond);
  d->Play();
  Step(10);
  PlayableGraph old = d->playableGraph();
  d->Stop();
  EXPECT_FALSE(old.IsValid());
  EXPECT_EQ(d->time(), 0);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "p:destroy"), 1);
  d->Play();
  EXPECT_TRUE(d->playableGraph().IsValid());
  EXPECT_FALSE(old.IsValid());  // a view of the old graph stays invalid
  // The asset unloaded under a playing director ends the playback.
  AssetStore::Unload(d->playableAsset());
  assets_.clear();
  Step();
  EXPECT_EQ(d->state(), PlayState::Stopped);
}

TEST_F(DirectorTest, AuthoredFormatErrorsNameThePlace) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {"{", "not valid JSON"},
      {"[]", "must be an object"},
      {R"({"tracks": [{"clips": []}]})", "tracks[0]: missing name"},
      {R"({"tracks": [{"name": "t", "clips": [{"type": "Probe", "start": -1}]}]})", "start must not be negative"},
      {R"({"tracks": [{"name": "t", "clips": [{"type": "Probe", "duration": 0}]}]})", "duration must be above 0"},
      {R"({"tracks": [{"name": "t", "clips": [{"duration": 1}]}]})", "tracks[0].clips[0]: missing type"},
      {R"({"tracks": [{"name": "t", "clips": [{"type": "ShakeClip", "fields": {"ease": "Wobble"}}]}]})", "unknown ease"},
      {R"({"tracks": [{"name": "t", "clips": [{"type": "JumpClip", "fields": {"jumpTime": "soon"}}]}]})", "bad field"},
      {R"({"duration": 1e999})", "not valid JSON"},
      // Found by fuzzing: whole-number fields beyond an int were converted regardless.
      {R"({"tracks": [{"name": "t", "clips": [{"type": "ShakeClip", "fields": {"vibrato": 1e300}}]}]})",
       "vibrato must be a whole number"},
      {R"({"tracks": [{"name": "t", "clips": [{"type": "PauceClip", "fields": {"Id": -1e20}}]}]})", "Id must be a whole number"},
      {R"({"tracks": [{"name": "t", "clips": [{"type": "TransformTweenClip", "fields": {"tweenType": 4294967296}}]}]})",
       "tweenType must be a whole number"},
  };
  for (const Case& c : cases) {
    try {
      TimelineAsset::FromJson(std::string_view(c.json));
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const TimelineFormatError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error)) << c.json;
    }
  }
}

TEST_F(DirectorTest, LargeAndDeepTimelinesLoad) {
  // A megabyte of clips, and fields nested hundreds of levels deep (kept, not interpreted).
  std::string clips;
  for (int i = 0; i < 20000; ++i)
    clips += std::string(i ? "," : "") + R"({"start": )" + std::to_string(i * 0.01) +
             R"(, "duration": 0.01, "type": "Probe", "name": "clip)" + std::to_string(i) + "\"}";
  std::string deep = std::string(500, '[') + std::string(500, ']');
  std::string json = R"({"tracks": [{"name": "t", "clips": [)" + clips + R"(]}, {"name": "d", "clips": [
      {"type": "Unknown", "fields": {"x": )" + deep + "}}]}]}";
  ASSERT_GT(json.size(), 1000000u);
  auto tl = TimelineAsset::FromJson(std::string_view(json));
  EXPECT_EQ(tl->tracks()[0]->clips().size(), 20000u);
  EXPECT_NEAR(tl->duration(), 200.0, 1e-6);
  EXPECT_EQ(tl->tracks()[1]->clips()[0].asset->type(), "Unknown");
}

}  // namespace
}  // namespace shell::test
