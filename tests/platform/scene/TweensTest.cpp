// The tweening package on engine frames: position, scale and angles reach their targets
// exactly, linear and eased, completions run once (and may start the next tween), scaled
// time stops them, a destroyed transform ends its tween, and Clear keeps the package.
#include "platform/scene/Tweens.h"

#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineHarness.h"

namespace shell {
namespace {

TEST(Tweens, ReachTheirTargetsOnFramesAndClearKeepsThePackage) {
  test::VirtualEngine ve(0.1);
  SceneObject* o = SceneObject::Create("moving");
  Transform* t = o->transform();
  int moved = 0, scaled = 0;
  const Tweens::Id move = Tweens::To(t, Tweens::Property::Position, {10, 0, 0}, 1.0, Tweens::Ease::Linear, [&] {
    ++moved;
    Tweens::To(t, Tweens::Property::Position, {10, 4, 0}, 0.2, Tweens::Ease::Linear);  // the next leg
  });
  Tweens::To(t, Tweens::Property::LocalScale, {3, 3, 3}, 0.4, Tweens::Ease::InOut, [&] { ++scaled; });
  ve.Step(1);
  EXPECT_NEAR(t->position().x, 1.0f, 1e-4);
  EXPECT_NEAR(t->localScale().x, 1 + 2 * 0.15625f, 1e-4) << "eased in and out: slow at the start";
  ve.engine().SetTimeScale(0);
  ve.Step(3);
  EXPECT_NEAR(t->position().x, 1.0f, 1e-4) << "no scaled time, no movement";
  ve.engine().SetTimeScale(1);
  ve.Step(9);
  EXPECT_FLOAT_EQ(t->position().x, 10) << "exactly on the target";
  EXPECT_FLOAT_EQ(t->localScale().x, 3);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(scaled, 1);
  EXPECT_FALSE(Tweens::IsActive(move));
  ve.Step(2);
  EXPECT_FLOAT_EQ(t->position().y, 4) << "the completion's tween ran";

  // A destroyed transform ends its tween without completing it; Clear ends the others.
  int never = 0;
  SceneObject* gone = SceneObject::Create("gone");
  Tweens::To(gone->transform(), Tweens::Property::EulerAngles, {0, 90, 0}, 1, Tweens::Ease::Linear, [&] { ++never; });
  Tweens::To(t, Tweens::Property::Position, {0, 0, 0}, 1, Tweens::Ease::Linear, [&] { ++never; });
  SceneObject::DestroyImmediate(gone);
  ve.Step(1);
  EXPECT_EQ(Tweens::ActiveCount(), 1u);
  Tweens::Clear();
  EXPECT_EQ(Tweens::ActiveCount(), 0u);
  ve.Step(20);
  EXPECT_EQ(never, 0);
  Tweens::To(t, Tweens::Property::EulerAngles, {0, 45, 0}, 0.1, Tweens::Ease::Linear);
  ve.Step(2);
  EXPECT_NEAR(t->eulerAngles().y, 45, 1e-3) << "the package still works after Clear";
  EXPECT_THROW(Tweens::To(nullptr, Tweens::Property::Position, {}, 1), std::invalid_argument);
}

}  // namespace
}  // namespace shell
