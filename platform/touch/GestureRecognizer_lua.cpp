#include "platform/touch/GestureRecognizer.h"

#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(GestureRecognizer) {
  auto types = lua::Enum<GestureType>("GestureType");
  for (int i = 0; i < static_cast<int>(GestureType::Count); ++i)
    types.Value(GestureTypeName(static_cast<GestureType>(i)), static_cast<GestureType>(i));
  lua::Enum<GesturePriority>("GesturePriority").Value("Tap", GesturePriority::Tap).Value("Slips", GesturePriority::Slips);

  lua::Class<Gesture>("Gesture", "A recognised gesture and its finger data")
      .Constructor<>()
      .Field("type", &Gesture::type)
      .Field("fingerIndex", &Gesture::fingerIndex)
      .Field("touchCount", &Gesture::touchCount)
      .Field("position", &Gesture::position)
      .Field("startPosition", &Gesture::startPosition)
      .Field("deltaPosition", &Gesture::deltaPosition)
      .Field("deltaTime", &Gesture::deltaTime)
      .Field("actionTime", &Gesture::actionTime)
      .Field("swipeVector", &Gesture::swipeVector)
      .Field("deltaPinch", &Gesture::deltaPinch)
      .Field("twistAngle", &Gesture::twistAngle)
      .Field("isOverGui", &Gesture::isOverGui)
      .Field("isGuiCamera", &Gesture::isGuiCamera)
      .Property("pickedObject", [](const Gesture& g) { return g.pickedObject.Get(); })
      .Property("pickedCamera", [](const Gesture& g) { return g.pickedCamera.Get(); });

  lua::Class<GestureRecognizer>("GestureRecognizer", "Turns finger events into gestures")
      .Base<Component>()
      .StaticProperty("Current", &GestureRecognizer::Current, "The live recogniser created last, or nil")
      .Method("CurrentGesture",
              [](const GestureRecognizer& r) -> std::unique_ptr<Gesture> {
                if (const Gesture* g = r.CurrentGesture()) return std::make_unique<Gesture>(*g);
                return nullptr;
              },
              "The last gesture of this frame (a copy), or nil")
      .Field("longTapTime", &GestureRecognizer::longTapTime)
      .Field("stationaryTolerance", &GestureRecognizer::stationaryTolerance)
      .Field("doubleTapTime", &GestureRecognizer::doubleTapTime)
      .Field("enable2Fingers", &GestureRecognizer::enable2Fingers)
      .Field("enablePinch", &GestureRecognizer::enablePinch)
      .Field("enableTwist", &GestureRecognizer::enableTwist)
      .Field("enable2FingersSwipe", &GestureRecognizer::enable2FingersSwipe)
      .Field("minPinchLength", &GestureRecognizer::minPinchLength)
      .Field("gesturePriority", &GestureRecognizer::gesturePriority)
      .Field("uiBlocksWorldGestures", &GestureRecognizer::uiBlocksWorldGestures)
      .Field("autoSelect", &GestureRecognizer::autoSelect)
      .Field("pickableLayers3D", &GestureRecognizer::pickableLayers3D)
      .Field("enable2DPick", &GestureRecognizer::enable2DPick)
      .Field("pickableLayers2D", &GestureRecognizer::pickableLayers2D);
}

}  // namespace shell
