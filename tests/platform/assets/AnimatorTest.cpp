// State and clip players driven by the frame clock.
#include <gtest/gtest.h>

#include "platform/assets/Animation.h"
#include "platform/assets/Animator.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

TEST(AnimatorTest, PlaysStatesOfTheBaseLayerAndAdvancesWithTheirClip) {
  test::VirtualEngine ve(0.25);
  AnimatorController ctl;
  ctl.states = {{"Idle", "idle", 1}, {"Walk", "walk", 2}};
  ctl.defaultState = 0;
  AnimationClip walk;
  walk.SetName("walk");
  walk.length = 2;
  auto* anim = SceneObject::Create("hero")->AddComponent<Animator>();
  EXPECT_EQ(anim->layerCount(), 0);
  EXPECT_FALSE(anim->Play("Idle"));
  anim->SetController(&ctl);
  anim->AddClip(&walk);
  EXPECT_EQ(anim->currentStateName(), "Idle");
  EXPECT_TRUE(anim->HasState(0, "Walk"));
  EXPECT_FALSE(anim->HasState(1, "Walk"));
  EXPECT_FALSE(anim->HasState(0, "Run"));
  EXPECT_FALSE(anim->Play("Walk", 1, 0));
  EXPECT_EQ(anim->currentStateName(), "Idle");
  ve.Step();  // idle has no clip: its time stays
  EXPECT_EQ(anim->normalizedTime(), 0);
  EXPECT_TRUE(anim->Play("Walk", 0, 0.5f));
  EXPECT_EQ(anim->currentStateName(), "Walk");
  EXPECT_EQ(anim->normalizedTime(), 0.5f);
  anim->SetSpeed(0.5f);
  ve.Step(2);  // 0.5 s x 0.5 x state speed 2 / length 2
  EXPECT_FLOAT_EQ(anim->normalizedTime(), 0.75f);
  EXPECT_EQ(anim->currentStateName(1), "");
}

TEST(AnimationTest, ClipsByNameWithTheirOwnSpeed) {
  test::VirtualEngine ve(0.25);
  AnimationClip open, spin;
  open.SetName("open");
  open.length = 1;
  spin.SetName("spin");
  spin.length = 1;
  spin.wrapMode = WrapMode::Loop;
  auto* a = SceneObject::Create("door")->AddComponent<Animation>();
  EXPECT_FALSE(a->Play());
  a->SetClip(&open);
  a->AddClip(&spin, "turn");
  EXPECT_EQ(a->clipCount(), 2u);
  a->GetState("open")->speed = 2;
  EXPECT_TRUE(a->Play());
  ve.Step();
  EXPECT_FLOAT_EQ(a->GetState("open")->time, 0.5f);
  ve.Step(2);  // once: stops at its end
  EXPECT_FLOAT_EQ(a->GetState("open")->time, 1);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_TRUE(a->Play("turn"));
  ve.Step(8);  // looping clips go on
  EXPECT_FLOAT_EQ(a->GetState("turn")->time, 2);
  EXPECT_TRUE(a->isPlaying());
  EXPECT_FALSE(a->Play("spin"));  // known as "turn" only
}

TEST(RigidbodyTest, FallsUnlessKinematic) {
  test::VirtualEngine ve(0.02);  // one physics step per frame
  SceneObject* o = SceneObject::Create("ball");
  auto* body = o->AddComponent<Rigidbody>();
  body->SetVelocity({1, 0, 0});
  ve.Step(10);
  // v_n = -9.81 * 0.02 * n; y = sum of v_n * 0.02 over n = 1..10
  EXPECT_NEAR(o->transform()->position().y, -9.81f * 0.02f * 0.02f * 55, 1e-4);
  EXPECT_NEAR(o->transform()->position().x, 0.2f, 1e-5);
  body->SetIsKinematic(true);
  Vector3 at = o->transform()->position();
  ve.Step(5);
  EXPECT_EQ(o->transform()->position(), at);
}

}  // namespace
}  // namespace shell
