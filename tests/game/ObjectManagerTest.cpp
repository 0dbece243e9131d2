// Pooled scene objects over a real template bundle, with the manager's clock driven the way
// scripts drive it (OnUpdate with the frame time) and engine time in whole seconds.
#include "game/ObjectManager.h"

#include <gtest/gtest.h>

#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "tests/game/GameFixture.h"

namespace shell {
namespace {

constexpr const char* kHero = "Prefabs/Hero.prefab";

class ObjectManagerTest : public ::testing::Test {
 protected:
  ObjectManagerTest() {
    game_.engine().engine().mutableConfig().maximumDeltaTime = 10;
    om().Init();
  }
  ObjectManager& om() { return ObjectManager::Instance(); }
  // One frame of `dt` seconds: engine time and the manager's clock advance together.
  void Frame(double dt = 1.0) {
    game_.engine().SetFrameTime(dt);
    game_.Step();
    om().OnUpdate(float(dt));
  }
  size_t Managed() const { return ObjectManager::Instance().m_ObjectDict.size(); }
  test::GameFixture game_{{}};
};

TEST_F(ObjectManagerTest, ImmediateRecycleIsReusedActiveAndDelayedRecyclePoolsWhenDue) {
  const int32_t id = om().CreateOrGetObj(kHero);
  ASSERT_NE(id, 0);
  SceneObject* hero = om().GetObjById(id);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(hero->GetInstanceID(), id);
  om().RecycleObj(id, 0, true);
  EXPECT_FALSE(hero->activeSelf());
  EXPECT_EQ(hero->parent(), om().objectPool.Get());
  EXPECT_EQ(hero->transform()->position().x, 10000.f);
  EXPECT_EQ(om().CreateOrGetObj(kHero), id);
  EXPECT_TRUE(hero->activeSelf());

  // Delayed by 2 s: visible until then, pooled and hidden once due.
  om().RecycleObj(id, 2, false);
  EXPECT_TRUE(hero->activeSelf());
  EXPECT_TRUE(om().m_SameNameObjectPools.at(kHero).empty());
  Frame();
  EXPECT_TRUE(hero->activeSelf());
  Frame();
  EXPECT_FALSE(hero->activeSelf());
  EXPECT_EQ(om().m_SameNameObjectPools.at(kHero), std::deque<int32_t>{id});
  EXPECT_EQ(om().nextTimeSamp, 0);
  EXPECT_TRUE(om().m_WaitRecycleMap.empty());
}

TEST_F(ObjectManagerTest, DestructionPassesTakeSixtyAtATimeEveryThreeSeconds) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 150; ++i) ids.push_back(om().CreateOrGetObj(kHero));
  for (int32_t id : ids) om().RecycleObj(id, 0, false);  // all due at 0 + 8
  ASSERT_EQ(om().m_DestroyTimeList, std::vector<int32_t>{8});
  std::vector<size_t> managed;
  for (int s = 1; s <= 18; ++s) {
    Frame();
    if (s % 3 == 0) managed.push_back(Managed());
  }
  // Passes at 3 and 6 s find nothing due; 9 s destroys 60, then the deferred 60 and 30.
  EXPECT_EQ(managed, (std::vector<size_t>{150, 150, 90, 30, 0, 0}));
  game_.Step();  // end-of-frame destruction of the scene objects
  EXPECT_EQ(om().m_SameNameObjectPools.at(kHero).size(), 0u);
}

TEST_F(ObjectManagerTest, AReusedObjectIsSparedByItsEarlierDestruction) {
  const int32_t kept = om().CreateOrGetObj(kHero);
  const int32_t again = om().CreateOrGetObj(kHero);
  om().RecycleObj(kept, 0, false);
  om().RecycleObj(again, 0, false);
  EXPECT_EQ(om().CreateOrGetObj(kHero), kept);  // handed out again: in use at 8 s
  Frame(3);
  Frame(3);
  Frame(3);  // the pass at 9 s
  EXPECT_NE(om().GetObjData(kept), nullptr);
  EXPECT_EQ(om().GetObjData(again), nullptr);
  // Recycled later, it goes 8 s after that recycle, not at the older time.
  om().RecycleObj(kept, 0, false);
  Frame(3);
  Frame(3);
  EXPECT_NE(om().GetObjData(kept), nullptr);
  Frame(3);  // 18 s: past 9 + 8
  EXPECT_EQ(om().GetObjData(kept), nullptr);
}

