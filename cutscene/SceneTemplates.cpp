// Cutscene components as object templates describe them (docs/TIMELINE_FORMAT.md):
// directors with their timeline, wrap and update modes and authored bindings, the
// cutscene component with its named maps, and the clip targets (lights, renderers).
// Scene paths are resolved on first use, below the topmost ancestor ("." for it).
#include <string_view>

#include "cutscene/TimelineAssets.h"
#include "cutscene/TimelineBehaviour.h"
#include "engine/Log.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/render/SkinnedMeshRenderer.h"
#include "platform/timeline/Light.h"
#include "resources/ResMgr.h"

namespace shell::GameEngine::Timeline {
namespace {

const std::string* Text(const FieldValue& v) { return std::get_if<std::string>(&v); }
double Number(const FieldValue& v, double fallback) {
  const double* d = std::get_if<double>(&v);
  return d ? *d : fallback;
}
bool Starts(const std::string& key, std::string_view prefix, std::string& rest) {
  if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) return false;
  rest = key.substr(prefix.size());
  return true;
}
template <class E>
bool Named(const FieldValue& v, std::initializer_list<std::pair<const char*, E>> names, E& out) {
  const std::string* s = Text(v);
  if (!s) return false;
  for (auto& [n, e] : names)
    if (*s == n) {
      out = e;
      return true;
    }
  return false;
}

void MakeDirector(SceneObject& target, const ComponentRecord& r) {
  auto* d = target.AddComponent<PlayableDirector>();
  for (auto& [key, value] : r.fields) {
    std::string rest;
    if (key == "timeline") {
      if (const std::string* path = Text(value)) {
        if (TimelineAsset* a = TimelineAssets::Load(*path)) d->SetPlayableAsset(a);
        else Log::Error("director {0}: no timeline {1}", target.name(), *path);
      }
    } else if (key == "wrapMode") {
      DirectorWrapMode m;
      if (Named<DirectorWrapMode>(value, {{"Hold", DirectorWrapMode::Hold}, {"Loop", DirectorWrapMode::Loop},
                                          {"None", DirectorWrapMode::None}}, m))
        d->SetExtrapolationMode(m);
    } else if (key == "updateMode") {
      DirectorUpdateMode m;
      if (Named<DirectorUpdateMode>(value, {{"GameTime", DirectorUpdateMode::GameTime},
                                            {"UnscaledGameTime", DirectorUpdateMode::UnscaledGameTime},
                                            {"Manual", DirectorUpdateMode::Manual}}, m))
        d->SetTimeUpdateMode(m);
    } else if (key == "playOnAwake") {
      if (const bool* b = std::get_if<bool>(&value)) d->SetPlayOnAwake(*b);
    } else if (key == "speed") {
      d->SetSpeed(Number(value, 1));
    } else if (Starts(key, "bind.", rest)) {
      if (const std::string* path = Text(value)) d->SetBindingPath(rest, *path);
    } else if (Starts(key, "ref.", rest)) {
      const std::string* path = Text(value);
      std::string asset;
      if (path && Starts(*path, "asset:", asset)) {  // a material asset by logical path
        if (Material* m = ResMgr::Instance().GetMaterial(asset)) d->SetReferenceValue(rest, m);
      } else if (path) {
        d->SetReferencePath(rest, *path);
      }
    }
  }
}

void MakeCutscenes(SceneObject& target, const ComponentRecord& r) {
  auto* b = target.AddComponent<TimelineBehaviour>();
  for (auto& [key, value] : r.fields) {
    const std::string* path = Text(value);
    if (!path) continue;
    std::string rest;
    if (key == "timelines") b->SetTimelinesPath(*path);
    else if (Starts(key, "transform.", rest)) b->AddTransformPath(rest, *path);
    else if (Starts(key, "director.", rest)) b->AddDirectorPath(rest, *path);
  }
}

void MakeLight(SceneObject& target, const ComponentRecord& r) {
  auto* l = target.AddComponent<Light>();
  if (auto* c = r.Find("color"))
    if (auto* rgba = std::get_if<std::array<float, 4>>(c)) l->color = {(*rgba)[0], (*rgba)[1], (*rgba)[2], (*rgba)[3]};
  if (auto* v = r.Find("intensity")) l->intensity = static_cast<float>(Number(*v, l->intensity));
  if (auto* v = r.Find("bounceIntensity")) l->bounceIntensity = static_cast<float>(Number(*v, l->bounceIntensity));
  if (auto* v = r.Find("range")) l->range = static_cast<float>(Number(*v, l->range));
}

void MakeRenderer(SceneObject& target, const ComponentRecord& r) {
  auto* m = target.AddComponent<SkinnedMeshRenderer>();
  if (auto* v = r.Find("material"))
    if (const std::string* path = Text(*v))
      if (Material* mat = ResMgr::Instance().GetMaterial(*path)) m->SetSharedMaterials({mat});
}

const bool kRegistered = [] {
  ObjectTemplate::RegisterComponentType("PlayableDirector", MakeDirector);
  ObjectTemplate::RegisterComponentType("TimelineBehaviour", MakeCutscenes);
  ObjectTemplate::RegisterComponentType("Light", MakeLight);
  ObjectTemplate::RegisterComponentType("SkinnedMeshRenderer", MakeRenderer);
  return true;
}();

}  // namespace
}  // namespace shell::GameEngine::Timeline
