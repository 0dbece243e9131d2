// Authored timelines (bundle assets, TimelineAsset.FromJson from scripts): the text loads
// with the cutscene clip and track kinds registered, or is refused with
// TimelineFormatError. A loaded timeline is played by a director for a few frames. The
// first byte picks the wrap mode, the update mode and the speed; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/assets/Asset.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "platform/timeline/PlayableDirector.h"
#include "platform/timeline/TimelineAsset.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/support/EngineHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  static const auto app = shell::fuzz::FuzzFolder::WithAreas("timeline-fuzz");
  (void)app;
  static shell::test::VirtualEngine engine(0.25);
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::unique_ptr<shell::TimelineAsset> parsed;
  try {
    parsed = shell::TimelineAsset::FromJson(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } catch (const shell::TimelineFormatError&) {
    return 0;
  }
  shell::TimelineAsset* asset = shell::AssetStore::Adopt(std::move(parsed));
  shell::SceneObject* o = shell::SceneObject::Create("Cut");
  auto* d = o->AddComponent<shell::PlayableDirector>();
  d->SetExtrapolationMode(static_cast<shell::DirectorWrapMode>(mode % 3));
  d->SetTimeUpdateMode(static_cast<shell::DirectorUpdateMode>(mode / 3 % 3));
  static const double kSpeeds[] = {1, 0.5, 3, -1};
  d->SetSpeed(kSpeeds[mode / 9 % 4]);
  d->Play(asset);
  for (int i = 0; i < 12; ++i) {
    engine.Step();
    if (mode & 0x80) d->playableGraph().Evaluate(0.3);
  }
  d->Stop();
  shell::SceneObject::DestroyImmediate(o);
  shell::AssetStore::Unload(asset);
  return 0;
}
