#include "launcher/HULoading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/GameVersion.h"
#include "config/GateConfig.h"
#include "config/Version.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "launcher/LoadingTip.h"
#include "platform/ui/UiPackage.h"
#include "platform/scene/Time.h"
#include "platform/ui/UiRoot.h"
#include "resources/ResMgr.h"
#include "sdk/InitSdk.h"
#include "sdk/KiroSdkTool.h"
#include "telemetry/DeviceInfo.h"
#include "ui/FUIUtils.h"

namespace shell {

UI_HotUpdate* HULoading::ins = nullptr;
bool HULoading::packageAdded = false;
std::map<int32_t, bool> HULoading::reported;

namespace {
// The open screen by handle: a screen disposed behind our back (the UI root torn down by a
// restart) reads as closed instead of dangling.
Ref<UI_HotUpdate> g_live;
UI_HotUpdate* OpenScreen() {
  if (!g_live) HULoading::ins = nullptr;
  return HULoading::ins;
}
void Show(Ref<UiTextField>& field, const std::string& text) {
  if (UiTextField* f = field.Get()) {
    f->SetText(text);
    f->SetVisible(true);
  }
}
}  // namespace

void HULoading::Open() {
  if (OpenScreen()) return;
  if (!packageAdded) {
    try {
      UiPackage::AddBuiltinPackage("HotUpdate");
    } catch (const std::exception& e) {
      Log::Error("HULoading.Open: {0}", std::string(e.what()));
      return;
    }
    HotUpdateBinder::BindAll();
    packageAdded = true;
  }
  UI_HotUpdate* screen = UI_HotUpdate::CreateInstance();
  if (!screen) {
    Log::Error("HULoading.Open: the package HotUpdate has no bound component HotUpdate");
    return;
  }
  UiRoot::Instance().AddChild(screen);
  screen->MakeFullScreen();
  ins = screen;
  g_live = screen;
  LoadBg();
  reported.clear();
  if (UiTextField* v = screen->m_version.Get())
    v->SetText("LocalVersion : " + Version::GetLocalVersion()->String + "  InAppVersion : " +
               Version::GetInAppVersion()->String);
}

void HULoading::Close() {
  if (UI_HotUpdate* screen = OpenScreen()) {
    screen->Dispose();
    ResMgr::Instance().UnloadTexure(UI_HotUpdate::BG_PATH);
  }
  ins = nullptr;
  reported.clear();
}

void HULoading::SetLoadingTipUp(const std::string& text) {
  if (UI_HotUpdate* s = OpenScreen()) Show(s->m_txtUp, text);
}

void HULoading::SetLoadingTip(const std::string& key) {
  if (UI_HotUpdate* s = OpenScreen()) Show(s->m_textDown, LoadingTip::GetTip(key));
}

void HULoading::setProgress(double fraction) {
  UI_HotUpdate* s = OpenScreen();
  if (!s) return;
  if (UI_progressBar* bar = s->m_progressBar.Get()) {
    bar->SetValue(fraction * 100);
    bar->SetVisible(true);
  }
}

void HULoading::SetLoadingPercent(double fraction, double finishedSize, double totalSize) {
  if (!OpenScreen()) return;
  std::string text = GameVersion::IsWhiteDevice ? formatSize(finishedSize, totalSize) : formatPercent(fraction);
  setProgress(fraction);
  SetLoadingTipUp("downloading " + text);
  reportProgress(reported, fraction);
}

void HULoading::SetFileCheckPercent(int64_t done, int64_t total) {
  if (!OpenScreen()) return;
  double f = total != 0 ? double(done) / double(total) : 0;
  setProgress(f);
  SetLoadingTipUp("checking " + formatPercent(f));
}

void HULoading::SetTransferPercent(int64_t done, int64_t total) {
  if (!OpenScreen()) return;
  double f = total != 0 ? double(done) / double(total) : 0;
  setProgress(f);
  SetLoadingTipUp("transfer " + std::to_string(done) + "/" + std::to_string(total));
}

std::string HULoading::formatPercent(double fraction) {
  double p = std::floor(fraction * 100);
  if (!std::isfinite(p)) p = 0;
  // Sizes a list got wrong give any fraction: shown within what the conversion can hold.
  p = std::clamp(p, -1e17, 1e17);
  return std::to_string(static_cast<int64_t>(p)) + "%";
}

std::string HULoading::formatSize(double download, double total) {
  const char* unit = "B";
  if (total > 1048576) {
    unit = "M";
    download /= 1048576;
    total /= 1048576;
  } else if (total > 1024) {
    unit = "K";
    download /= 1024;
    total /= 1024;
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.2f%s/%.2f%s", download, unit, total, unit);
  return buf;
}

void HULoading::reportProgress(std::map<int32_t, bool>& marks, double fraction) {
  reportProgress([&marks](int32_t d) { return marks.count(d) != 0; }, [&marks](int32_t d) { marks[d] = true; }, fraction);
}

void HULoading::reportProgress(const std::function<bool(int32_t)>& isReported, const std::function<void(int32_t)>& mark,
                               double fraction) {
  double tenth = std::floor(fraction * 10);
  if (!std::isfinite(tenth) || tenth < 0) return;  // no decile for a negative or undefined fraction
  int64_t d = tenth > 1e6 ? int64_t(1e7) : int64_t(tenth) * 10;
  if (d <= 100) {
    if (isReported(int32_t(d))) return;
    mark(int32_t(d));
    Lumora::InitSdk::TrackGameEvent("custom_loss", "resource_update_" + std::to_string(d) + "per", "1", "", "");
  } else if (!isReported(100)) {
    Lumora::InitSdk::TrackGameEvent("custom_loss", "resource_update_100per", "1", "", "");
  }
}

std::string HULoading::DialogText(std::string_view text) {
  if (text.size() <= kMaxDialogTextBytes) return std::string(text);
  size_t n = kMaxDialogTextBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;  // not inside a character
  return std::string(text.substr(0, n)) + "\xE2\x80\xA6";
}

UI_Alert* HULoading::NewAlert(const std::string& log, const std::string& text, bool fullScreen) {
  if (!OpenScreen()) return nullptr;
  Log::Info(log);
  UI_Alert* alert = UI_Alert::CreateInstance();
  if (!alert) {
    Log::Error("HULoading: the package HotUpdate has no bound component Alert");
    return nullptr;
  }
  // Texts come from servers too: a long one is cut, so laying it out never stalls the frame.
  if (UiTextField* c = alert->m_content.Get()) c->SetText(DialogText(text));
  UiRoot::Instance().AddChild(alert);  // above the screen
  if (fullScreen) alert->MakeFullScreen();
  else alert->Center();
  return alert;
}

namespace {
void Title(Ref<UI_btn_loading>& b, const char* text) {
  if (UI_btn_loading* btn = b.Get()) btn->SetTitle(text);
}
template <class F>
void OnClick(UiButton* b, F f) {
  if (b) b->onClick.Add([f](UiObject*) { f(); });
}
}  // namespace

void HULoading::AlertRetry(const std::string& tips, std::function<void()> callback) { ShowRetry(tips, std::move(callback)); }

UI_Alert* HULoading::ShowRetry(const std::string& tips, std::function<void()> callback) {
  UI_Alert* alert = NewAlert("CheckUpdate: UpdateApp", tips, true);
  if (!alert) return nullptr;
  Title(alert->m_btnLeft, "Retry");
  Title(alert->m_btnRight, "Contact GM");
  Ref<UI_Alert> ref(alert);
  OnClick(alert->m_btnLeft.Get(), [ref, callback] {
    if (UI_Alert* a = ref.Get()) a->Dispose();
    if (callback) callback();
  });
  OnClick(alert->m_btnRight.Get(), [] { Lumora::SDK::KiroSdkTool::UpdateRoleInfo(Util::GetLanguageCode(), ""); });
  return alert;
}

Task HULoading::AlertRetryEnumerator(std::string tips, std::function<Task()> task) {
  if (!OpenScreen()) co_return;
  auto waiting = std::make_shared<bool>(true);
  AlertRetry(tips, [waiting] { *waiting = false; });
  while (*waiting) co_await WaitFrame();
  if (task) co_await task();
}

namespace {
Task AskAtOnce(std::function<std::string()> problem, std::string& tips) {
  tips = problem();
  co_return;
}
}  // namespace

Task HULoading::AlertRetryUntil(std::function<std::string()> problem) {
  const std::function<Task(std::string&)> ask = [problem = std::move(problem)](std::string& tips) {
    return AskAtOnce(problem, tips);
  };
  co_await AlertRetryUntil(ask);
}

Task HULoading::AlertRetryUntil(std::function<Task(std::string& tips)> problem) {
  auto pressed = std::make_shared<bool>(false);
  auto until = std::make_shared<float>(0.0f);
  // Named, not a temporary of the await: g++ 12 destroys such temporaries twice.
  const std::function<bool()> pressedOrSecond = [pressed, until] {
    return *pressed || Time::realtimeSinceStartup() >= *until;
  };
  Ref<UI_Alert> dialog;
  std::string tips;
  co_await problem(tips);
  while (!tips.empty()) {
    if (!dialog && OpenScreen()) {
      *pressed = false;
      dialog = ShowRetry(tips, [pressed] { *pressed = true; });
    }
    *until = Time::realtimeSinceStartup() + 1.0f;
    co_await WaitUntil(pressedOrSecond);
    if (*pressed) dialog = nullptr;  // Retry took the dialog away: check now, show it again if still needed
    co_await problem(tips);
  }
  if (UI_Alert* a = dialog.Get()) a->Dispose();
}

void HULoading::AlertUpdateApp() {
  UI_Alert* alert = NewAlert("CheckUpdate: UpdateApp", "Go to update app!", false);
  if (!alert) return;
  Title(alert->m_btnLeft, "Update");
  Title(alert->m_btnRight, "Contact GM");
  OnClick(alert->m_btnLeft.Get(), [] {
    const std::string os = DeviceInfo::GetOS();
    std::string url;
    if (os == "Android") url = GateConfig::GetValue("GPStore");
    else if (os == "IOS" || os == "iOS" || os == "iPhone") url = GateConfig::GetValue("APPStore");
    if (!url.empty()) DeviceInfo::OpenUrl(url);
  });
  if (UI_btnClose* close = alert->m_btnClose.Get()) {
    close->SetVisible(true);
    close->SetEnabled(true);
    OnClick(close, [] { FUIUtils::QuitGame(); });
  }
}

void HULoading::AlertLoginFailed(const std::string& errCode) {
  UI_Alert* alert = NewAlert("LoginFailed~~~!!!", LoadingTip::GetTip("login_failed") + "errCode:" + errCode, true);
  if (!alert) return;
  Title(alert->m_btnLeft, "ReLogin");
  Title(alert->m_btnRight, "Contact GM");
  Ref<UI_Alert> ref(alert);
  OnClick(alert->m_btnLeft.Get(), [ref] {
    if (checkUpdate) checkUpdate();
    if (UI_Alert* a = ref.Get()) a->Dispose();
  });
  OnClick(alert->m_btnRight.Get(), [] {
    Lumora::SDK::KiroSdkTool::UpdateRoleInfo(Util::GetLanguageCode(), "");
    Lumora::SDK::KiroSdkTool::OpenServiceChat();
  });
  if (UI_btnClose* close = alert->m_btnClose.Get()) {
    close->SetVisible(true);
    close->SetEnabled(true);
    OnClick(close, [] { FUIUtils::QuitGame(); });
  }
}

void HULoading::LoadBg() {
  UI_HotUpdate* s = OpenScreen();
  if (!s) return;
  Texture2D* tex = nullptr;
  try {
    tex = ResMgr::Instance().GetTexture2D(UI_HotUpdate::BG_PATH);
  } catch (const std::exception& e) {
    // No bundle state yet: the screen shows without its background.
    Log::Warning("HULoading: background {0}: {1}", std::string(UI_HotUpdate::BG_PATH), std::string(e.what()));
    return;
  }
  if (!tex) {
    Log::Warning("HULoading: background {0} is not available", std::string(UI_HotUpdate::BG_PATH));
    return;
  }
  if (UiLoader* bg = s->m_bg.Get()) bg->SetTexture(std::make_shared<UiTexture>(tex));
}

void HULoading::RetainRes() {
  if (!OpenScreen()) return;
  try {
    ResMgr::Instance().GetTexture2D(UI_HotUpdate::BG_PATH);
  } catch (const std::exception& e) {
    Log::Warning("HULoading.RetainRes: {0}", std::string(e.what()));
  }
}

void HULoading::ClosePlay() {
  UI_HotUpdate* s = OpenScreen();
  if (!s) return;
  if (UiTransition* t = s->m_closeTips.Get()) t->Play();
}

}  // namespace shell
