/*
 * Runs one headless browser process and exchanges DevTools messages with it over a pipe. Start
 * finds the binary, makes a private profile directory, launches the process and opens the pipe;
 * until then Send drops its commands. Send files a reply handler under a fresh id, and Poll, run
 * by the engine's frame hooks, hands what has arrived to Deliver, which matches answers by id and
 * events by the session a view was bound to. When the pipe or process ends, or the first answer is
 * late, Lose tears everything down through Stop and then tells the views.
 */
#include "platform/webview/Browser.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/BoundedJson.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/scene/Engine.h"
#include "platform/webview/BrowserProcess.h"
#include "platform/webview/DevToolsPipe.h"
#include "platform/webview/WebView.h"

namespace shell {
namespace {

// Seconds on a clock that wall-clock changes don't move; only differences between two calls mean
// something.
double SteadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A directory can also pass the X_OK test, so the file type is checked first; a symbolic link to a
// regular file is accepted.
bool Executable(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Skips empty PATH entries, which a shell would read as the current directory. The result is an
// empty path when nothing matches.
std::filesystem::path OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && Executable(std::filesystem::path(dir) / name)) return std::filesystem::path(dir) / name;
  return {};
}

// The engine the hooks were installed on; cleared when the hooks go with their engine.
Engine* g_hookedEngine = nullptr;

// Both hook lambdas share one token, so it is destroyed when the last of them goes. Clearing the
// pointer then lets a later engine get hooks even if it has the same address.
struct HookToken {
  ~HookToken() { g_hookedEngine = nullptr; }
};

// Lets Shutdown return without creating the singleton just to stop it.
bool g_instanceMade = false;

}  // namespace

Browser& Browser::Instance() {
  static Browser browser;
  return browser;
}

Browser::Browser() {
  // The wake-up state the reader thread uses is made before this object, so it is still
  // there when this object ends at exit.
  Engine::Wake();
  g_instanceMade = true;
}

Browser::~Browser() { Stop(2.0); }

void Browser::Shutdown() {
  if (!g_instanceMade) return;
  Instance().Stop(2.0);
  for (WebView* view : WebView::All()) view->OnBrowserLost("", false);
}

// A browser named by the setting is final: if it can't be run, that is an error and the package's
// browser is not tried instead. A name with a slash is used as a path, so "./shell" is relative to
// the working directory, while "shell" is looked up on PATH.
std::filesystem::path Browser::FindBinary(std::string& error) {
  if (auto named = Settings::Find(kBinarySetting); named && !named->empty()) {
    std::filesystem::path p = named->find('/') != std::string::npos ? std::filesystem::path(*named) : OnPath(*named);
    if (!p.empty() && Executable(p)) return p;
    error = "the browser '" + *named + "' named by the setting " + kBinarySetting + " is not an executable file";
    return {};
  }
  if (Executable(kPackageBinary)) return kPackageBinary;
  if (auto p = OnPath(kPackageCommand); !p.empty()) return p;
  error = std::string("no browser: neither ") + kPackageBinary + " nor " + kPackageCommand +
          " on PATH (install the package chromium-headless-shell, or name a browser with the setting " +
          kBinarySetting + ")";
  return {};
}

pid_t Browser::pid() const { return process_ ? process_->pid() : -1; }

// A process that was killed could not remove its profile: the next start does, for profiles
// of this user whose owner process is gone.
void Browser::SweepStaleProfiles() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    if (!entry.path().filename().string().starts_with(kProfilePrefix)) continue;
    // lstat looks at the entry itself, so a symbolic link with a matching name is skipped rather
    // than followed.
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    std::ifstream in(entry.path() / "owner");
    long owner = 0;
    // A directory without a readable owner is kept: another process may have just made it and not
    // yet written the file.
    if (!(in >> owner) || owner <= 0 || owner == ::getpid()) continue;
    // Signal 0 only asks whether the process exists. ESRCH alone proves it gone; EPERM, for
    // example, means it lives under another user.
    if (::kill(pid_t(owner), 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), ec);
  }
}

