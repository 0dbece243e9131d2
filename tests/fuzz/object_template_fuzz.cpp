// Object templates from bundles: a template payload decodes or is refused with
// AssetDataError; what decodes encodes back to the same bytes, and is instantiated into the
// scene (component records reach their registered factories, over the resource areas of
// FuzzFolder) and destroyed again. However many templates come, the bundles they reach stay
// the few of those areas.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetData.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/SceneObject.h"
#include "tests/fuzz/FuzzFolder.h"
#include "tests/support/EngineHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (shell::EngineLog::SetMuted(true), true);
  (void)quiet;
  static const auto app = shell::fuzz::FuzzFolder::WithAreas("template-fuzz");
  (void)app;
  static shell::test::VirtualEngine engine;
  std::unique_ptr<shell::ObjectTemplate> t;
  try {
    t = shell::ObjectTemplate::Decode("fuzz", std::span<const uint8_t>(data, size));
  } catch (const shell::AssetDataError&) {
    return 0;
  }
  const std::vector<uint8_t> again = shell::ObjectTemplate::Encode(t->root());
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
  shell::SceneObject* root = t->Instantiate();
  engine.Step();
  shell::SceneObject::Destroy(root);
  engine.Step();
  if (shell::AssetBundle::GetAllLoadedAssetBundles().size() > 8) __builtin_trap();
  return 0;
}
