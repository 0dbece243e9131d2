// The cutscene clip and track kinds, registered with the timeline loader by name, with the
// authored fields each reads (docs/TIMELINE_FORMAT.md).
#include "cutscene/PauceClip.h"
#include "cutscene/SceneClips.h"
#include "cutscene/SteeringClips.h"

namespace shell::GameEngine::Timeline {
namespace {

using json = nlohmann::json;

Vector3 Vec(const json& f, const char* key, Vector3 fallback = {}) {
  auto it = f.find(key);
  if (it == f.end()) return fallback;
  if (!it->is_array() || it->size() != 3) throw TimelineFormatError(std::string(key) + " must be [x, y, z]");
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

Color Rgba(const json& f, const char* key, Color fallback) {
  auto it = f.find(key);
  if (it == f.end()) return fallback;
  if (!it->is_array() || it->size() != 4) throw TimelineFormatError(std::string(key) + " must be [r, g, b, a]");
  return {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(), (*it)[3].get<float>()};
}

// A whole number of an int (a number with a fraction is cut, as before); a value beyond an
// int is refused rather than converted.
int Int(const json& f, const char* key, int fallback) {
  auto it = f.find(key);
  if (it == f.end()) return fallback;
  const bool fits = it->is_number_unsigned()  ? it->get<uint64_t>() <= uint64_t(INT32_MAX)
                    : it->is_number_integer() ? it->get<int64_t>() >= INT32_MIN && it->get<int64_t>() <= INT32_MAX
                    : it->is_number_float()   ? it->get<double>() > INT32_MIN - 1.0 && it->get<double>() < INT32_MAX + 1.0
                                              : false;
  if (!fits) throw TimelineFormatError(std::string(key) + " must be a whole number of 32 bits");
  return it->get<int>();
}

Ease EaseOf(const json& f) {
  static const std::pair<const char*, Ease> names[] = {
      {"Linear", Ease::Linear},       {"InSine", Ease::InSine},     {"OutSine", Ease::OutSine},
      {"InOutSine", Ease::InOutSine}, {"InQuad", Ease::InQuad},     {"OutQuad", Ease::OutQuad},
      {"InOutQuad", Ease::InOutQuad}, {"InCubic", Ease::InCubic},   {"OutCubic", Ease::OutCubic},
      {"InOutCubic", Ease::InOutCubic}};
  std::string name = f.value("ease", std::string("OutQuad"));
  for (auto& [n, e] : names)
    if (name == n) return e;
  throw TimelineFormatError("unknown ease " + name);
}

struct Registrar {
  Registrar() {
    TimelineAsset::RegisterClipKind("PauceClip", [](const json& f) {
      auto c = std::make_unique<PauceClip>();
      c->Id = Int(f, "Id", 0);
      c->finishGuideStep = f.value("finishGuideStep", false);
      return c;
    });
    TimelineAsset::RegisterClipKind(
        "CircleStartClip", [](const json&) { return std::make_unique<CircleStartClip>(); },
        CircleStartClip::kDefaultDuration);
    TimelineAsset::RegisterClipKind("CirCleWaitClip", [](const json&) { return std::make_unique<CirCleWaitClip>(); });
    TimelineAsset::RegisterClipKind(
        "JumpClip",
        [](const json& f) {
          auto c = std::make_unique<JumpClip>();
          c->jumpTime = f.value("jumpTime", 0.0);
          return c;
        },
        JumpClip::kDefaultDuration);
    TimelineAsset::RegisterClipKind("FinishGuideClip", [](const json&) { return std::make_unique<FinishGuideClip>(); });
    TimelineAsset::RegisterClipKind("MaterialClip", [](const json& f) {
      auto c = std::make_unique<MaterialClip>();
      c->render = f.value("render", std::string());
      c->mat = f.value("mat", std::string());
      c->key = f.value("key", std::string());
      c->startValue = f.value("startValue", 0.0f);
      c->endValue = f.value("endValue", 0.0f);
      return c;
    });
    TimelineAsset::RegisterClipKind("ShakeClip", [](const json& f) {
      auto c = std::make_unique<ShakeClip>();
      c->target = f.value("target", std::string());
      c->strength = Vec(f, "strength", {1, 1, 1});
      c->vibrato = Int(f, "vibrato", 10);
      c->ease = EaseOf(f);
      return c;
    });
    TimelineAsset::RegisterClipKind("LightControlClip", [](const json& f) {
      auto c = std::make_unique<LightControlClip>();
      c->templateValues.color = Rgba(f, "color", {1, 1, 1, 1});
      c->templateValues.intensity = f.value("intensity", 1.0f);
      c->templateValues.bounceIntensity = f.value("bounceIntensity", 1.0f);
      c->templateValues.range = f.value("range", 10.0f);
      return c;
    });
    TimelineAsset::RegisterClipKind("TimeDilationClip", [](const json& f) {
      auto c = std::make_unique<TimeDilationClip>();
      c->templateValues.timeScale = f.value("timeScale", 1.0f);
      return c;
    });
    TimelineAsset::RegisterClipKind("TransformTweenClip", [](const json& f) {
      auto c = std::make_unique<TransformTweenClip>();
      c->startLocation = f.value("startLocation", std::string());
      c->endLocation = f.value("endLocation", std::string());
      c->startPos = Vec(f, "startPos");
      c->endPos = Vec(f, "endPos");
      c->startRot = Vec(f, "startRot");
      c->endRot = Vec(f, "endRot");
      auto& t = c->templateValues;
      t.tweenPosition = f.value("tweenPosition", true);
      t.tweenRotation = f.value("tweenRotation", true);
      int type = Int(f, "tweenType", 0);
      if (type < 0 || type > 3) throw TimelineFormatError("tweenType must be 0..3");
      t.tweenType = static_cast<TransformTweenBehaviour::TweenType>(type);
      if (auto it = f.find("customCurve"); it != f.end()) {
        std::vector<Keyframe> keys;
        for (const json& k : *it) {
          if (!k.is_array() || k.size() != 4) throw TimelineFormatError("customCurve keys are [time, value, in, out]");
          keys.push_back({k[0].get<float>(), k[1].get<float>(), k[2].get<float>(), k[3].get<float>()});
        }
        t.customCurve = AnimationCurve(std::move(keys));
      }
      return c;
    });
    TimelineAsset::RegisterTrackKind("LightControlTrack", [] { return std::make_unique<LightControlMixerBehaviour>(); });
    TimelineAsset::RegisterTrackKind("TimeDilationTrack", [] { return std::make_unique<TimeDilationMixerBehaviour>(); });
    TimelineAsset::RegisterTrackKind("TransformTweenTrack", [] { return std::make_unique<TransformTweenMixerBehaviour>(); });
  }
};
const Registrar registrar;

}  // namespace
}  // namespace shell::GameEngine::Timeline
