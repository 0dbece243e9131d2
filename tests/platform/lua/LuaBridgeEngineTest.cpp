// Engine classes seen from Lua: scene objects and components by handle, destroyed objects
// still held by scripts, transforms with math values, time, screen and application.
#include <gmock/gmock.h>

#include "platform/scene/Application.h"
#include "platform/scene/SceneObject.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/EngineHarness.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

struct Spinner : Component {
  int speed = 3;
  int Speed() const { return speed; }
};

LUMORA_LUA_BINDING(TestSpinner) {
  lua::Class<Spinner>("Spinner").Property("speed", &Spinner::Speed);  // inherits Component by default
}

class LuaBridgeEngineTest : public LuaBridgeTest {
 protected:
  VirtualEngine engine_{0.02};
};

TEST_F(LuaBridgeEngineTest, ScriptsBuildSceneObjectsWithComponents) {
  EXPECT_EQ(Run(R"(
    local go = SceneObject("hero")
    local s = go:AddComponent(Spinner)
    local child = SceneObject("arm")
    child.transform:SetParent(go.transform)
    go:SetActive(false)
    return go.name, s.speed, go:GetComponent(Spinner) == s, rawequal(go:GetComponent(Component), go.transform),
           s.sceneObject == go, go.activeSelf, child.activeInHierarchy, go:Find("arm") == child,
           go.transform.childCount, go:GetComponent(Transform).name
  )"),
            "hero,3,true,true,true,false,false,true,1,hero");
  ASSERT_EQ(engine_.engine().roots().size(), 1u);
  EXPECT_NE(engine_.engine().roots()[0]->GetComponent<Spinner>(), nullptr);
  Run("SceneObject('visible')");
  EXPECT_EQ(Run("return SceneObject.Find('visible') == SceneObject.Find('visible'), SceneObject.Find('hero')"),
            "true,nil");
}

TEST_F(LuaBridgeEngineTest, DestroyedObjectHeldByLuaReadsAsDestroyedAndRaisesOnUse) {
  Run("go = SceneObject('doomed'); spin = go:AddComponent(Spinner); t = go.transform");
  EXPECT_EQ(Run("return SceneObject.IsDestroyed(go), SceneObject.IsDestroyed(nil), SceneObject.IsDestroyed(42)"),
            "false,true,false");
  Run("SceneObject.Destroy(go)");
  EXPECT_EQ(Run("return SceneObject.IsDestroyed(go)"), "false") << "destruction happens at the end of the frame";
  engine_.Step();
  EXPECT_EQ(Run("return SceneObject.IsDestroyed(go), SceneObject.IsDestroyed(spin), SceneObject.IsDestroyed(t)"),
            "true,true,true");
  EXPECT_THAT(Fail("go:SetActive(true)"), HasSubstr("attempt to use a destroyed SceneObject (reading 'SetActive')"));
  EXPECT_THAT(Fail("return spin.speed"), HasSubstr("attempt to use a destroyed Spinner (reading 'speed')"));
  EXPECT_THAT(Fail("SceneObject.SetActive(go, true)"),
              HasSubstr("attempt to use a destroyed SceneObject (calling 'SceneObject.SetActive')"));
  EXPECT_THAT(Fail("SceneObject('x').transform:SetParent(t)"),
              HasSubstr("bad argument #1 to 'Transform.SetParent' (attempt to use a destroyed Transform)"));
  Run("SceneObject.Destroy(go); SceneObject.DestroyImmediate(nil)");  // nothing to do twice
  EXPECT_EQ(Run("return tostring(go)"), "SceneObject: destroyed");
}

TEST_F(LuaBridgeEngineTest, ComponentsThatCannotBeAddedAreRefused) {
  EXPECT_THAT(Fail("SceneObject('a'):AddComponent(Transform)"), HasSubstr("Transform cannot be added as a component"));
  EXPECT_THAT(Fail("SceneObject('a'):AddComponent(Time)"), HasSubstr("Time cannot be added as a component"));
  EXPECT_THAT(Fail("SceneObject('a'):AddComponent({})"),
              HasSubstr("bad argument #1 to 'SceneObject.AddComponent' (class table expected, got table)"));
}

TEST_F(LuaBridgeEngineTest, TransformsTakeAndGiveMathValues) {
  EXPECT_EQ(Run(R"(
    local t = SceneObject("box").transform
    t.localPosition = Vector3(1, 2, 3)
    t.localScale = {x = 2, y = 2, z = 2}
    t.localEulerAngles = Vector3(0, 90, 0)
    local p = t.localPosition + Vector3.One()
    local e = t.eulerAngles
    return tostring(p), p == Vector3(2, 3, 4), math.floor(e.y + 0.5), getmetatable(t.position) ~= nil
  )"),
            "(2.00, 3.00, 4.00),true,90,true");
  EXPECT_THAT(Fail("SceneObject('b').transform.position = {x = 1, y = 2}"),
              HasSubstr("bad value for 'Transform.position' (Vector3 expected, got a table whose 'z' is missing)"));
}

TEST_F(LuaBridgeEngineTest, TimeScreenAndApplication) {
  engine_.Step(3);
  EXPECT_EQ(Run("return Time.frameCount, Screen.width, Screen.height"), "3,1280,720");
  EXPECT_EQ(Run("return string.format('%.2f %.2f', Time.time, Time.deltaTime)"), "0.06 0.02");
  Run("Time.timeScale = 0.5");
  engine_.Step();
  EXPECT_EQ(Run("return Time.timeScale, string.format('%.2f', Time.deltaTime)"), "0.5,0.01");
  EXPECT_FALSE(engine_.engine().QuitRequested());
  Run("Application.Quit(3)");
  EXPECT_TRUE(engine_.engine().QuitRequested());
  EXPECT_EQ(engine_.engine().ExitCode(), 3);
}

}  // namespace
}  // namespace shell::test
