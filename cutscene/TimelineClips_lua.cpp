// The clip assets scripts reach through TimelineExtensions.GetPlayableAsset.
#include "cutscene/PauceClip.h"
#include "cutscene/SceneClips.h"
#include "cutscene/SteeringClips.h"
#include "platform/lua/Lua.h"

namespace shell::GameEngine::Timeline {

LUMORA_LUA_BINDING(TimelineClips) {
  lua::Class<PauceClip>("PauceClip", "A numbered pause mark").Namespace("GameEngine.Timeline").Base<ClipAsset>()
      .NotAddable().Field("Id", &PauceClip::Id).Field("finishGuideStep", &PauceClip::finishGuideStep);
  lua::Class<JumpClip>("JumpClip", "Jumps to jumpTime when entered").Namespace("GameEngine.Timeline").Base<ClipAsset>()
      .NotAddable().Field("jumpTime", &JumpClip::jumpTime);
  lua::Class<CircleStartClip>("CircleStartClip", "Records the loop-mark time").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable();
  lua::Class<CirCleWaitClip>("CirCleWaitClip", "Loops back to the loop mark").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable();
  lua::Class<FinishGuideClip>("FinishGuideClip", "Ends a tutorial step").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable();
  lua::Class<MaterialClip>("MaterialClip", "Animates a material value").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable().Field("key", &MaterialClip::key)
      .Field("startValue", &MaterialClip::startValue).Field("endValue", &MaterialClip::endValue);
  lua::Class<ShakeClip>("ShakeClip", "Shakes a transform").Namespace("GameEngine.Timeline").Base<ClipAsset>()
      .NotAddable().Field("strength", &ShakeClip::strength).Field("vibrato", &ShakeClip::vibrato);
  lua::Class<LightControlClip>("LightControlClip", "Drives a light").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable();
  lua::Class<TimeDilationClip>("TimeDilationClip", "Drives the global time scale").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable();
  lua::Class<TransformTweenClip>("TransformTweenClip", "Tweens a transform").Namespace("GameEngine.Timeline")
      .Base<ClipAsset>().NotAddable()
      .Field("startPos", &TransformTweenClip::startPos).Field("endPos", &TransformTweenClip::endPos);
}

}  // namespace shell::GameEngine::Timeline
