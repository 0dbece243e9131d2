#pragma once
// The in-game web view: shows a web page over the game, either a remote page by its address
// or a page shipped in the in-app area with its script and picture companions, which are
// first copied to the document area and then opened from there. A component: when it
// starts it creates the web view on a scene object of its own ("LumoraWebView") and hides
// it; OpenUrl shows it with the page of Url, Close hides it again. What the page and the
// browser report goes to the debug log only ("CallFromJS[...]", "CallOnError[...]",
// "CallOnStarted[...]", "CallOnHooked[...]", "CallOnLoaded[...]"). Main thread only.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/Task.h"

namespace shell {
class WebView;
}

namespace shell::Lumora {

class InGameWebView : public Component {
 public:
  static constexpr const char* kObjectName = "LumoraWebView";
  // Margins of a page that is not full screen, in pixels.
  static constexpr int kTopMargin = 80;
  static constexpr int kBottomMargin = 120;

  // The component that started last (null when it is gone).
  static InGameWebView* Instance() { return instance_.Get(); }

  // Address of the page to open, or the in-app path of a local page ("help/notice.html").
  std::string Url;

  void SetUrl(const std::string& url) { Url = url; }
  // Sets the margins (none for full screen, else 80 px at the top and 120 px at the
  // bottom), makes sure the web view exists, and starts loading Url.
  void OpenUrl(bool isFullScreen);
  void GoBack();
  void GoForward();
  void Reload();
  // Hides the web view; it stays for the next page.
  void Close();

  // The web view in use (null before the component started or once its object is gone).
  WebView* webView() const;

  void Start() override;
  void OnDestroy() override;

 private:
  void Create();
  Task LoadTask(std::string url);

  Ref<WebView> webView_;
  TaskHandle load_;
  static inline Ref<InGameWebView> instance_;
};

}  // namespace shell::Lumora
