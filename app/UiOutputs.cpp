#include "app/UiOutputs.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Time.h"
#include "platform/ui/UiButton.h"
#include "platform/ui/UiRenderer.h"
#include "platform/ui/UiRoot.h"
#include "platform/ui/UiTextView.h"
#include "platform/webview/WebView.h"

namespace shell::app {
namespace {
constexpr size_t kNotesShown = 4;
std::mutex gNotesMutex;
std::deque<std::string> gNotes;  // newest last
}  // namespace

void UiOutputs::Note(const std::string& text) {
  std::lock_guard lock(gNotesMutex);
  gNotes.push_back(text.substr(0, text.find('\n')));
  while (gNotes.size() > kNotesShown) gNotes.pop_front();
}

// The terminal in raw, non-blocking mode while the view runs; restored on destruction.
struct UiOutputs::Terminal {
  termios saved{};
  int savedFlags = 0;
  bool logFileBefore = false;
  int errors = 0;
  std::string shown;
  std::vector<Ref<UiButton>> keys;

  Terminal() {
    tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    savedFlags = fcntl(STDIN_FILENO, F_GETFL);
    fcntl(STDIN_FILENO, F_SETFL, savedFlags | O_NONBLOCK);
    logFileBefore = Log::IsLogFile();
    Log::SetIsLogFile(true);
    errors = Log::AddErrorListener([](const std::string& text) { Note("error: " + text); });
    EngineLog::SetConsoleEnabled(false);
    EngineLog::SetProcessConsoleEnabled(false);
    std::fputs("\x1b[?25l", stdout);
  }
  ~Terminal() {
    Log::RemoveErrorListener(errors);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    fcntl(STDIN_FILENO, F_SETFL, savedFlags);
    EngineLog::SetConsoleEnabled(true);
    EngineLog::SetProcessConsoleEnabled(true);
    Log::SetIsLogFile(logFileBefore);
    std::fputs("\x1b[?25h\n", stdout);
    std::fflush(stdout);
  }
  void Draw(UiRoot& root) {
    UiTextPicture pic = UiTextView::Describe(root);
    keys = pic.buttons;
    std::string text = "lumora-shell  (log: " + Log::GetLogPath() + ")\n\n" + pic.Text();
    for (WebView* view : WebView::All()) {
      if (!view->shown()) continue;
      text += "web page: " + (view->title().empty() ? std::string("(untitled)") : view->title()) + " <" + view->url() +
              ">" + (view->loading() ? " (loading)" : "") + "\n";
    }
    if (!keys.empty()) text += "(press a number to choose)\n";
    {
      std::lock_guard lock(gNotesMutex);
      if (!gNotes.empty()) text += "\n";
      for (const std::string& note : gNotes) text += note + "\n";
    }
    if (text == shown) return;
    shown = text;
    std::string out = "\x1b[H\x1b[2J";
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }
  void ReadKeys(UiRoot& root) {
    char buf[32];
    ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (c >= '1' && c <= '9' && size_t(c - '1') < keys.size()) {
        if (UiButton* b = keys[size_t(c - '1')].Get()) root.ClickObject(b);
      } else if (c == '\r' || c == '\n') {
        root.KeyPress("Enter");
      } else if (c == 0x7f) {
        root.KeyPress("Backspace");
      } else if (c == 0x1b) {
        root.KeyPress("Escape");
      } else if (c >= 0x20) {
        root.KeyPress(std::string(1, c));
      }
    }
  }
};

UiOutputs::UiOutputs(Engine& engine, UiOutputOptions options) : engine_(engine), o_(std::move(options)) {
  bool tty = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  bool view = o_.view == UiOutputOptions::View::On || (o_.view == UiOutputOptions::View::Auto && tty);
  if (view && tty) terminal_ = std::make_unique<Terminal>();
  bool perFrame = terminal_ || !o_.answer.empty() || (!o_.screenshot.empty() && o_.screenshotFrame >= 0);
  if (!o_.screenshot.empty()) WebView::SetPicturesWanted(true);
  if (perFrame) hook_ = engine_.AddFrameHook(Engine::HookPhase::PostUpdate, [this] { Frame(); });
}

UiOutputs::~UiOutputs() {
  if (hook_) engine_.RemoveFrameHook(hook_);
  if (!o_.screenshot.empty()) WebView::SetPicturesWanted(false);
  terminal_.reset();
}

