// The cutscene classes as game scripts use them, on the virtual clock.
#include <gmock/gmock.h>

#include "cutscene/TimelineBehaviour.h"
#include "engine/TaskHosts.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/EngineHarness.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

class CutsceneLua : public LuaBridgeTest {
 protected:
  void SetUp() override {
    LuaBridgeTest::SetUp();
    // Directors "Intro" (1 s), "Intro2" (2 s) and an inactive "Outro" below one root, and
    // the cutscene component collecting them.
    Run(R"(
      TL = GameEngine.Timeline
      function Timeline(seconds, extra)
        return TimelineAsset.FromJson('{"duration": ' .. seconds .. ', "tracks": [' .. (extra or '') .. ']}')
      end
      root = SceneObject("Cutscenes")
      function AddDirector(name, seconds, extra)
        local o = SceneObject(name)
        o.transform:SetParent(root.transform)
        local d = o:AddComponent(PlayableDirector)
        d.playableAsset = Timeline(seconds, extra)
        return d
      end
      intro = AddDirector("Intro", 1)
      intro2 = AddDirector("Intro2", 2)
      outro = AddDirector("Outro", 1)
      outro.sceneObject:SetActive(false)
      cut = root:AddComponent(TL.TimelineBehaviour)
      cut.timelinesObject = root
      cut:AddPlayableDirector()
      calls = {}
      function Record(tag) return function() calls[#calls + 1] = tag .. "@" .. Time.frameCount end end
    )");
  }
  std::string Calls() { return Run("return table.concat(calls, ' ')"); }
  VirtualEngine ve_{1.0 / 32};
};

TEST_F(CutsceneLua, PlayAndEndCallRestartsAndCallsEveryEndFunctionOnce) {
  EXPECT_EQ(Run("local k = {} for name in pairs(cut.PlayableDictionary) do k[#k + 1] = name end "
                "return table.concat(k, ','), cut:IsContainPlayableDirector('Outro')"),
            "Intro,Intro2,false");  // the inactive object is not collected
  EXPECT_EQ(Run("return cut:Play('Outro'), cut:Play('Nope')"), "nil,nil");
  EXPECT_EQ(Run("return cut:PlayAndEndCall('Intro', Record('f')) == intro, intro.state == PlayState.Playing"),
            "true,true");
  ve_.Step(10);
  Run("cut:PlayAndEndCall('Intro', Record('g'))");  // restarts from 0
  EXPECT_EQ(Run("return cut.PlayingCount, intro.time"), "1,0.0");
  ve_.Step(31);
  EXPECT_EQ(Calls(), "");
  ve_.Step();  // 1 s after the restart: the end
  EXPECT_EQ(Calls(), "f@42 g@42");
  EXPECT_EQ(Run("return cut.PlayingCount, TL.TimelineExtensions.IsPlaying(intro)"), "0,false");
  ve_.Step(5);
  EXPECT_EQ(Calls(), "f@42 g@42");
}

TEST_F(CutsceneLua, StopByPrefixStopAllAndPlayingDirectors) {
  Run("cut:PlayAndEndCall('Intro2', Record('two')) cut:PlayAndEndCall('Intro', Record('one'))");
  // The first playing entry whose name starts with "Intro" is Intro2.
  Run("cut:Stop('Intro')");
  EXPECT_EQ(Run("return intro2.state == PlayState.Stopped, intro.state == PlayState.Playing, cut.PlayingCount"),
            "true,true,1");
  EXPECT_EQ(Run("return cut:GetPlayingDirector('Int') == intro, cut:GetPlayingDirector('Intro2') == intro2, "
                "cut:GetPlayingDirector('x')"),
            "true,true,nil");
  ve_.Step();
  EXPECT_EQ(Calls(), "two@1");
  Run("cut:StopAll()");
  ve_.Step();
  EXPECT_EQ(Calls(), "two@1 one@2");
  EXPECT_EQ(Run("return cut.PlayingCount"), "0");
}

TEST_F(CutsceneLua, PauseResumeAndPlayToEnd) {
  Run("cut:PlayAndEndCall('Intro2', Record('end'))");
  ve_.Step(8);
  EXPECT_EQ(Run("return cut:Pause('Intro2') == intro2, intro2.state == PlayState.Paused"), "true,true");
  ve_.Step(8);
  EXPECT_EQ(Run("return intro2.time"), "0.25");
  Run("cut:Resume('Intro2')");
  ve_.Step(8);
  EXPECT_EQ(Run("return intro2.time, cut:PlayToEnd('Nothing')"), "0.5,nil");
  EXPECT_EQ(Run("local d = cut:PlayToEnd('Intro') return d == intro2, d.time, d.timeUpdateMode == DirectorUpdateMode.Manual"),
            "true,2.0,true");
  ve_.Step();
  EXPECT_EQ(Calls(), "end@25");
  // It stays in manual update: a later Play does not advance by game time.
  Run("intro2:Stop() cut:Play('Intro2')");
  ve_.Step(10);
  EXPECT_EQ(Run("return intro2.time, TL.TimelineExtensions.IsPlaying(intro2)"), "0.0,true");
}

TEST_F(CutsceneLua, TheMapsAreLiveViewsOfTheComponent) {
  auto* cut = SceneObject::FindInScene("Cutscenes")->GetComponent<GameEngine::Timeline::TimelineBehaviour>();
  ASSERT_NE(cut, nullptr);
  // Writes through the views reach the component; reads see native changes.
  Run("local m = cut.PlayableDictionary m.Opening = intro2 m.Intro = nil "
      "cut.TransformDictionary.camera = outro.sceneObject.transform");
  EXPECT_EQ(cut->GetPlayableDictionary().Get("Opening")->sceneObject()->name(), "Intro2");
  EXPECT_FALSE(cut->GetPlayableDictionary().ContainsKey("Intro"));
  EXPECT_EQ(cut->GetTransformDictionary().Get("camera")->sceneObject()->name(), "Outro");
  EXPECT_EQ(Run("return cut:Play('Opening') == intro2, cut:Play('Intro')"), "true,nil");
  cut->AddPlayableDirector();  // Intro is collected again under its object name
  EXPECT_EQ(Run("return cut.PlayableDictionary.Intro == intro, cut.TransformDictionary.camera.sceneObject.name"),
            "true,Outro");
  EXPECT_THAT(Fail("cut.PlayableDictionary.x = 5"), HasSubstr("bad value for key 'x'"));
  EXPECT_THAT(Fail("cut.PlayableDictionary.x = outro.sceneObject.transform"), HasSubstr("PlayableDirector expected"));
  // Replacing the whole map from a table.
  Run("cut.PlayableDictionary = {Only = intro}");
  EXPECT_EQ(cut->GetPlayableDictionary().Count(), 1u);
  EXPECT_EQ(Run("return cut:GetPlayableDirector('Only') == intro, cut:GetPlayableDirector('Opening')"), "true,nil");
  // A view kept past its component reads empty and refuses writes.
  Run("view = cut.PlayableDictionary SceneObject.Destroy(root)");
  ve_.Step();
  EXPECT_EQ(Run("return view.Only, next(view)"), "nil,nil");
  EXPECT_THAT(Fail("view.Only = intro"), HasSubstr("destroyed"));
}

TEST_F(CutsceneLua, CollectingTwoDirectorsOfOneNameRaises) {
  // Two collected directors with one object name: an error at the second, the first stays.
  Run("local a = SceneObject('Dup') a.transform:SetParent(root.transform) a:AddComponent(PlayableDirector) "
      "local b = SceneObject('Dup') b.transform:SetParent(root.transform) b:AddComponent(PlayableDirector)");
  EXPECT_THAT(Fail("cut:AddPlayableDirector()"), HasSubstr("Key: Dup"));
  EXPECT_EQ(Run("local n = 0 for _ in pairs(cut.PlayableDictionary) do n = n + 1 end "
                "return cut:IsContainPlayableDirector('Dup'), n"),
            "true,3");
}

TEST_F(CutsceneLua, GuidedTutorialDrivenByAScript) {
  Run(R"(
    guide = AddDirector("Guide", 10, [[
      {"name": "Pauce", "clips": [
        {"start": 1, "duration": 0.5, "type": "PauceClip", "name": "step1", "fields": {"Id": 1}},
        {"start": 3, "duration": 0.5, "type": "PauceClip", "name": "step2", "fields": {"Id": 2, "finishGuideStep": true}}]},
      {"name": "Loop", "clips": [
        {"start": 4, "type": "CircleStartClip"},
        {"start": 6, "duration": 0.5, "type": "CirCleWaitClip"}]}]])
    M = TL.TimeLineManager.Instance
    M:add_onFinished(Record('finished'))
    M:PlayTimeLine(guide, 0)
  )");
  ve_.Step(32);
  EXPECT_EQ(Run("return guide.state == PlayState.Paused, guide.time, M.CurPauseId"), "true,1.0,1");
  Run("M:PlayTimeLine(guide, 1)");
  EXPECT_EQ(Run("return M.CurId, M.SkipTime, M:GetMarkTime(2)"), "1,1.0,3.0");
  ve_.Step(64);
  EXPECT_EQ(Run("return guide.state == PlayState.Paused, guide.time, M.CurPauseId"), "true,3.0,2");
  EXPECT_EQ(Calls(), "finished@96");
  Run("M:PlayTimeLine(guide, 2)");
  ve_.Step(64 * 100);  // around the loop a hundred times: more loops than the stretch has frames
  EXPECT_EQ(Run("return guide.state == PlayState.Playing, guide.time >= 4 and guide.time < 6, M.MarkTime"),
            "true,true,4.0");
  Run("M.SkipMarkBack = true");
  ve_.Step(32 * 3);
  EXPECT_EQ(Run("return guide.time > 6.5, M.SkipMarkBack"), "true,false");
  // A timeline with a repeated mark id: the error reaches the script.
  Run("dup = AddDirector('Dup', 5, '{\"name\": \"Pauce\", \"clips\": [{\"start\": 1, \"type\": \"PauceClip\", "
      "\"fields\": {\"Id\": 7}}, {\"start\": 2, \"type\": \"PauceClip\", \"fields\": {\"Id\": 7}}]}')");
  EXPECT_THAT(Fail("M:PlayTimeLine(dup, 7)"), HasSubstr("same key"));
  EXPECT_EQ(Run("M:Clear() return M.CurId, M.CurPauseId, M.MarkTime"), "0,2,0.0");
}

TEST_F(CutsceneLua, ExtensionsBindFindAndWait) {
  Run(R"(
    fx = AddDirector("Fx", 2, [[
      {"name": "Lamp", "type": "LightControlTrack", "clips": [
        {"start": 0.5, "duration": 1, "type": "LightControlClip", "name": "flash", "fields": {"intensity": 8}}]},
      {"name": "Lamp"},
      {"name": "Pauce", "clips": [{"start": 5, "type": "PauceClip", "fields": {"Id": 42}}]}]])
    X = TL.TimelineExtensions
    lampObj = SceneObject("lamp")
    lamp = lampObj:AddComponent(Light)
    X.SetGenericBinding(fx, "Lamp", lamp)
  )");
  EXPECT_EQ(Run("return X.GetGenericBinding(fx, 'Lamp') == lamp, fx:GetGenericBinding(fx:GetOutput(2).sourceObject) == lamp, "
                "X.GetGenericBinding(fx, 'None')"),
            "true,true,nil");
  EXPECT_EQ(Run("return X.GetTrack(fx, 'Pauce').name, X.GetTrackOfType(fx, 'LightControlTrack') == fx:GetOutput(1).sourceObject, "
                "X.GetTrack(fx, 'pauce')"),
            "Pauce,true,nil");
  EXPECT_EQ(Run("return X.GetPlayableAsset(fx, 'flash').type, X.GetPlayableAsset(fx, TL.PauceClip).Id, "
                "X.GetPlayableAsset(fx, TL.JumpClip), X.GetPlayableAssetOfType(fx, 'PauceClip').Id"),
            "LightControlClip,42,nil,42");
  // WaitDone runs on the launcher's entry component; without one it does not start.
  EXPECT_EQ(Run("return X.WaitDone(fx, Record('late'))"), "false");
  SceneObject* mainObj = SceneObject::Create("Main");
  TaskHosts::SetLauncher(mainObj->AddComponent<Component>());
  Run("fx.extrapolationMode = DirectorWrapMode.Hold fx:Play() X.WaitDone(fx, Record('done'))");
  ve_.Step(32);
  EXPECT_EQ(Run("return lamp.intensity, X.IsPlaying(fx), X.IsDone(fx)"), "8.0,true,false");
  ve_.Step(33);  // held at the end since frame 64: done
  EXPECT_EQ(Run("return X.IsDone(fx), X.IsPlaying(fx), lamp.intensity"), "true,true,1.0");
  EXPECT_EQ(Calls(), "done@64");
  TaskHosts::SetLauncher(nullptr);
}

TEST_F(CutsceneLua, ScriptErrorsAndBadArguments) {
  EXPECT_THAT(Fail("TimelineAsset.FromJson('{\"tracks\": 3}')"), HasSubstr("tracks must be an array"));
  EXPECT_THAT(Fail("cut:Play(nil)"), HasSubstr("bad argument"));
  // A failing end function is logged; the playback and later calls go on.
  Run("cut:PlayAndEndCall('Intro', function() error('boom') end) cut:PlayAndEndCall('Intro2', Record('ok'))");
  ve_.Step(70);
  EXPECT_EQ(Calls(), "ok@64");
}

}  // namespace
}  // namespace shell::test
