// Guided timelines: pause marks, the manager's rules, loop marks, jumps and the finish event.
#include <gmock/gmock.h>

#include "tests/cutscene/TimelineFixture.h"
#include "tests/support/LogCapture.h"

namespace shell::test {
namespace {

using GameEngine::Timeline::TimeLineManager;

// Marks 3 at 2.0 s and 5 at 7.5 s, an unnumbered mark at 9.01 s (off the frame grid).
constexpr const char* kGuide = R"({"duration": 12, "tracks": [
  {"name": "Pauce", "clips": [
    {"start": 2.0, "duration": 0.5, "type": "PauceClip", "fields": {"Id": 3}},
    {"start": 7.5, "duration": 0.5, "type": "PauceClip", "fields": {"Id": 5}},
    {"start": 9.01, "duration": 0.5, "type": "PauceClip", "fields": {"Id": 0}}]}]})";

class GuidedTimelineTest : public TimelineTest {
 protected:
  // Steps until the director pauses; returns the frames taken (-1 if it never does).
  int StepUntilPaused(PlayableDirector* d, int max = 1000) {
    for (int i = 1; i <= max; ++i) {
      Step();
      if (d->state() == PlayState::Paused) return i;
    }
    return -1;
  }
};

TEST_F(GuidedTimelineTest, PlayAtAMarkRunsThroughItAndRestsExactlyAtTheNextMark) {
  PlayableDirector* d = Director(kGuide);
  TimeLineManager& m = Manager();
  m.PlayTimeLine(d, 5);
  EXPECT_EQ(m.CurId(), 5);
  EXPECT_DOUBLE_EQ(m.SkipTime(), 7.5);
  EXPECT_DOUBLE_EQ(d->time(), 7.5);
  // Mark 5 does not pause; the unnumbered mark does, at its start.
  EXPECT_EQ(StepUntilPaused(d), 49);  // 7.5 + 49/32 = 9.03125 is the first frame inside it
  EXPECT_DOUBLE_EQ(d->time(), 9.01);
  EXPECT_EQ(m.CurPauseId(), 0);
  // Play with id 0 goes on from there, without a jump and without stopping again.
  m.PlayTimeLine(d, 0);
  EXPECT_EQ(m.SkipTime(), 0);
  EXPECT_EQ(m.CurId(), 5);
  EXPECT_EQ(StepUntilPaused(d, 150), -1);
  EXPECT_EQ(d->state(), PlayState::Stopped);  // ran to the end
}

TEST_F(GuidedTimelineTest, AStepByStepTutorial) {
  PlayableDirector* d = Director(kGuide);
  TimeLineManager& m = Manager();
  m.PlayTimeLine(d, 0);  // from the start
  EXPECT_EQ(StepUntilPaused(d), 64);
  EXPECT_DOUBLE_EQ(d->time(), 2.0);
  EXPECT_EQ(m.CurPauseId(), 3);
  m.PlayTimeLine(d, 3);  // the table is built now
  EXPECT_EQ(m.TimelineId, (std::map<int, double>{{3, 2.0}, {5, 7.5}}));
  EXPECT_EQ(m.CurId(), 3);
  EXPECT_EQ(StepUntilPaused(d), 5.5 * 32);
  EXPECT_DOUBLE_EQ(d->time(), 7.5);
  EXPECT_EQ(m.CurPauseId(), 5);
  // After Clear the pause id stays: mark 5 does not pause again until it changes.
  m.Clear();
  EXPECT_EQ(m.CurPauseId(), 5);
  EXPECT_EQ(m.CurId(), 0);
  EXPECT_TRUE(m.TimelineId.empty());
  d->Stop();
  d->SetTime(7.0);
  m.PlayTimeLine(d, 0);
  EXPECT_EQ(StepUntilPaused(d), 65);  // through mark 5, to the unnumbered one at 9.01
  EXPECT_DOUBLE_EQ(d->time(), 9.01);
}

TEST_F(GuidedTimelineTest, PauseRuleTable) {
  TimeLineManager& m = Manager();
  m.SetCurId(4);
  m.SetCurPauseId(6);
  struct Case {
    int id;
    bool pauses;
    int pauseIdAfter;
  } cases[] = {{0, true, 0}, {4, false, 0}, {7, true, 7}, {7, false, 7}, {6, true, 6}, {-2, true, -2}};
  for (const Case& c : cases) {
    EXPECT_EQ(m.PauseTimeLine(c.id), c.pauses) << c.id;
    EXPECT_EQ(m.CurPauseId(), c.pauseIdAfter) << c.id;
  }
}

