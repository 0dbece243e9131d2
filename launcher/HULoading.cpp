#include "launcher/HULoading.h"

#include <cmath>

namespace shell {

// Until the UI package framework is in place the screen is never opened, so every
// operation below is the documented no-op of a closed screen.
UI_HotUpdate* HULoading::ins = nullptr;
bool HULoading::packageAdded = false;
std::map<int32_t, bool> HULoading::reported;

void HULoading::Open() {}
void HULoading::Close() { reported.clear(); }
void HULoading::SetLoadingTipUp(const std::string&) {}
void HULoading::SetLoadingTip(const std::string&) {}
void HULoading::setProgress(double) {}
void HULoading::SetLoadingPercent(double, double, double) {}
void HULoading::SetFileCheckPercent(int64_t, int64_t) {}
void HULoading::SetTransferPercent(int64_t, int64_t) {}
std::string HULoading::formatPercent(double fraction) {
  return std::to_string(static_cast<int64_t>(std::floor(fraction * 100))) + "%";
}
std::string HULoading::formatSize(double, double) { return {}; }
void HULoading::reportProgress(std::map<int32_t, bool>&, double) {}
void HULoading::AlertRetry(const std::string&, std::function<void()>) {}
Task HULoading::AlertRetryEnumerator(std::string, std::function<Task()>) { co_return; }
void HULoading::AlertUpdateApp() {}
void HULoading::AlertLoginFailed(const std::string&) {}
void HULoading::LoadBg() {}
void HULoading::RetainRes() {}
void HULoading::ClosePlay() {}

}  // namespace shell