// Returns true once the process is launched, not once it answers; Poll watches for that. On false,
// error says why and no pipe exists, so Start can be called again.
bool Browser::Start(std::string& error) {
  if (pipe_) return true;
  const std::filesystem::path binary = FindBinary(error);
  if (binary.empty()) return false;
  SweepStaleProfiles();
  std::string dirTemplate =
      (std::filesystem::temp_directory_path() / (std::string(kProfilePrefix) + "XXXXXX")).string();
  // mkdtemp writes the final name over the XXXXXX in place, so dirTemplate holds the real path
  // afterwards.
  if (!mkdtemp(dirTemplate.data())) {
    error = "cannot make a profile directory in " + std::filesystem::temp_directory_path().string();
    return false;
  }
  profile_ = dirTemplate;
  // Written before the launch, so a later sweep can tell whose profile this is if this process is
  // killed.
  std::ofstream(profile_ / "owner") << ::getpid() << "\n";
  std::vector<std::string> args = {
      "--headless",
      "--remote-debugging-pipe",
      "--user-data-dir=" + (profile_ / "profile").string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-extensions",
      "--disable-breakpad",
      // Pages come back from the history by loading again, so every page ends with its load.
      "--disable-features=Translate,MediaRouter,OptimizationHints,BackForwardCache",
      "--mute-audio",
      "--block-new-web-contents",
  };
  // The browser's own sandbox needs user namespaces that root is refused; users keep it.
  if (geteuid() == 0) args.push_back("--no-sandbox");
  args.push_back("about:blank");
  try {
    process_ = BrowserProcess::Start(binary, args, profile_ / "browser.log");
  } catch (const std::exception& e) {
    error = e.what();
    std::error_code ec;
    std::filesystem::remove_all(profile_, ec);
    profile_.clear();
    return false;
  }
  pipe_ = std::make_unique<DevToolsPipe>(process_->TakeCommandFd(), process_->TakeEventFd());
  answered_ = false;
  startedAt_ = SteadyNow();
  startTimeout_ = Settings::GetDouble(kStartTimeoutSetting, 20);
  EngineLog::Write(LogType::Log, "web view: browser " + binary.string() + " started (process " +
                                     std::to_string(process_->pid()) + ")");
  EnsureFrameHooks();
  // The handler runs for an error answer too: any answer shows that the browser is alive and ends
  // the start time-out.
  Send("", "Target.setDiscoverTargets", {{"discover", true}},
       [this](const nlohmann::json&, const std::string&, const auto&) { answered_ = true; });
  Send("", "Browser.setDownloadBehavior", {{"behavior", "deny"}});
  return true;
}

// Installs the hooks once per engine. Without a current engine nothing is hooked, and messages
// move only when Poll or PollFor is called directly.
void Browser::EnsureFrameHooks() {
  Engine* engine = Engine::Current();
  if (!engine || engine == g_hookedEngine) return;
  g_hookedEngine = engine;
  auto token = std::make_shared<HookToken>();
  engine->AddFrameHook(Engine::HookPhase::PreTasks, [token] { Browser::Instance().Poll(); });
  engine->AddFrameHook(Engine::HookPhase::Idle, [token] { Browser::Instance().Poll(); });
}

