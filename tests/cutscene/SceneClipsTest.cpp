// Clips acting on scene objects, read frame by frame: material value, shake, light, time
// scale, transform tween.
#include <gmock/gmock.h>

#include "cutscene/SceneClips.h"
#include "tests/cutscene/TimelineFixture.h"
#include "tests/support/LogCapture.h"

namespace shell::test {
namespace {

class SceneClipsTest : public TimelineTest {};

TEST_F(SceneClipsTest, MaterialClipSwapsTheFirstSlotAndDrivesTheValue) {
  SceneObject* hero = SceneObject::Create("hero");
  auto* render = hero->AddComponent<SkinnedMeshRenderer>();
  Material base("Std"), glow("Glow"), second("Std");
  render->SetSharedMaterials({&base, &second});
  PlayableDirector* d = Director(R"({"duration": 3, "tracks": [{"name": "M", "clips": [
      {"start": 0.5, "duration": 2, "type": "MaterialClip",
       "fields": {"render": "heroRender", "mat": "glowMat", "key": "_Dissolve", "startValue": 0, "endValue": 1}}]}]})");
  d->SetReferenceValue("heroRender", hero);
  d->SetReferenceValue("glowMat", &glow);
  d->Play();
  Step(15);
  EXPECT_EQ(render->sharedMaterial(), &base);
  EXPECT_FALSE(render->propertyBlock().HasProperty("_Dissolve"));
  Step();  // entered at 0.5
  EXPECT_THAT(render->sharedMaterials(), ::testing::ElementsAre(&glow, &second));
  EXPECT_FLOAT_EQ(render->propertyBlock().GetFloat("_Dissolve"), 0.0f);
  Step(32);  // halfway
  EXPECT_FLOAT_EQ(render->propertyBlock().GetFloat("_Dissolve"), 0.5f);
  Step(31);  // last frame inside
  EXPECT_FLOAT_EQ(render->propertyBlock().GetFloat("_Dissolve"), 63.0f / 64);
  // A missing renderer or material leaves everything alone.
  d->Stop();
  d->ClearReferenceValue("glowMat");
  render->SetSharedMaterials({&base});
  render->SetPropertyBlock({});
  d->Play();
  Step(48);
  EXPECT_EQ(render->sharedMaterial(), &base);
  EXPECT_FALSE(render->propertyBlock().HasProperty("_Dissolve"));
}

TEST_F(SceneClipsTest, ShakeMovesTheTargetAndLeavesItAtHeight35) {
  SceneObject* cam = SceneObject::Create("cam");
  cam->transform()->SetPosition({3, 12, -4});
  PlayableDirector* d = Director(R"({"duration": 3, "tracks": [{"name": "S", "clips": [
      {"start": 0.5, "duration": 1, "type": "ShakeClip",
       "fields": {"target": "cam", "strength": [0, 2, 0], "vibrato": 4, "ease": "Linear"}}]}]})");
  d->SetReferenceValue("cam", cam->transform());
  d->Play();
  Step(16);  // entered: the shake starts next frame
  float maxOffset = 0;
  for (int i = 0; i < 30; ++i) {
    Step();
    Vector3 p = cam->transform()->position();
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.z, -4);
    EXPECT_LE(std::fabs(p.y - 12), 2.0001f);
    maxOffset = std::max(maxOffset, std::fabs(p.y - 12));
  }
  EXPECT_GT(maxOffset, 1.5f);
  Step(2);  // 1.5: stopped
  EXPECT_EQ(cam->transform()->position(), Vector3(3, 35, -4));
  Step(10);
  EXPECT_EQ(cam->transform()->position(), Vector3(3, 35, -4));
}

TEST_F(SceneClipsTest, LightClipsBlendOverTheCapturedDefaultsAndRestoreThem) {
  SceneObject* lamp = SceneObject::Create("lamp");
  auto* light = lamp->AddComponent<Light>();
  light->intensity = 2;
  light->range = 4;
  PlayableDirector* d = Director(R"({"duration": 4, "tracks": [{"name": "L", "type": "LightControlTrack", "clips": [
      {"start": 1, "duration": 1, "type": "LightControlClip", "fields": {"intensity": 6, "range": 20, "color": [1, 0, 0, 1]}},
      {"start": 1.5, "duration": 1, "type": "LightControlClip", "fields": {"intensity": 4, "range": 10}}]}]})");
  d->SetGenericBinding(d->outputs()[0].sourceObject, light);
  d->Play();
  struct Expect {
    int frames;  // steps before reading
    float intensity, range, green;
  } table[] = {
      {16, 2, 4, 1},      // 0.5: no clip, the defaults
      {16, 6, 20, 0},     // 1.0: the first clip alone
      {24, 5, 15, 0.5f},  // 1.75: half each
      {24, 2, 4, 1},      // 2.5: at the second's end, no clip: the defaults again
  };
  for (const Expect& e : table) {
    Step(e.frames);
    SCOPED_TRACE(d->time());
    EXPECT_FLOAT_EQ(light->intensity, e.intensity);
    EXPECT_FLOAT_EQ(light->range, e.range);
    EXPECT_FLOAT_EQ(light->color.g, e.green);
  }
  // Tearing the graph down restores the captured values, whatever happened since.
  d->SetTime(1.25);
  d->Evaluate();
  EXPECT_FLOAT_EQ(light->intensity, 6);
  d->Stop();
  EXPECT_FLOAT_EQ(light->intensity, 2);
  EXPECT_FLOAT_EQ(light->range, 4);
  EXPECT_EQ(light->color, (Color{1, 1, 1, 1}));
}

