#pragma once
// The web-view plug-in: a web page shown over the game in a rectangle of the screen, drawn
// by the shared headless browser (Browser), one browser page per view. A component on a
// scene object: Init gives it its handlers and settings; it then loads addresses, runs
// scripts in the page and moves through its history. Its margins are what the page sees:
// the page's viewport is the screen less the margins.
//
// Page scripts reach the game only through one text bridge,
//     LumoraBridge.send(text)
// whose text arrives at the message handler. Only the addresses WebAddressPolicy allows are
// shown: Load refuses any other (the error handler hears of it), and a navigation of the page
// itself to one is stopped and reported to the navigation-hooked handler. Pop-up windows,
// downloads and dialogs never open (alerts are accepted, confirmations and prompts declined).
//
// Handlers run on the main thread from the frame loop, never inside the call that caused
// them, and may destroy the view. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/Component.h"
#include "platform/webview/WebViewPicture.h"

namespace shell {

struct WebViewHandlers {
  std::function<void(const std::string& text)> message;  // text a page script sent
  std::function<void(const std::string& text)> error;    // what failed, and the address
  std::function<void(const std::string& url)> loaded;    // the page finished loading
  std::function<void(const std::string& url)> started;   // the page started loading
  std::function<void(const std::string& url)> hooked;    // a navigation that was stopped
};

struct WebViewSettings {
  bool transparent = false;  // the page's own background shows through where it has none
  bool zoom = true;          // whether the player may zoom the page
  std::string userAgent;     // empty: the browser's own
};

struct WebViewMargins {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WebViewMargins&) const = default;
};

// A rectangle of the screen in pixels, from its top-left corner.
struct WebViewArea {
  int x = 0, y = 0, width = 0, height = 0;
};

class WebView : public Component {
 public:
  static constexpr const char* kBridgeObject = "LumoraBridge";
  static constexpr const char* kBridgeBinding = "__lumoraBridgeSend";

  void Init(WebViewHandlers handlers, WebViewSettings settings = {});
  const WebViewSettings& settings() const { return settings_; }

  // Margins in pixels from the screen's edges. Throws std::invalid_argument for a negative
  // margin or margins that leave no room on the screen.
  void SetMargins(const WebViewMargins& margins);
  const WebViewMargins& margins() const { return margins_; }
  // Where the page is on the screen: the screen less the margins.
  WebViewArea area() const;
  // Size of the page's text in percent of the browser's default. Throws
  // std::invalid_argument outside 10 .. 1000.
  void SetTextZoom(int percent);
  int textZoom() const { return textZoom_; }
  void SetVisible(bool visible);
  bool visible() const { return visible_; }

  // Starts loading `url`; the browser starts on the first load.
  void Load(const std::string& url);
  // Runs `script` in the page; an exception it throws reaches the error handler.
  void RunScript(const std::string& script);
  void GoBack();
  void GoForward();
  void Reload();

  // The page's address and title as the browser last reported them.
  const std::string& url() const { return url_; }
  const std::string& title() const { return title_; }
  bool loading() const { return loading_; }
  // The browser's name of this view's page and of the DevTools session on it ("" until it
  // has them).
  const std::string& targetId() const { return targetId_; }
  const std::string& sessionId() const { return sessionId_; }
  // The page's latest picture (null before the first); pictures are taken only while wanted
  // and the view is visible. Current: taken after the page's latest load ended.
  std::shared_ptr<const WebViewPicture> picture() const { return picture_; }
  bool pictureCurrent() const { return pictureCurrent_; }

  // Whether pictures of visible views are taken (only screenshots want them).
  static void SetPicturesWanted(bool wanted);
  static bool picturesWanted();
  // The live views, oldest first.
  static std::vector<WebView*> All();
  // Whether the view is drawn: visible, active and enabled.
  bool shown() const;
  // Outside frames: delivers what the browser sends until no shown view is loading or
  // waiting for its current picture, for at most `seconds`. Returns whether that happened.
  static bool SettlePictures(double seconds);

  ~WebView() override;
  void Awake() override;
  void OnDestroy() override;

 private:
  friend class Browser;
  enum class State { None, Creating, Ready };

  // From the browser.
  void OnEvent(const std::string& method, const nlohmann::json& params,
               const std::shared_ptr<const WebViewPicture>& picture);
  void OnTargetInfo(const nlohmann::json& info);
  // The browser ended: the page is gone; `report` tells the error handler why.
  void OnBrowserLost(const std::string& reason, bool report);
  void CheckLoadTime(double now);

  // Runs `op` once the page exists (at once when it does), creating it first if needed.
  void WithPage(std::function<void()> op);
  void CreatePage();
  void SetUpPage();
  void ApplySettings();
  void DropPage();
  void ForgetPage();  // the page's state back to none, nothing sent
  void ApplyMetrics();
  void ApplyTextZoom();
  void UpdateScreencast();
  void Capture();
  void Navigate(const std::string& url);
  void StepHistory(int delta);
  void RunHistorySteps();
  void ApplyHistorySteps();
  void SendSetting(const std::string& method, nlohmann::json params);
  // Calls a handler on a later frame (never inside the caller).
  void Later(std::function<void(WebView&)> call);
  void Report(const std::function<void(const std::string&)>& handler, const std::string& text);

  WebViewHandlers handlers_;
  WebViewSettings settings_;
  WebViewMargins margins_;
  int textZoom_ = 100;
  bool visible_ = true;
  State state_ = State::None;
  std::string targetId_, sessionId_;
  std::vector<std::function<void()>> pendingOps_;
  std::string url_, title_;
  bool loading_ = false;
  double loadDeadline_ = 0;
  std::string loadingUrl_;
  uint64_t navigations_ = 0;  // counts loads started, so a late picture of an older one is not current
  bool screencasting_ = false;
  std::shared_ptr<const WebViewPicture> picture_;
  bool pictureCurrent_ = false;
  bool captureFailed_ = false;
  uint64_t stopped_ = 0;         // the navigation the address check stopped
  std::string loader_;           // the document being loaded
  std::string committedLoader_;  // the document shown
  std::string startPending_;     // a started navigation not yet reported
  bool historyReset_ = false;
  int settling_ = 0;  // settings sent to the shown page and not yet taken
  struct History {
    bool known = false, fetching = false;
    bool moving = false;  // this view's own step under way, until its page is shown
    int64_t index = -1;
    std::vector<int64_t> ids;
    std::vector<std::string> urls;
    std::vector<int> queued;
    std::string movingTo;
  } history_;
};

}  // namespace shell