TEST_F(GuidedTimelineTest, TimelinesThatCannotStartAtTheMark) {
  TimeLineManager& m = Manager();
  LogCapture log;
  // No pause track: nothing plays, nothing is logged.
  PlayableDirector* bare = Director(R"({"tracks": [{"name": "Other", "clips": [{"type": "JumpClip"}]}]})");
  m.PlayTimeLine(bare, 3);
  EXPECT_EQ(bare->state(), PlayState::Stopped);
  // A mark the track does not hold: the info line, nothing plays.
  PlayableDirector* d = Director(kGuide);
  m.PlayTimeLine(d, 9);
  EXPECT_EQ(d->state(), PlayState::Stopped);
  EXPECT_EQ(log.Matching("Merin.这个timeline文件不包含ID9的clip").size(), 1u);
  // Two marks with one id: a duplicate-key error, nothing plays.
  PlayableDirector* dup = Director(R"({"tracks": [{"name": "Pauce", "clips": [
      {"start": 1, "type": "PauceClip", "fields": {"Id": 2}},
      {"start": 3, "type": "PauceClip", "fields": {"Id": 2}}]}]})");
  EXPECT_THROW(m.PlayTimeLine(dup, 2), std::invalid_argument);
  EXPECT_EQ(dup->state(), PlayState::Stopped);
  // An old table answers without a rescan until Clear.
  m.PlayTimeLine(d, 5);
  d->Stop();
  PlayableDirector* other = Director(R"({"duration": 20, "tracks": [{"name": "Pauce", "clips": [
      {"start": 12, "type": "PauceClip", "fields": {"Id": 3}}]}]})");
  m.PlayTimeLine(other, 3);
  EXPECT_DOUBLE_EQ(other->time(), 2.0);  // mark 3 of the first timeline
  other->Stop();
  m.Clear();
  m.PlayTimeLine(other, 3);
  EXPECT_DOUBLE_EQ(other->time(), 12.0);
  EXPECT_EQ(bare->state(), PlayState::Stopped);
  m.PlayTimeLine(nullptr, 3);  // nothing
}

TEST_F(GuidedTimelineTest, FinishEventCallsListenersOnceInOrderThenDropsThem) {
  TimeLineManager& m = Manager();
  std::vector<int> calls;
  m.add_onFinished([&] { calls.push_back(1); }, &calls);
  m.add_onFinished([&] { calls.push_back(2); });
  m.FinishEvent();
  m.FinishEvent();
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  EXPECT_EQ(m.FinishListenerCount(), 0u);
  m.add_onFinished([&] { calls.push_back(3); }, &calls);
  m.remove_onFinished(&calls);
  m.FinishEvent();
  EXPECT_EQ(calls.size(), 2u);
  // A mark with finishGuideStep pauses and raises the event.
  PlayableDirector* d = Director(R"({"tracks": [{"name": "Pauce", "clips": [
      {"start": 1, "type": "PauceClip", "fields": {"Id": 1, "finishGuideStep": true}}]}]})");
  m.add_onFinished([&] { calls.push_back(4); });
  m.PlayTimeLine(d, 0);
  Step(31);
  EXPECT_EQ(calls.size(), 2u);
  Step();
  EXPECT_EQ(d->state(), PlayState::Paused);
  EXPECT_EQ(calls.back(), 4);
  EXPECT_EQ(m.FinishListenerCount(), 0u);
}

TEST_F(GuidedTimelineTest, LoopMarksRepeatUntilSkipMarkBackThenPassOnce) {
  // Loop start at 4 s (2 s long by default), loop wait at 6 s, a finish-guide clip inside.
  // Many more loops than the 2 s stretch has frames: a mark that moved on by a frame per
  // loop would have left the loop long before the end.
  PlayableDirector* d = Director(R"({"duration": 8, "tracks": [
      {"name": "Loop", "type": "CircleStartTrack", "clips": [
        {"start": 4, "type": "CircleStartClip"},
        {"start": 6, "duration": 0.5, "type": "CirCleWaitClip"}]},
      {"name": "Guide", "clips": [{"start": 4.5, "duration": 0.25, "type": "FinishGuideClip"}]}]})");
  TimeLineManager& m = Manager();
  int finished = 0;
  m.add_onFinished([&] { ++finished; });
  d->Play();
  constexpr int kLoops = 150;
  int loops = 0;
  double last = 0;
  for (int i = 0; i < 64 * (kLoops + 3) && loops < kLoops; ++i) {
    Step();
    if (d->time() < last) {
      ++loops;
      ASSERT_DOUBLE_EQ(d->time(), 4.0) << "loop " << loops << " returns to the loop start";
      ASSERT_TRUE(last < 6.0 && last + kFrame >= 6.0) << "from the first frame inside the wait clip: " << last;
    }
    ASSERT_LT(d->time(), 6.0 + kFrame) << "the loop ended by itself after " << loops << " loops";
    last = d->time();
    if (finished == 1 && m.FinishListenerCount() == 0)
      m.add_onFinished([&] { ++finished; });  // re-subscribe: the clip must not raise again in this graph
  }
  EXPECT_EQ(loops, kLoops);
  EXPECT_EQ(finished, 1);
  EXPECT_DOUBLE_EQ(m.MarkTime(), 4.0);
  m.SetSkipMarkBack(true);
  ASSERT_TRUE(ve_.StepUntil([&] { return d->time() > 6.1; }, 100));
  EXPECT_FALSE(m.SkipMarkBack());
  EXPECT_TRUE(d->time() > 6.1);
}

TEST_F(GuidedTimelineTest, JumpClipMovesTheDirector) {
  PlayableDirector* d = Director(R"({"duration": 10, "tracks": [{"name": "J", "type": "JumpTrack", "clips": [
      {"start": 1, "type": "JumpClip", "fields": {"jumpTime": 5.0}}]}]})");
  EXPECT_DOUBLE_EQ(d->playableAsset()->tracks()[0]->clips()[0].duration, 0.5);  // the kind's default
  d->Play();
  Step(31);
  EXPECT_DOUBLE_EQ(d->time(), 31 * kFrame);
  Step();
  EXPECT_DOUBLE_EQ(d->time(), 5.0);
  Step();
  EXPECT_DOUBLE_EQ(d->time(), 5.0 + kFrame);
}

}  // namespace
}  // namespace shell::test