TEST_F(SceneClipsTest, TimeDilationSetsTheGlobalScaleOnlyWhileAClipIsActive) {
  PlayableDirector* d = Director(R"({"duration": 4, "tracks": [{"name": "T", "type": "TimeDilationTrack", "clips": [
      {"start": 1, "duration": 1, "type": "TimeDilationClip", "fields": {"timeScale": 0.25}}]}]})");
  d->SetTimeUpdateMode(DirectorUpdateMode::UnscaledGameTime);
  d->Play();
  Step(16);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
  Step(16);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.25f);
  d->Pause();  // a pause gives the default back
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
  d->Resume();
  Step();
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.25f);
  Step(32);
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
  d->SetTime(1.5);
  d->Evaluate();
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.25f);
  d->Stop();
  EXPECT_FLOAT_EQ(Time::timeScale(), 1);
}

TEST_F(SceneClipsTest, TransformTweenCurves) {
  struct Case {
    int type;
    const char* curve;
    float xAtHalf;
    bool error;
  } cases[] = {
      {0, "", 2.0f, false},
      {2, "", 2.0f, false},
      {1, "", 1 + 2 * (0.5f + 0.125f * 3.14159265f / 2), false},
      {3, R"(, "customCurve": [[0, 0, 0, 0], [1, 1, 0, 0]])", 2.0f, false},
      {3, R"(, "customCurve": [[0, 0, 0, 0], [1, 0.9, 0, 0]])", 1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    LogCapture log;
    SceneObject* box = SceneObject::Create("box");
    box->transform()->SetLocalPosition({7, 7, 7});
    PlayableDirector* d = Director(std::string(R"({"duration": 2, "tracks": [{"name": "Box", "type": "TransformTweenTrack",
        "clips": [{"start": 0, "duration": 1, "type": "TransformTweenClip", "fields": {
          "startPos": [1, 0, 0], "endPos": [3, 0, 0], "endRot": [0, 90, 0], "tweenRotation": true, "tweenType": )") +
        std::to_string(c.type) + c.curve + "}}]}]}");
    d->SetGenericBinding(d->outputs()[0].sourceObject, box->transform());
    d->SetTimeUpdateMode(DirectorUpdateMode::Manual);
    d->Play();
    d->SetTime(0.5);
    d->Evaluate();
    EXPECT_NEAR(box->transform()->localPosition().x, c.xAtHalf, 1e-4);
    EXPECT_EQ(log.Matching("Custom Curve is not normalised.  Curve must start at 0,0 and end at 1,1.").empty(), !c.error);
    if (c.type == 0) {
      // Halfway between no rotation and 90 degrees about y.
      EXPECT_NEAR(box->transform()->localEulerAngles().y, 45, 0.5);
    }
    d->Stop();
  }
}

TEST_F(SceneClipsTest, TransformTweenFromTheCurrentPlaceToAnEndObject) {
  SceneObject* box = SceneObject::Create("box");
  SceneObject* goal = SceneObject::Create("goal");
  box->transform()->SetLocalPosition({0, 0, 10});
  goal->transform()->SetPosition({0, 0, 20});
  PlayableDirector* d = Director(R"({"duration": 2, "tracks": [{"name": "Box", "type": "TransformTweenTrack",
      "clips": [{"start": 0, "duration": 1, "type": "TransformTweenClip", "fields": {"endLocation": "goal", "tweenRotation": false}}]}]})");
  d->SetGenericBinding(d->outputs()[0].sourceObject, box);
  d->SetReferenceValue("goal", goal);
  d->Play();
  float lastZ = 10;
  for (int i = 0; i < 31; ++i) {
    Step();
    float z = box->transform()->localPosition().z;
    // From wherever it is now towards the goal: never back, and strictly on while far.
    if (i < 16) {
      EXPECT_GT(z, lastZ) << i;
    }
    EXPECT_GE(z, lastZ) << i;
    EXPECT_LT(z, 20.0001f);
    lastZ = z;
  }
  EXPECT_NEAR(lastZ, 20, 1e-3);
  // A track without a bound transform, or a clip without an end, does nothing.
  SceneObject* idle = SceneObject::Create("idle");
  PlayableDirector* none = Director(R"({"tracks": [{"name": "X", "type": "TransformTweenTrack",
      "clips": [{"start": 0, "duration": 1, "type": "TransformTweenClip", "fields": {"startPos": [5, 5, 5]}}]}]})");
  none->SetGenericBinding(none->outputs()[0].sourceObject, idle);
  none->Play();
  Step(8);
  EXPECT_EQ(idle->transform()->localPosition(), Vector3(0, 0, 0));
}

}  // namespace
}  // namespace shell::test