namespace {
// Draws `page` over `pic` into `area` (scaled to it when the sizes differ), blending by the
// page's alpha.
void DrawPage(UiPicture& pic, const WebViewPicture& page, const WebViewArea& area) {
  if (page.width <= 0 || page.height <= 0 || area.width <= 0 || area.height <= 0) return;
  for (int y = std::max(0, area.y); y < std::min(pic.height, area.y + area.height); ++y) {
    const int sy = int(int64_t(y - area.y) * page.height / area.height);
    for (int x = std::max(0, area.x); x < std::min(pic.width, area.x + area.width); ++x) {
      const int sx = int(int64_t(x - area.x) * page.width / area.width);
      const uint8_t* s = &page.rgba[(size_t(sy) * size_t(page.width) + size_t(sx)) * 4];
      uint8_t* d = &pic.rgba[(size_t(y) * size_t(pic.width) + size_t(x)) * 4];
      const unsigned a = s[3];
      for (int c = 0; c < 3; ++c) d[c] = uint8_t((s[c] * a + d[c] * (255 - a) + 127) / 255);
      d[3] = uint8_t(a + d[3] * (255 - a) / 255);
    }
  }
}

// The shown, enabled button of that title nearest the top of the root, or null.
UiButton* FindButton(UiRoot& root, const std::string& title) {
  UiButton* found = nullptr;
  std::function<void(UiObject*)> walk = [&](UiObject* o) {
    if (!o->visible()) return;
    if (auto* b = dynamic_cast<UiButton*>(o); b && b->enabled() && b->title() == title) found = b;
    if (auto* c = dynamic_cast<UiComponent*>(o))
      for (size_t i = 0; i < c->numChildren(); ++i) walk(c->GetChildAt(i));
  };
  walk(&root);  // the last match is the topmost
  return found;
}

// The titles of the shown, enabled buttons with a title, in screen order, each once.
std::vector<std::string> ShownButtonTitles(UiRoot& root) {
  std::vector<std::string> titles;
  std::function<void(UiObject*)> walk = [&](UiObject* o) {
    if (!o->visible()) return;
    if (auto* b = dynamic_cast<UiButton*>(o);
        b && b->enabled() && !b->title().empty() && std::find(titles.begin(), titles.end(), b->title()) == titles.end())
      titles.push_back(b->title());
    if (auto* c = dynamic_cast<UiComponent*>(o))
      for (size_t i = 0; i < c->numChildren(); ++i) walk(c->GetChildAt(i));
  };
  walk(&root);
  return titles;
}

std::string QuotedList(const std::vector<std::string>& titles) {
  std::string out;
  for (const std::string& t : titles) out += (out.empty() ? "\"" : ", \"") + t + "\"";
  return out;
}
}  // namespace

void UiOutputs::Frame() {
  UiRoot& root = UiRoot::Instance();
  if (!o_.answer.empty()) {
    if (UiButton* b = FindButton(root, o_.answer)) {
      double now = Time::realtimeSinceStartup();
      if (answerSeen_ < 0) answerSeen_ = now;
      if (now - answerSeen_ >= o_.answerDelay) {
        Log::Info("--answer: pressing \"{0}\"", o_.answer);
        answerSeen_ = -1;
        answered_ = true;
        root.ClickObject(b);
      }
    } else {
      answerSeen_ = -1;
      // Buttons shown long enough, none of them the one asked for: say which there are.
      std::vector<std::string> titles = ShownButtonTitles(root);
      double now = Time::realtimeSinceStartup();
      if (titles != otherButtons_) {
        otherButtons_ = titles;
        otherSeen_ = now;
        otherReported_ = false;
      } else if (!titles.empty() && !otherReported_ && now - otherSeen_ >= o_.answerDelay) {
        otherReported_ = true;
        Log::Warning("--answer: the shown buttons are {0}; none is \"{1}\"", QuotedList(titles), o_.answer);
      }
    }
  }
  if (!o_.screenshot.empty() && o_.screenshotFrame >= 0 && !written_ && engine_.frameCount() >= o_.screenshotFrame)
    WritePicture(false);
  if (terminal_) {
    terminal_->ReadKeys(root);
    terminal_->Draw(root);
  }
}

bool UiOutputs::WritePicture(bool atEnd) {
  written_ = true;
  if (atEnd && !WebView::SettlePictures(kWebViewWait))
    Log::Warning("screenshot: a web page had not finished loading after {0} s", kWebViewWait);
  UiPicture pic = UiRenderer::Render(UiRoot::Instance());
  for (WebView* view : WebView::All()) {
    if (!view->shown() || !view->picture()) continue;
    const WebViewArea a = view->area();
    DrawPage(pic, *view->picture(), a);
    Log::Info("screenshot: web page {0} at {1},{2} ({3}x{4})", view->url(), a.x, a.y, a.width, a.height);
  }
  if (!UiRenderer::WritePng(pic, o_.screenshot)) {
    Log::Error("screenshot: cannot write {0}", o_.screenshot.string());
    return false;
  }
  Log::Info("screenshot: {0} ({1}x{2}) at frame {3}", o_.screenshot.string(), pic.width, pic.height, engine_.frameCount());
  return true;
}

bool UiOutputs::Finish() {
  if (!o_.answer.empty() && !answered_) Log::Warning("--answer: no button \"{0}\" was pressed in this run", o_.answer);
  if (o_.screenshot.empty() || written_) return true;
  return WritePicture(true);
}

}  // namespace shell::app