TEST_F(ObjectManagerTest, BadIdsAndObjectsInUseAreLoggedAndChangeNothing) {
  test::LogCapture log;
  const int32_t id = om().CreateOrGetObj(kHero);
  om().MoveOneToPool(id);
  EXPECT_EQ(log.Matching("该物体正在使用中").size(), 1u);
  EXPECT_TRUE(om().m_SameNameObjectPools.at(kHero).empty());
  om().MoveOneToPool(0);
  EXPECT_EQ(log.Matching("回收ID异常  0").size(), 1u);
  EXPECT_EQ(om().GetObjById(424242), nullptr);
  EXPECT_EQ(log.Matching("该对象已经不存在GetObjById").size(), 1u);
  om().SetPos(424242, 1, 2, 3);
  om().SetObjName(424242, "x");
  EXPECT_EQ(log.Matching("该对象已经不存在GetObjById").size(), 3u);
  om().SetParentById(id, 424242);
  EXPECT_EQ(log.Matching("对象已被销毁").size(), 1u);
  EXPECT_EQ(om().GetComponent<Transform>(424242), nullptr);
  EXPECT_EQ(log.Matching("没有找到该对象").size(), 1u);
  om().RecycleObj(424242, 0, false);  // ignored
  EXPECT_EQ(om().CreateOrGetObj("Prefabs/None.prefab"), 0);
}

TEST_F(ObjectManagerTest, SettersActOnTheObjectAndItsChildren) {
  const int32_t id = om().CreateOrGetObj(kHero);
  const int32_t parent = om().CreateOrGetObj(kHero);
  om().SetPos(parent, 5, 0, 0);
  om().SetLocalPos(id, 1, 2, 3);
  om().SetParentById(id, parent);  // keeps the world position
  SceneObject* o = om().GetObjById(id);
  EXPECT_EQ(o->transform()->position().x, 1.f);
  EXPECT_EQ(o->transform()->localPosition().x, -4.f);
  om().SetObjLayer(id, 7, true);
  EXPECT_EQ(o->Find("Arm")->layer(), 7);
  om().SetObjLayer(id, 3, false);
  EXPECT_EQ(o->layer(), 3);
  EXPECT_EQ(o->Find("Arm")->layer(), 7);
  om().SetDetailScale(id, 1, 2, 3);
  EXPECT_EQ(o->transform()->localScale().z, 3.f);
  om().SetRota(id, 0, 90, 0);
  om().Rotate(id, 0, 90, 0);
  EXPECT_NEAR(o->transform()->localEulerAngles().y, 180.f, 1e-3);
  EXPECT_EQ(om().FindChild(id, "Arm"), o->Find("Arm"));
}

TEST_F(ObjectManagerTest, DestroyAllForgetsEverythingAndLaterDelayedRecyclesStillRun) {
  const int32_t a = om().CreateOrGetObj(kHero);
  om().RecycleObj(a, 5, false);
  ASSERT_NE(om().nextTimeSamp, 0);
  Frame(1);
  om().DestroyAll();
  EXPECT_TRUE(om().m_ObjectDict.empty());
  EXPECT_FALSE(om().objectPool);
  EXPECT_EQ(om().nextTimeSamp, 0);
  om().Init();
  const int32_t b = om().CreateOrGetObj(kHero);
  om().RecycleObj(b, 1, false);
  Frame(1);
  Frame(1);
  EXPECT_FALSE(om().GetObjById(b)->activeSelf());
  EXPECT_EQ(om().m_SameNameObjectPools.at(kHero), std::deque<int32_t>{b});
}

TEST(ObjectPoolTest, GetsTheLatestReleasedAndRefusesADoubleRelease) {
  test::LogCapture log;
  int gets = 0, releases = 0;
  ObjectPool<int> pool([&](int&) { ++gets; }, [&](int&) { ++releases; });
  pool.countAll = 2;
  pool.Release(1);
  pool.Release(2);
  pool.Release(2);
  EXPECT_EQ(log.Matching("Trying to destroy object that is already released to pool.").size(), 1u);
  EXPECT_EQ(pool.countInactive(), 2);
  EXPECT_EQ(pool.countActive(), 0);
  EXPECT_EQ(pool.Get(), 2);
  EXPECT_EQ(pool.Get(), 1);
  EXPECT_EQ(gets, 2);
  EXPECT_EQ(releases, 2);
  EXPECT_THROW(pool.Get(), std::logic_error);
}

}  // namespace
}  // namespace shell
