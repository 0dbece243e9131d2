#pragma once
// The one headless browser behind every web view: a Chromium shell process driven over the
// DevTools protocol through its pipe (no port is opened), with a fresh profile directory
// that is removed when it ends. It starts on the first page load, is reused for every later
// one, and ends with Shutdown (the shell's end) or, at the latest, when the process exits.
// Commands go out at once; replies and events are delivered in the frame hooks it installs
// on the current engine (and between frames as soon as they arrive), so the main thread
// never waits for it. When the process dies or stops answering, every view using it hears of
// it through its error handler, and the next load starts a new browser. A process that is
// killed cannot remove its profile; the next start in another process removes it.
//
// Settings: "webview.browser" names the browser binary (a path, or a name looked up on PATH;
// by default the package's chromium-headless-shell), "webview.start_timeout" and
// "webview.load_timeout" the seconds allowed for the first answer and for a page to load
// (20 and 30). Main thread only.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/Object.h"
#include "platform/webview/WebViewPicture.h"

namespace shell {

class BrowserProcess;
class DevToolsPipe;
class WebView;

class Browser {
 public:
  static constexpr const char* kBinarySetting = "webview.browser";
  static constexpr const char* kStartTimeoutSetting = "webview.start_timeout";
  static constexpr const char* kLoadTimeoutSetting = "webview.load_timeout";
  // Where the Debian package chromium-headless-shell puts the browser itself (its /usr/bin
  // entry is a shell script that runs it).
  static constexpr const char* kPackageBinary = "/usr/lib/chromium/chromium-headless-shell";
  static constexpr const char* kPackageCommand = "chromium-headless-shell";
  // Profile directories are <temp>/lumora-browser-XXXXXX, each with the file "owner" naming
  // the process that made it.
  static constexpr const char* kProfilePrefix = "lumora-browser-";

  static Browser& Instance();
  // Ends the browser if one runs and waits for it (at most 2 s, then it is killed); the
  // next load starts a new one. Views that used it hear nothing more from it.
  static void Shutdown();

  // The binary to start: the setting's, else the package's, else the package's command on
  // PATH. Empty, with the reason in `error`, when there is none.
  static std::filesystem::path FindBinary(std::string& error);

  // Starts the browser unless it runs; nothing waits for it to answer. False, with the
  // reason in `error`, when it cannot be started.
  bool Start(std::string& error);
  bool running() const { return pipe_ != nullptr; }
  // The browser process id (-1 when none runs) and its profile directory.
  pid_t pid() const;
  const std::filesystem::path& profileDir() const { return profile_; }

  // The answer to a command: its "result" object, or the error text (then `result` is null).
  // A reply asked for with `picture` carries the decoded "data" picture.
  using Reply = std::function<void(const nlohmann::json& result, const std::string& error,
                                   const std::shared_ptr<const WebViewPicture>& picture)>;
  // Sends a command to the browser (empty session) or to a page session. `reply` runs in a
  // later delivery; it never runs when the browser is lost first. Does nothing when no
  // browser runs.
  void Send(const std::string& sessionId, const std::string& method, nlohmann::json params = nlohmann::json::object(),
            Reply reply = {}, bool picture = false);

  // Routes a page session's events, and the browser's news of its target, to `view`.
  void Bind(const std::string& sessionId, const std::string& targetId, WebView* view);
  void Unbind(const std::string& sessionId);

  // Writes what waits, delivers what arrived, checks the process and the views' load times.
  // The frame hooks call it; tests and the end-of-run picture call it directly.
  void Poll();
  // Outside frames: waits up to `seconds` for the browser to send something, then Poll().
  void PollFor(double seconds);

  ~Browser();

 private:
  Browser();
  void EnsureFrameHooks();
  static void SweepStaleProfiles();
  void Deliver(const nlohmann::json& body, const std::shared_ptr<const WebViewPicture>& picture);
  // The browser is gone or useless: ends it and tells every view that used it.
  void Lose(const std::string& what);
  // Ends the process and removes its profile; pending replies and bindings are dropped.
  void Stop(double graceSeconds);

  std::unique_ptr<BrowserProcess> process_;
  std::unique_ptr<DevToolsPipe> pipe_;
  std::filesystem::path profile_;
  int64_t nextId_ = 1;
  struct Pending {
    std::string method;
    Reply reply;
  };
  std::map<int64_t, Pending> pending_;
  struct Binding {
    std::string targetId;
    Ref<WebView> view;
  };
  std::map<std::string, Binding, std::less<>> sessions_;
  bool answered_ = false;  // the browser has answered once since it started
  double startedAt_ = 0;   // steady seconds
  double startTimeout_ = 20;
};

}  // namespace shell
