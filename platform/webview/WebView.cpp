/*
 * Drives a browser page per view through asynchronous DevTools commands: calls send a command, and
 * the replies and OnEvent change the view's state later. Operations on the page pass through
 * WithPage, which runs them at once on a ready page and otherwise queues them while CreatePage and
 * SetUpPage bring the page up or a changed setting is under way. Loads, history steps and pictures
 * are tied together by loading_, the navigation counter and the loader ids, so that late answers
 * about an older page can be told apart. ForgetPage returns the view to the state without a page,
 * from which the next operation opens a new one.
 */
#include "platform/webview/WebView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/base/Settings.h"
#include "platform/scene/Application.h"
#include "platform/scene/Engine.h"
#include "platform/webview/Browser.h"
#include "platform/webview/WebAddressPolicy.h"

namespace shell {
namespace {

using json = nlohmann::json;

// Views enter in Awake and leave in OnDestroy or the destructor, so the order is that of waking.
// The pointers are not owned.
std::vector<WebView*>& Registry() {
  static std::vector<WebView*> views;
  return views;
}

// One switch for all views; UpdateScreencast combines it with the view's own state and visibility.
bool g_picturesWanted = false;

// Seconds on a clock that never jumps with the wall time. Load deadlines are set on it, so the
// time given to CheckLoadTime must be on the same clock.
double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Installed in every document before its own scripts: the one way from the page to the game.
std::string BridgeScript() {
  // The object is frozen and its property neither writable nor configurable, so page scripts
  // cannot swap `send` on it. String() turns any argument into text before it reaches the binding,
  // whose name must match the one SetUpPage adds and OnEvent compares.
  return std::string(
             "(() => {\n"
             "  const bridge = Object.freeze({ send(text) { globalThis.") +
         WebView::kBridgeBinding +
         "(String(text)); } });\n"
         "  Object.defineProperty(globalThis, '" +
         WebView::kBridgeObject +
         "', { value: bridge, writable: false, configurable: false, enumerable: false });\n"
         "})();\n";
}

// Without a running engine the default configuration stands in, so margins can be checked and set
// before the engine exists.
void ScreenSize(int& width, int& height) {
  EngineConfig defaults;
  const Engine* engine = Engine::Current();
  width = engine ? engine->config().screenWidth : defaults.screenWidth;
  height = engine ? engine->config().screenHeight : defaults.screenHeight;
}

// Gives "" for a non-object, a missing key or a value that is not a string, so the event code can
// read optional fields without testing them or catching exceptions.
std::string Text(const json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Repeats the removal of OnDestroy for a view destroyed without it; erasing a view that is no
// longer listed does nothing. No command is sent from here.
WebView::~WebView() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void WebView::Awake() { Registry().push_back(this); }

// Off the list first, then the page is closed; replies still under way find the state None or the
// view gone and do no more.
void WebView::OnDestroy() {
  auto& r = Registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  DropPage();
}

// Without a page the values are only stored, and SetUpPage sends them when one is made.
void WebView::Init(WebViewHandlers handlers, WebViewSettings settings) {
  handlers_ = std::move(handlers);
  settings_ = std::move(settings);
  if (state_ == State::Ready) ApplySettings();
}

// The size is kept at 1 pixel or more because the screen size is read anew here and may be smaller
// than when SetMargins checked the margins.
WebViewArea WebView::area() const {
  int w = 0, h = 0;
  ScreenSize(w, h);
  return {margins_.left, margins_.top, std::max(1, w - margins_.left - margins_.right),
          std::max(1, h - margins_.top - margins_.bottom)};
}

void WebView::SetMargins(const WebViewMargins& m) {
  if (m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0)
    throw std::invalid_argument("web view margins must not be negative");
  int w = 0, h = 0;
  ScreenSize(w, h);
  // Added in 64 bits, as two large int margins could overflow. At least one pixel must remain: on
  // a screen 1280 wide, 640 + 640 is refused and 640 + 639 passes.
  if (int64_t(m.left) + m.right >= w || int64_t(m.top) + m.bottom >= h)
    throw std::invalid_argument("web view margins leave no room on a " + std::to_string(w) + "x" + std::to_string(h) +
                                " screen");
  margins_ = m;
  if (state_ == State::Ready) ApplyMetrics();
}

void WebView::SetTextZoom(int percent) {
  if (percent < 10 || percent > 1000) throw std::invalid_argument("web view text zoom must lie in 10 .. 1000 percent");
  textZoom_ = percent;
  if (state_ == State::Ready) ApplyTextZoom();
}

// Hiding a view stops its pictures only; its page stays open and goes on loading and running
// scripts.
void WebView::SetVisible(bool visible) {
  visible_ = visible;
  UpdateScreencast();
}

bool WebView::shown() const { return visible_ && isActiveAndEnabled(); }

void WebView::SetPicturesWanted(bool wanted) {
  g_picturesWanted = wanted;
  for (WebView* v : All()) v->UpdateScreencast();
}

bool WebView::picturesWanted() { return g_picturesWanted; }

std::vector<WebView*> WebView::All() { return Registry(); }

void WebView::Load(const std::string& url) {
  std::string why;
  // Checked before WithPage, so a refused address neither starts the browser nor disturbs the page
  // shown. The error goes through Later because handlers must not run inside Load.
  if (!WebAddressPolicy::Allowed(url, Application::persistentDataPath(), &why)) {
    Later([text = "refused the address " + url + ": " + why](WebView& v) { v.Report(v.handlers_.error, text); });
    return;
  }
  WithPage([this, url] { Navigate(url); });
}

void WebView::RunScript(const std::string& script) {
  // Queued operations are kept in the view itself and so may capture plain `this`; a browser reply
  // can outlive the view and therefore holds a Ref that it tests first.
  WithPage([this, script] {
    const Ref<WebView> self(this);
    Browser::Instance().Send(sessionId_, "Runtime.evaluate", {{"expression", script}, {"silent", true}},
                             [self](const json& result, const std::string& error, const auto&) {
                               if (!self) return;
                               // A failed command gives its own error; otherwise a thrown
                               // exception is looked for. The exception's description is
                               // preferred, and the general text serves when there is none, as
                               // when a script throws a plain string.
                               std::string text = error;
                               if (text.empty() && result.is_object() && result.contains("exceptionDetails")) {
                                 const json& details = result["exceptionDetails"];
                                 text = details.contains("exception") ? Text(details["exception"], "description")
                                                                      : std::string();
                                 if (text.empty()) text = Text(details, "text");
                               }
                               if (!text.empty()) self->Report(self->handlers_.error, "script error: " + text);
                             });
  });
}

void WebView::GoBack() {
  WithPage([this] { StepHistory(-1); });
}

void WebView::GoForward() {
  WithPage([this] { StepHistory(+1); });
}

void WebView::Reload() {
  WithPage([this] { Browser::Instance().Send(sessionId_, "Page.reload"); });
}

// Steps through the history one after another, as if each waited for the one before: the
// position is kept here from the browser's last answer, a step waits while the one before
// has not yet shown its page, and a navigation this view did not make forgets the position.
void WebView::StepHistory(int delta) {
  history_.queued.push_back(delta);
  RunHistorySteps();
}

void WebView::RunHistorySteps() {
  History& h = history_;
  // Steps that find a move or a fetch under way stay queued; the answer to the fetch, the failure
  // of the move or the next shown page calls this again.
  if (h.queued.empty() || h.moving || h.fetching) return;
  if (h.known) return ApplyHistorySteps();
  h.fetching = true;
  const Ref<WebView> self(this);
  Browser::Instance().Send(sessionId_, "Page.getNavigationHistory", json::object(),
                           [self](const json& result, const std::string&, const auto&) {
                             if (!self) return;
                             History& h = self->history_;
                             h.fetching = false;
                             h.ids.clear();
                             h.urls.clear();
                             if (result.is_object() && result.contains("entries") && result["entries"].is_array()) {
                               for (const json& entry : result["entries"]) {
                                 // An entry without an id gets -1, which keeps the list positions
                                 // in line with the browser's and is refused as a goal in
                                 // ApplyHistorySteps.
                                 h.ids.push_back(entry.is_object() ? entry.value("id", int64_t(-1)) : -1);
                                 h.urls.push_back(Text(entry, "url"));
                               }
                             }
                             h.index = result.is_object() ? result.value("currentIndex", int64_t(-1)) : -1;
                             // The index is trusted only when it lies inside the list. Otherwise,
                             // as after a failed command, the queued steps are dropped rather than
                             // tried again without end.
                             h.known = h.index >= 0 && h.index < int64_t(h.ids.size());
                             if (h.known)
                               self->ApplyHistorySteps();
                             else
                               h.queued.clear();
                           });
}

// Folds the queued steps into a single jump. A step past either end is skipped by itself, not the
// whole queue: with four entries, the first blank, and index 2, the steps -1, -1, +1 go to 1, stay
// at 1 and return to 2, so nothing is sent.
void WebView::ApplyHistorySteps() {
  History& h = history_;
  // The blank page the view began with is not part of its history.
  const int64_t first = !h.urls.empty() && h.urls[0] == "about:blank" ? 1 : 0;
  int64_t at = h.index;
  for (int delta : h.queued)
    if (at + delta >= first && at + delta < int64_t(h.ids.size())) at += delta;
  h.queued.clear();
  if (at == h.index || h.ids[size_t(at)] < 0) return;
  // The new place is noted before the browser confirms it, and movingTo lets OnEvent recognise the
  // navigation that follows as this view's own step.
  h.index = at;
  h.moving = true;
  h.movingTo = h.urls[size_t(at)];
  const Ref<WebView> self(this);
  Browser::Instance().Send(sessionId_, "Page.navigateToHistoryEntry", {{"entryId", h.ids[size_t(at)]}},
                           [self](const json&, const std::string& error, const auto&) {
                             // Only a failure is handled here: the noted place is then wrong, so
                             // it is forgotten, and steps queued meanwhile start by asking the
                             // browser again.
                             if (!self || error.empty()) return;
                             self->history_.moving = false;
                             self->history_.known = false;
                             self->RunHistorySteps();
                           });
}

void WebView::WithPage(std::function<void()> op) {
  // A Ready page with settings still on their way counts as not ready, so operations keep their
  // order behind the settings.
  if (state_ == State::Ready && settling_ == 0) {
    op();
    return;
  }
  // Queued before CreatePage is called, since that clears the queue when the browser cannot start.
  // In state Creating the operation just joins the queue, so only one page is made.
  pendingOps_.push_back(std::move(op));
  if (state_ == State::None) CreatePage();
}

// Each step is sent from the reply to the one before: create the target, attach to it, bind the
// session, set the page up, then wait for one more answer before the state becomes Ready.
void WebView::CreatePage() {
  std::string error;
  // The state stays None after a failed start, so the next operation tries again; the operations
  // queued so far are lost.
  if (!Browser::Instance().Start(error)) {
    pendingOps_.clear();
    Later([error](WebView& v) { v.Report(v.handlers_.error, error); });
    return;
  }
  state_ = State::Creating;
  const Ref<WebView> self(this);
  // Back to None with the queue dropped, so a later operation can begin anew. Report comes last
  // because the handler may destroy the view.
  auto fail = [](WebView& v, const std::string& why) {
    v.state_ = State::None;
    v.targetId_.clear();
    v.pendingOps_.clear();
    v.Report(v.handlers_.error, "cannot open a page: " + why);
  };
  Browser::Instance().Send("", "Target.createTarget", {{"url", "about:blank"}},
                           [self, fail](const json& result, const std::string& error, const auto&) {
                             Browser& browser = Browser::Instance();
                             const std::string targetId = Text(result, "targetId");
                             // The view may have been destroyed or have lost its page while the
                             // target was being made. Nobody else knows the new target's id, so it
                             // is closed here or it would stay open in the browser.
                             if (!self || self->state_ != State::Creating) {
                               if (!targetId.empty()) browser.Send("", "Target.closeTarget", {{"targetId", targetId}});
                               return;
                             }
                             if (targetId.empty()) return fail(*self, error.empty() ? "no target" : error);
                             self->targetId_ = targetId;
                             browser.Send(
                                 "", "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}},
                                 [self, targetId, fail](const json& result, const std::string& error, const auto&) {
                                   Browser& browser = Browser::Instance();
                                   // The state alone is not enough: the view may have dropped this
                                   // page and be creating another, which the target id shows.
                                   if (!self || self->state_ != State::Creating || self->targetId_ != targetId) {
                                     browser.Send("", "Target.closeTarget", {{"targetId", targetId}});
                                     return;
                                   }
                                   const std::string sessionId = Text(result, "sessionId");
                                   if (sessionId.empty()) return fail(*self, error.empty() ? "no session" : error);
                                   self->sessionId_ = sessionId;
                                   // Bound before SetUpPage, whose commands switch on the
                                   // session's events.
                                   browser.Bind(sessionId, targetId, self.Get());
                                   self->SetUpPage();
                                   // The page is ready once the browser has taken every setting: the
                                   // bridge must be in place before the first document loads.
                                   browser.Send(sessionId, "Runtime.evaluate", {{"expression", "0"}},
                                                [self, sessionId](const json&, const std::string&, const auto&) {
                                                  if (!self || self->sessionId_ != sessionId) return;
                                                  // Set before the next lines: UpdateScreencast does
                                                  // nothing for a page that is not Ready, and the
                                                  // operations now act on a Ready page.
                                                  self->state_ = State::Ready;
                                                  self->UpdateScreencast();
                                                  // The operations only send commands; none calls a handler.
                                                  for (auto& op : std::exchange(self->pendingOps_, {})) op();
                                                });
                                 });
                           });
}

// CreatePage calls this while the state is still Creating, so the settings go out uncounted by
// SendSetting, and the wait for the final answer in CreatePage covers them all.
void WebView::SetUpPage() {
  Browser& b = Browser::Instance();
  b.Send(sessionId_, "Page.enable");
  b.Send(sessionId_, "Runtime.enable");
  // Zero buffers, as response bodies are never asked for; OnEvent reads only the status and
  // address of a response.
  b.Send(sessionId_, "Network.enable", {{"maxTotalBufferSize", 0}, {"maxResourceBufferSize", 0}});
  b.Send(sessionId_, "Runtime.addBinding", {{"name", kBridgeBinding}});
  b.Send(sessionId_, "Page.addScriptToEvaluateOnNewDocument", {{"source", BridgeScript()}});
  // Every document request (pages and frames) waits for the address check.
  b.Send(
      sessionId_, "Fetch.enable",
      {{"patterns", json::array({{{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Request"}}})}});
  ApplySettings();
  ApplyMetrics();
  ApplyTextZoom();
  // A new session sends no pictures yet, so the flag must start from false for UpdateScreencast to
  // see a change.
  screencasting_ = false;
  if (state_ == State::Ready) UpdateScreencast();
}

// The background command without a colour removes an earlier override, which brings the browser's
// own opaque background back.
void WebView::ApplySettings() {
  if (settings_.transparent)
    SendSetting("Emulation.setDefaultBackgroundColorOverride", {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}});
  else
    SendSetting("Emulation.setDefaultBackgroundColorOverride", json::object());
  if (!settings_.userAgent.empty()) SendSetting("Emulation.setUserAgentOverride", {{"userAgent", settings_.userAgent}});
}

// A setting sent to a shown page: what comes after it (a load above all) waits until the
// browser has taken it, or the next page could load with the old one.
void WebView::SendSetting(const std::string& method, json params) {
  // Before Ready, operations are held back by the state itself, so there is nothing to count.
  if (state_ != State::Ready) {
    Browser::Instance().Send(sessionId_, method, std::move(params));
    return;
  }
  // WithPage queues while this is above zero. Init with a user agent on a ready page sends two
  // settings: the count goes 2, 1, 0, and the queue runs at 0.
  ++settling_;
  const Ref<WebView> self(this);
  const std::string session = sessionId_;
  Browser::Instance().Send(sessionId_, method, std::move(params),
                           [self, session](const json&, const std::string&, const auto&) {
                             // The order of the tests matters: a reply for an earlier session must
                             // not reach the decrement, because ForgetPage has already set the
                             // count to zero for the next page. A setting that failed counts as
                             // answered, or the queue would never run.
                             if (!self || self->sessionId_ != session || --self->settling_ > 0) return;
                             for (auto& op : std::exchange(self->pendingOps_, {})) op();
                           });
}

// The page gets the area as its viewport but the whole screen as its screen size. With a scale
// factor of 1, a page pixel is a screen pixel.
void WebView::ApplyMetrics() {
  int w = 0, h = 0;
  ScreenSize(w, h);
  const WebViewArea a = area();
  SendSetting("Emulation.setDeviceMetricsOverride", {{"width", a.width},
                                                     {"height", a.height},
                                                     {"deviceScaleFactor", 1},
                                                     {"mobile", false},
                                                     {"screenWidth", w},
                                                     {"screenHeight", h}});
  pictureCurrent_ = false;
  // The old picture has the old size. During a load no new one is taken here, as the end of the
  // load takes it.
  if (!loading_ && screencasting_) Capture();
}

// Rounded to whole pixels: 150 percent gives 24 and, from 19.5, 20.
void WebView::ApplyTextZoom() {
  // The browser's default sizes (16 px, 13 px for fixed-width text) scaled.
  Browser::Instance().Send(
      sessionId_, "Page.setFontSizes",
      {{"fontSizes",
        {{"standard", std::lround(16.0 * textZoom_ / 100)}, {"fixed", std::lround(13.0 * textZoom_ / 100)}}}});
}

// To be called after each change of the state, the visibility or the shared switch. It compares
// the wish with what was last sent, so repeated calls send nothing.
void WebView::UpdateScreencast() {
  const bool want = state_ == State::Ready && visible_ && g_picturesWanted;
  if (want == screencasting_) return;
  screencasting_ = want;
  Browser& b = Browser::Instance();
  if (want) {
    b.Send(sessionId_, "Page.startScreencast", {{"format", "png"}, {"everyNthFrame", 1}});
    // Screencast frames never mark the picture as current; only the answer to a capture does, so
    // one is asked for at once, or at the end of a running load.
    if (!loading_) Capture();
  } else if (state_ == State::Ready) {
    b.Send(sessionId_, "Page.stopScreencast");
  }
}

void WebView::Capture() {
  captureFailed_ = false;
  const Ref<WebView> self(this);
  // The counter's value is kept with the request. If a capture is asked for in navigation 4 and 5
  // has begun when it arrives, the picture is stored but not marked as current.
  const uint64_t navigation = navigations_;
  Browser::Instance().Send(
      sessionId_, "Page.captureScreenshot", {{"format", "png"}},
      [self, navigation](const json&, const std::string&, const std::shared_ptr<const WebViewPicture>& picture) {
        if (!self) return;
        const bool latest = navigation == self->navigations_ && !self->loading_;
        if (picture) self->picture_ = picture;
        if (latest) {
          self->pictureCurrent_ = picture != nullptr;
          // Remembered so that SettlePictures stops waiting for a picture that will not come; the
          // previous picture stays.
          self->captureFailed_ = picture == nullptr;
        }
      },
      /*picture=*/true);
}

void WebView::Navigate(const std::string& url) {
  // Counted and marked as loading here, before the browser hears of it, so the
  // frameStartedNavigating event that follows does not count the same load again.
  const uint64_t navigation = ++navigations_;
  history_.known = false;
  loading_ = true;
  loadingUrl_ = url;
  loadDeadline_ = SteadyNow() + Settings::GetDouble(Browser::kLoadTimeoutSetting, 30);
  pictureCurrent_ = false;
  const Ref<WebView> self(this);
  Browser::Instance().Send(sessionId_, "Page.navigate", {{"url", url}},
                           [self, navigation, url](const json& result, const std::string& error, const auto&) {
                             if (!self) return;
                             // A navigation can fail in two ways: the command itself is refused,
                             // or it is answered with an errorText, as for an unknown host.
                             const std::string text = error.empty() ? Text(result, "errorText") : error;
                             // A replaced navigation is no failure; a stopped one was reported to the hook.
                             if (text.empty() || navigation != self->navigations_ || self->stopped_ == navigation)
                               return;
                             self->loading_ = false;
                             self->Report(self->handlers_.error, text + ": " + url);
                           });
}

// Turns the browser's events into state and handler calls. The page's main frame has the same id
// as its target, which tells it from embedded frames. A handler may destroy the view, so in each
// branch Report is the last use of it; keep that order when adding code.
void WebView::OnEvent(const std::string& method, const json& params,
                      const std::shared_ptr<const WebViewPicture>& picture) {
  Browser& b = Browser::Instance();
  const bool mainFrame = Text(params, "frameId") == targetId_;
  if (method == "Page.frameStartedNavigating") {
    if (!mainFrame) return;
    const std::string type = Text(params, "navigationType");
    // Moves within a document, such as to a fragment, bring no load event; treating them as loads
    // would run into the time limit.
    if (type == "sameDocument" || type == "historySameDocument") return;
    const std::string url = Text(params, "url");
    // If a load is already under way, a further navigation joins it and keeps its number and
    // deadline.
    if (!loading_) {
      // A navigation of the page itself (a link, a script, the history): timed like a load.
      ++navigations_;
      loading_ = true;
      loadingUrl_ = url;
      loadDeadline_ = SteadyNow() + Settings::GetDouble(Browser::kLoadTimeoutSetting, 30);
      pictureCurrent_ = false;
    }
    // Only this view's own history steps keep its place in the history.
    const bool ownStep = history_.moving && type.starts_with("history") && url == history_.movingTo;
    // A followed link changes the list of entries, so the stored ids and index no longer hold; a
    // reload leaves both as they were.
    if (!ownStep && !type.starts_with("reload")) history_.known = false;
    loader_ = Text(params, "loaderId");
    // "Started" waits for the address check (or, for a page the check never sees, the commit).
    startPending_ = url;
  } else if (method == "Page.frameNavigated") {
    const json& frame = params.contains("frame") ? params["frame"] : params;
    // An embedded frame has a parentId; only the main frame changes the address and the shown
    // document.
    if (frame.contains("parentId") || Text(frame, "id") != targetId_) return;
    // The browser reports the part from "#" on apart from the address, so the two are joined
    // again.
    url_ = Text(frame, "url") + Text(frame, "urlFragment");
    committedLoader_ = Text(frame, "loaderId");
    if (history_.moving) {
      // The step before has shown its page: the next may go.
      history_.moving = false;
      history_.movingTo.clear();
      RunHistorySteps();
    }
    // Still filled only if the address check has not reported the start already. The exchange
    // empties it first, so a start is reported once.
    if (!startPending_.empty()) Report(handlers_.started, std::exchange(startPending_, {}));
  } else if (method == "Page.navigatedWithinDocument") {
    if (mainFrame) url_ = Text(params, "url");
  } else if (method == "Page.loadEventFired") {
    // Only the load of the document being waited for: an older page may end its load late.
    if (!loading_ || committedLoader_ != loader_) return;
    loading_ = false;
    if (!historyReset_ && url_ != "about:blank") {
      // The history starts with the first page, not with the blank page the view began with.
      historyReset_ = true;
      history_.known = false;
      b.Send(sessionId_, "Page.resetNavigationHistory");
    }
    const Ref<WebView> self(this);
    // The title comes with a later answer, so title() may still give the old one when the loaded
    // handler runs.
    b.Send(sessionId_, "Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}},
           [self](const json& result, const std::string&, const auto&) {
             if (self && result.is_object() && result.contains("result"))
               self->title_ = Text(result["result"], "value");
           });
    if (screencasting_) Capture();
    Report(handlers_.loaded, url_);
  } else if (method == "Runtime.bindingCalled") {
    if (Text(params, "name") != kBridgeBinding) return;
    Report(handlers_.message, Text(params, "payload"));
  } else if (method == "Fetch.requestPaused") {
    const std::string requestId = Text(params, "requestId");
    const std::string url = params.contains("request") ? Text(params["request"], "url") : std::string();
    // A paused request hangs until it is continued or failed, so both outcomes answer it. The
    // check is made here as well as in Load because links, scripts and embedded frames navigate
    // without Load.
    if (WebAddressPolicy::Allowed(url, Application::persistentDataPath())) {
      b.Send(sessionId_, "Fetch.continueRequest", {{"requestId", requestId}});
      if (mainFrame && !startPending_.empty()) Report(handlers_.started, std::exchange(startPending_, {}));
      return;
    }
    // Aborted, not failed: the page stays as it was instead of turning into an error page.
    b.Send(sessionId_, "Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}});
    // A stopped frame leaves the page's own load alone. For the main frame the load is over:
    // stopped_ keeps the abort error from Navigate's reply out of the error handler, and an own
    // history step is given up with the steps queued behind it.
    if (mainFrame) {
      loading_ = false;
      stopped_ = navigations_;
      startPending_.clear();
      if (history_.moving) history_ = {};
    }
    Report(handlers_.hooked, url);
  } else if (method == "Network.responseReceived") {
    if (!mainFrame || Text(params, "type") != "Document" || !params.contains("response")) return;
    const json& response = params["response"];
    const int64_t status = response.is_object() ? response.value("status", int64_t(0)) : 0;
    // The load goes on: a server's 404 page is still a document, so the loaded handler can follow
    // this error.
    if (status >= 400) Report(handlers_.error, "HTTP " + std::to_string(status) + ": " + Text(response, "url"));
  } else if (method == "Page.screencastFrame") {
    // The browser holds back further frames until the earlier ones are acknowledged, so this is
    // sent even when no picture came with the event.
    if (params.contains("sessionId"))
      b.Send(sessionId_, "Page.screencastFrameAck", {{"sessionId", params["sessionId"]}});
    if (picture) picture_ = picture;
  } else if (method == "Page.javascriptDialogOpening") {
    const std::string type = Text(params, "type");
    // Scripts stand still until the dialog is answered. Accepting beforeunload lets the page be
    // left without asking the player.
    b.Send(sessionId_, "Page.handleJavaScriptDialog", {{"accept", type == "alert" || type == "beforeunload"}});
  } else if (method == "Inspector.targetCrashed") {
    const std::string url = url_;
    DropPage();
    Report(handlers_.error, "the page crashed: " + url);
  } else if (method == "Inspector.detached") {
    const std::string reason = Text(params, "reason");
    DropPage();
    Report(handlers_.error, "the page was closed: " + reason);
  }
}

void WebView::OnTargetInfo(const json& info) {
  title_ = Text(info, "title");
  // An empty address keeps the last known one, while an empty title is taken over.
  if (std::string url = Text(info, "url"); !url.empty()) url_ = url;
}

void WebView::OnBrowserLost(const std::string& reason, bool report) {
  // Read before ForgetPage clears both. A view that had no page has lost nothing and stays silent.
  const bool used = state_ != State::None || loading_;
  ForgetPage();
  if (report && used) Report(handlers_.error, reason);
}

// Clearing the session id makes late setting replies miss their check. The handlers, settings,
// margins, address and title stay, so the next page is set up like this one; navigations_ also
// runs on, so numbers are not reused.
void WebView::ForgetPage() {
  state_ = State::None;
  sessionId_.clear();
  targetId_.clear();
  pendingOps_.clear();
  loading_ = false;
  screencasting_ = false;
  picture_.reset();
  pictureCurrent_ = false;
  settling_ = 0;
  history_ = {};
  historyReset_ = false;
  startPending_.clear();
  loader_.clear();
  committedLoader_.clear();
}

void WebView::CheckLoadTime(double now) {
  if (!loading_ || now < loadDeadline_) return;
  // Cleared before the report, so one load times out only once. What has arrived of the page stays
  // on show.
  loading_ = false;
  if (state_ == State::Ready) Browser::Instance().Send(sessionId_, "Page.stopLoading");
  const double limit = Settings::GetDouble(Browser::kLoadTimeoutSetting, 30);
  // Rounded to a whole number, as to_string would write a double as 30.000000.
  Report(handlers_.error, "the page did not load within " + std::to_string(std::lround(limit)) + " s: " + loadingUrl_);
}

// The ids must be used before ForgetPage clears them. Either can be empty when creation is only
// partly done; a target whose id is not yet known is closed by the reply in CreatePage.
void WebView::DropPage() {
  Browser& b = Browser::Instance();
  if (!sessionId_.empty()) b.Unbind(sessionId_);
  if (!targetId_.empty()) b.Send("", "Target.closeTarget", {{"targetId", targetId_}});
  ForgetPage();
}

void WebView::Later(std::function<void(WebView&)> call) {
  const Ref<WebView> self(this);
  Invoke(
      [self, call = std::move(call)] {
        // The view may be destroyed between the call and the later frame.
        if (self) call(*self);
      },
      0);
}

void WebView::Report(const std::function<void(const std::string&)>& handler, const std::string& text) {
  // A copy: the handler may destroy this view, and with it `handler`.
  if (auto h = handler) h(text);
}

// Checks first and looks at the time afterwards, so with 0 seconds it still returns true if
// nothing is pending. The list is fetched anew each round because handlers run by the polling may
// destroy or add views.
bool WebView::SettlePictures(double seconds) {
  const double until = SteadyNow() + seconds;
  for (;;) {
    bool waiting = false;
    for (WebView* v : All()) {
      if (!v->shown()) continue;
      // A view with no page, or whose capture failed, does not hold up the wait; nor do missing
      // pictures while none are wanted.
      const bool picturePending =
          g_picturesWanted && v->state_ == State::Ready && !v->pictureCurrent_ && !v->captureFailed_;
      if (v->loading_ || v->state_ == State::Creating || picturePending) waiting = true;
    }
    if (!waiting) return true;
    if (SteadyNow() >= until) return false;
    Browser::Instance().PollFor(0.05);
  }
}

}  // namespace shell
