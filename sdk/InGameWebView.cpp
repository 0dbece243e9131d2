#include "sdk/InGameWebView.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/Util.h"
#include "platform/scene/SceneObject.h"
#include "platform/web/WebRequest.h"
#include "platform/webview/WebView.h"
#include "resources/KResourceModule.h"

namespace shell::Lumora {
namespace {

constexpr const char* kUserAgentScript = "LumoraBridge.send('ua=' + navigator.userAgent)";

std::string BlanksEscaped(std::string text) {
  for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 3)) text.replace(at, 1, "%20");
  return text;
}

void Fail(const std::string& url, const std::string& why) {
  Log::Error("InGameWebView: cannot open {0}: {1}", url, why);
}

// The bytes of an in-app file read without waiting: through the asset helper for a packaged
// file (a "jar:" address), else from the file system. Null, with the reason, when it cannot be read.
std::optional<Bytes> ReadNow(const std::string& source, const std::string& relative, std::string& why) {
  try {
    if (source.starts_with("jar:")) {
      if (!KResourceModule::IsStreamingAssetsExists(relative)) {
        why = relative + " is not in the in-app area";
        return std::nullopt;
      }
      return KResourceModule::LoadSyncFromStreamingAssets(relative);
    }
    return KResourceModule::ReadAllBytes(source);
  } catch (const std::exception& e) {
    why = e.what();
    return std::nullopt;
  }
}

}  // namespace

WebView* InGameWebView::webView() const { return webView_.Get(); }

void InGameWebView::Start() {
  if (!webView_) Create();
}

void InGameWebView::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

void InGameWebView::Create() {
  instance_ = this;
  SceneObject* object = SceneObject::Create(kObjectName);
  WebView* view = object->AddComponent<WebView>();
  const Ref<WebView> ref(view);
  WebViewHandlers handlers;
  handlers.message = [](const std::string& text) { Log::Debug("CallFromJS[{0}]", text); };
  handlers.error = [](const std::string& text) { Log::Debug("CallOnError[{0}]", text); };
  handlers.started = [](const std::string& text) { Log::Debug("CallOnStarted[{0}]", text); };
  handlers.hooked = [](const std::string& text) { Log::Debug("CallOnHooked[{0}]", text); };
  handlers.loaded = [ref](const std::string& text) {
    Log::Debug("CallOnLoaded[{0}]", text);
    // The page's user agent comes back through the bridge, as a page-script message.
    if (ref) ref->RunScript(kUserAgentScript);
  };
  WebViewSettings settings;
  settings.transparent = false;
  settings.zoom = true;
  view->Init(std::move(handlers), settings);
  view->SetVisible(false);
  webView_ = view;
}

void InGameWebView::OpenUrl(bool isFullScreen) {
  // The web view's object may have been destroyed (or replaced under its name): a new one.
  if (!webView_ || !SceneObject::FindInScene(kObjectName)) {
    if (WebView* old = webView_.Get()) SceneObject::DestroyImmediate(old->sceneObject());
    Create();
  }
  WebViewMargins margins;
  if (!isFullScreen) {
    margins.top = kTopMargin;
    margins.bottom = kBottomMargin;
  }
  webView_->SetMargins(margins);
  // A newer page replaces one still being copied.
  StopTask(load_);
  load_ = StartTask(LoadTask(Url));
}

void InGameWebView::GoBack() {
  if (WebView* v = webView_.Get()) v->GoBack();
}

void InGameWebView::GoForward() {
  if (WebView* v = webView_.Get()) v->GoForward();
}

void InGameWebView::Reload() {
  if (WebView* v = webView_.Get()) v->Reload();
}

void InGameWebView::Close() {
  if (WebView* v = webView_.Get()) v->SetVisible(false);
}

Task InGameWebView::LoadTask(std::string url) {
  const Ref<WebView> view = webView_;
  view->SetTextZoom(100);
  view->SetVisible(true);
  if (url.starts_with("http")) {
    view->Load(BlanksEscaped(url));
    co_return;
  }
  constexpr std::string_view kHtml = ".html";
  if (!url.ends_with(kHtml)) co_return Fail(url, "a local page is an in-app path ending in .html");
  if (!KResourceModule::IsAreaRelative(url)) co_return Fail(url, "the path leaves the in-app area");
  KResourceModule::Instance();
  const std::string stem = url.substr(0, url.size() - kHtml.size());
  std::string destination;
  // The companions first, so that the page finds them when it is written.
  for (const char* extension : {".jpg", ".js", ".html"}) {
    const std::string relative = stem + extension;
    const std::string source = KResourceModule::ProductPathWithProtocol + relative;
    destination = KResourceModule::DocumentPath() + relative;
    std::optional<Bytes> bytes;
    std::string why;
    if (source.find("://") != std::string::npos && !source.starts_with("jar:")) {
      std::unique_ptr<WebRequest> request = WebRequest::Get(source);
      WebRequest* r = request.get();
      r->Send();
      co_await WaitUntil([r] { return r->isDone(); });
      if (r->result() == WebRequest::Result::Success)
        bytes = Bytes(r->text().begin(), r->text().end());
      else
        why = r->error();
    } else {
      bytes = ReadNow(source, relative, why);
    }
    if (!bytes) co_return Fail(url, "cannot read " + source + ": " + why);
    try {
      Util::WriteFile(destination, *bytes, false);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!why.empty()) co_return Fail(url, "cannot write " + destination + ": " + why);
    Log::Debug("InGameWebView: copied {0} -> {1}", source, destination);
  }
  if (!view) co_return;
  view->Load("file://" + BlanksEscaped(destination));
}

}  // namespace shell::Lumora
