#include "platform/ui/UiTweenManager.h"

#include "platform/ui/UiTransition.h"

namespace shell {

void UiTweenManager::Update(float dt) {
  // A completion may dispose other transitions' components: each is looked up by handle.
  for (const Ref<UiTransition>& ref : UiTransition::Playing())
    if (UiTransition* t = ref.Get(); t && t->playing()) t->Advance(dt);
}

void UiTweenManager::Clean() {
  for (const Ref<UiTransition>& ref : UiTransition::Playing())
    if (UiTransition* t = ref.Get()) t->Stop(/*complete=*/false);
}

size_t UiTweenManager::Count() { return static_cast<size_t>(UiTransition::PlayingCount()); }

}  // namespace shell