// An empty sessionId addresses the browser itself. Without a pipe the command is dropped and its
// reply is never called.
void Browser::Send(const std::string& sessionId, const std::string& method, nlohmann::json params, Reply reply,
                   bool picture) {
  if (!pipe_) return;
  const int64_t id = nextId_++;
  nlohmann::json m = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!sessionId.empty()) m["sessionId"] = sessionId;
  pending_[id] = Pending{method, std::move(reply)};
  // Announced before the command is written, so the id is known before its answer can arrive.
  if (picture) pipe_->ExpectPicture(id);
  // Invalid UTF-8 in a parameter is replaced; the default handler would throw here, with the reply
  // already filed.
  pipe_->Send(m.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Browser::Bind(const std::string& sessionId, const std::string& targetId, WebView* view) {
  sessions_[sessionId] = Binding{targetId, Ref<WebView>(view)};
}

void Browser::Unbind(const std::string& sessionId) { sessions_.erase(sessionId); }

void Browser::Poll() {
  EnsureFrameHooks();
  if (pipe_) {
    pipe_->Flush();
    // Everything read before reading ended is queued by then, so it is delivered first.
    const bool ended = pipe_->readEnded();
    std::vector<DevToolsPipe::Message> messages = pipe_->Take();
    // A handler may shut the browser down or lose it: the loop checks the pipe each time.
    for (auto& m : messages) {
      if (!pipe_) break;
      // A message of an unexpected shape, or a handler that throws, costs that message only.
      try {
        Deliver(m.body, m.picture);
      } catch (const std::exception& e) {
        EngineLog::Write(LogType::Warning, std::string("web view: a browser message failed: ") + e.what() + ": " +
                                               BoundedJson::Excerpt(m.body));
      }
    }
    // A handler has already stopped the browser, so there is no loss left to report.
    if (!pipe_) {
    } else if (ended) {
      Lose("the browser ended: " + pipe_->readEndReason());
    } else if (process_ && process_->Ended()) {
      Lose("the browser ended");
    } else if (!answered_ && SteadyNow() - startedAt_ > startTimeout_) {
      Lose("the browser did not answer within " + std::to_string(static_cast<int>(startTimeout_)) + " s");
    }
  }
  const double now = SteadyNow();
  for (WebView* view : WebView::All()) {
    const Ref<WebView> alive(view);
    if (alive) alive->CheckLoadTime(now);
  }
}

void Browser::PollFor(double seconds) {
  if (pipe_) pipe_->WaitForMessages(seconds);
  Poll();
}

void Browser::Deliver(const nlohmann::json& body, const std::shared_ptr<const WebViewPicture>& picture) {
  if (auto id = body.find("id"); id != body.end()) {
    if (!id->is_number_integer()) return;
    auto it = pending_.find(id->get<int64_t>());
    if (it == pending_.end()) return;
    // Taken out of the map before the reply runs, because the reply may send further commands or
    // stop the browser, and both change pending_.
    Pending done = std::move(it->second);
    pending_.erase(it);
    answered_ = true;
    static const nlohmann::json kNull;
    if (auto error = body.find("error"); error != body.end()) {
      std::string text = error->is_object() ? error->value("message", std::string("error")) : "error";
      // A failed command reaches its handler as a null result with the error text; without a
      // handler it is only logged.
      if (done.reply)
        done.reply(kNull, text, nullptr);
      else
        EngineLog::Write(LogType::Warning, "web view: " + done.method + " failed: " + text);
    } else if (done.reply) {
      auto result = body.find("result");
      done.reply(result != body.end() ? *result : kNull, "", picture);
    }
    return;
  }
  auto method = body.find("method");
  if (method == body.end() || !method->is_string()) return;
  const std::string& name = method->get_ref<const std::string&>();
  static const nlohmann::json kEmpty = nlohmann::json::object();
  auto paramsIt = body.find("params");
  const nlohmann::json& params = paramsIt != body.end() && paramsIt->is_object() ? *paramsIt : kEmpty;
  if (auto session = body.find("sessionId"); session != body.end() && session->is_string()) {
    auto it = sessions_.find(session->get_ref<const std::string&>());
    // Events still arriving for a session that was unbound end here.
    if (it == sessions_.end()) return;
    // The local reference doesn't depend on the map entry, which the handler may erase by
    // unbinding its session.
    if (const Ref<WebView> view = it->second.view) view->OnEvent(name, params, picture);
    return;
  }
  // This event comes without a session, so the view is found by its target id instead.
  if (name == "Target.targetInfoChanged" && params.contains("targetInfo") && params["targetInfo"].is_object()) {
    const nlohmann::json& info = params["targetInfo"];
    const std::string targetId = info.value("targetId", std::string());
    for (auto& [sessionId, binding] : sessions_) {
      if (binding.targetId != targetId) continue;
      if (const Ref<WebView> view = binding.view) view->OnTargetInfo(info);
      // The handler may have changed sessions_, so the loop must not advance its iterator after
      // the call.
      break;
    }
  }
}

void Browser::Lose(const std::string& what) {
  // Of no more use: ended at once, and how it ended (once reaped) said with the reason.
  std::string how, reason = what;
  if (process_) {
    process_->Stop(0);
    process_->Ended(&how);
    if (!how.empty()) reason += " (" + how + ")";
  }
  EngineLog::Write(LogType::Warning, "web view: " + reason);
  // Stopped before the views are told, so a view that starts a browser from its handler gets a new
  // one that this call won't tear down.
  Stop(0);
  // Every view that used the browser hears of it; a handler may destroy other views.
  for (WebView* view : WebView::All()) {
    const Ref<WebView> alive(view);
    if (alive) alive->OnBrowserLost(reason, true);
  }
}

// Replies still pending are discarded without being called. Repeating the call is harmless, since
// the pointers and the profile path are empty by then.
void Browser::Stop(double graceSeconds) {
  pending_.clear();
  sessions_.clear();
  // Closed before the process is stopped, so the browser can see the end of its commands and leave
  // within the grace time.
  if (pipe_) pipe_->CloseCommands();
  if (process_) process_->Stop(graceSeconds);
  pipe_.reset();
  process_.reset();
  if (!profile_.empty()) {
    // Helpers killed with the browser may still be writing for a moment.
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::error_code ec;
      std::filesystem::remove_all(profile_, ec);
      if (!ec && !std::filesystem::exists(profile_, ec)) break;
      // Twenty tries 25 ms apart bound the waiting to about half a second; after that the
      // directory is left behind.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    profile_.clear();
  }
}

}  // namespace shell
