// Web views against the real headless browser: loads, the text bridge both ways, what the
// page sees of margins and text zoom, history, the address policy, failures and recovery,
// handlers that destroy their view, and the pictures screenshots use.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/scene/Engine.h"
#include "tests/platform/webview/WebViewFixture.h"

namespace shell {
namespace {

using test::WebEvents;

class WebViewTest : public test::WebViewFixture {};

// A loopback port nothing listens on (bound, then closed).
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A page that reports what it sees once it has loaded.
std::string SizePage(const std::string& title) {
  return "<title>" + title + "</title><p id=p>text</p><script>addEventListener('load', () => LumoraBridge.send('" +
         title +
         " ' + innerWidth + 'x' + innerHeight + ' screen ' + screen.width + 'x' + screen.height + ' font ' + "
         "getComputedStyle(document.getElementById('p')).fontSize));</script>";
}

TEST_F(WebViewTest, LoadsPagesAndCarriesTextBothWays) {
  WebEvents ev;
  WebView* view = NewView(ev);
  const std::string url = Page("/a.html", SizePage("PageA"));
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "loaded", url)) << ev.Dump();
  // Started, the page's own message during its load, then loaded: in that order.
  ASSERT_GE(ev.list.size(), 3u) << ev.Dump();
  EXPECT_EQ(ev.list[0], std::make_pair(std::string("started"), url));
  EXPECT_EQ(ev.list[1],
            std::make_pair(std::string("message"), std::string("PageA 1280x720 screen 1280x720 font 16px")));
  EXPECT_EQ(ev.list[2], std::make_pair(std::string("loaded"), url));
  EXPECT_FALSE(view->loading());
  ASSERT_TRUE(Until([&] { return view->title() == "PageA"; })) << view->title();
  EXPECT_EQ(view->url(), url);

  // Game to page and back: a script's message, several megabytes of it, and a script that throws.
  ev.list.clear();
  view->RunScript("LumoraBridge.send('from the game: ' + document.title)");
  view->RunScript("LumoraBridge.send('x'.repeat(3 << 20) + 'end')");
  view->RunScript("throw new Error('broken script')");
  view->RunScript("LumoraBridge.send({ toString() { return 'an object as text'; } })");
  ASSERT_TRUE(UntilEvent(ev, "message", "an object as text")) << ev.Dump();
  const auto messages = ev.Of("message");
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "from the game: PageA");
  EXPECT_EQ(messages[1].size(), (size_t(3) << 20) + 3);
  EXPECT_TRUE(messages[1].ends_with("xend"));
  EXPECT_TRUE(ev.Has("error", "script error: Error: broken script")) << ev.Dump();

  // A text too long for the pipe (over 64 MiB) is left out; the page and the view go on.
  ev.list.clear();
  view->RunScript("LumoraBridge.send('y'.repeat(65 << 20)); LumoraBridge.send('after the long one')");
  ASSERT_TRUE(UntilEvent(ev, "message", "after the long one", 30)) << ev.Dump();
  EXPECT_EQ(ev.Of("message"), std::vector<std::string>{"after the long one"});

  // The page cannot replace the bridge with one of its own.
  ev.list.clear();
  view->RunScript(
      "try { LumoraBridge = null; } catch (e) {} LumoraBridge.send = null; LumoraBridge.send('still here')");
  ASSERT_TRUE(UntilEvent(ev, "message", "still here")) << ev.Dump();
}

TEST_F(WebViewTest, MarginsAndTextZoomAreWhatThePageSees) {
  WebEvents ev;
  WebView* view = NewView(ev);
  const std::string url = Page("/m.html", SizePage("M"));
  struct Case {
    WebViewMargins margins;
    int zoom;
    const char* seen;
  } cases[] = {
      {{0, 0, 0, 0}, 100, "M 1280x720 screen 1280x720 font 16px"},
      {{0, 80, 0, 120}, 100, "M 1280x520 screen 1280x720 font 16px"},
      {{10, 20, 30, 40}, 150, "M 1240x660 screen 1280x720 font 24px"},
      {{0, 0, 0, 0}, 50, "M 1280x720 screen 1280x720 font 8px"},
  };
  for (const Case& c : cases) {
    ev.list.clear();
    view->SetMargins(c.margins);
    view->SetTextZoom(c.zoom);
    const WebViewArea a = view->area();
    EXPECT_EQ(a.x, c.margins.left);
    EXPECT_EQ(a.y, c.margins.top);
    view->Load(url);
    ASSERT_TRUE(UntilEvent(ev, "loaded", url)) << ev.Dump();
    EXPECT_EQ(ev.Of("message"), std::vector<std::string>{c.seen});
  }
  // Changing the margins of a loaded page resizes it at once.
  ev.list.clear();
  view->SetMargins({0, 80, 0, 120});
  view->RunScript("LumoraBridge.send(innerWidth + 'x' + innerHeight)");
  ASSERT_TRUE(UntilEvent(ev, "message", "x")) << ev.Dump();
  EXPECT_EQ(ev.Of("message").back(), "1280x520");

  for (WebViewMargins bad :
       {WebViewMargins{-1, 0, 0, 0}, WebViewMargins{0, 400, 0, 320}, WebViewMargins{640, 0, 640, 0}})
    EXPECT_THROW(view->SetMargins(bad), std::invalid_argument);
  EXPECT_EQ(view->margins(), (WebViewMargins{0, 80, 0, 120})) << "a refused margin changes nothing";
  for (int bad : {0, 9, 1001, -100}) EXPECT_THROW(view->SetTextZoom(bad), std::invalid_argument) << bad;
}

TEST_F(WebViewTest, HistoryAndReload) {
  WebEvents ev;
  WebView* view = NewView(ev);
  const std::string a = Page("/ha.html", "<title>HA</title>a"), b = Page("/hb.html", "<title>HB</title>b");
  view->Load(a);
  ASSERT_TRUE(UntilEvent(ev, "loaded", a));
  view->Load(b);
  ASSERT_TRUE(UntilEvent(ev, "loaded", b));
  ev.list.clear();
  view->GoBack();
  ASSERT_TRUE(UntilEvent(ev, "loaded", a)) << ev.Dump();
  EXPECT_EQ(view->url(), a);
  view->GoBack();  // nothing before the first page: nothing happens
  view->GoForward();
  ASSERT_TRUE(UntilEvent(ev, "loaded", b)) << ev.Dump();
  EXPECT_EQ(ev.Of("loaded"), (std::vector<std::string>{a, b}));
  const int before = Hits("/hb.html");
  view->Reload();
  ASSERT_TRUE(Until([&] { return ev.Of("loaded").size() == 3; })) << ev.Dump();
  EXPECT_EQ(ev.Of("loaded").back(), b);
  EXPECT_EQ(Hits("/hb.html"), before + 1) << "a reload asks the server again";
}

TEST_F(WebViewTest, OnlyAllowedAddressesAreShown) {
  WebEvents ev;
  WebView* view = NewView(ev);
  // Refused by Load: nothing starts, the error handler says why (a frame later).
  const std::string outside = (tmp_.path() / "outside.html").string();
  std::ofstream(outside) << "<title>outside</title>";
  for (const std::string& bad :
       {std::string("javascript:LumoraBridge.send('ran')"), std::string("data:text/html,<title>d</title>"),
        std::string("file:///etc/hostname"), "file://" + doc_.string() + "/../outside.html",
        "file://" + doc_.string() + "/%2e%2e/outside.html", "file://" + doc_.string() + "\\..\\outside.html",
        std::string("ftp://127.0.0.1/x"), std::string("chrome://version"), std::string("about:blank"),
        std::string("http:///nohost"), std::string("not an address")}) {
    ev.list.clear();
    view->Load(bad);
    EXPECT_TRUE(ev.list.empty()) << "handlers run on a later frame, never inside Load";
    ASSERT_TRUE(UntilEvent(ev, "error", "refused the address")) << bad << "\n" << ev.Dump();
    EXPECT_TRUE(ev.Of("started").empty()) << bad;
  }
  // A symbolic link in the document area that leads out of it is refused too.
  std::filesystem::create_symlink(outside, doc_ / "link.html");
  ev.list.clear();
  view->Load("file://" + (doc_ / "link.html").string());
  ASSERT_TRUE(UntilEvent(ev, "error", "outside the document area")) << ev.Dump();

  // A page in the document area whose own navigations try to leave: each is stopped and
  // reported to the hook, the page stays; pop-ups do not open; dialogs do not block it.
  const std::filesystem::path local = doc_ / "pages" / "local page.html";
  std::filesystem::create_directories(local.parent_path());
  std::ofstream(local) << "<title>Local</title><script>"
                          "alert('hello'); const c = confirm('sure?');"
                          "addEventListener('load', () => LumoraBridge.send('local confirm=' + c + ' popup=' + "
                          "window.open('" +
                              server_->BaseUrl() +
                              "/a.html')));"
                              "</script><iframe src='file:///etc/hostname'></iframe>";
  const std::string localUrl = "file://" + local.parent_path().string() + "/local%20page.html";
  ev.list.clear();
  view->Load(localUrl);
  ASSERT_TRUE(UntilEvent(ev, "loaded", "local%20page.html")) << ev.Dump();
  EXPECT_TRUE(ev.Has("message", "local confirm=false popup=null")) << ev.Dump();
  EXPECT_TRUE(ev.Has("hooked", "file:///etc/hostname")) << "the frame's document was stopped\n" << ev.Dump();
  ev.list.clear();
  view->RunScript("location.href = 'file:///etc/passwd'");
  ASSERT_TRUE(UntilEvent(ev, "hooked", "file:///etc/passwd")) << ev.Dump();
  view->RunScript("LumoraBridge.send(location.href)");
  ASSERT_TRUE(UntilEvent(ev, "message", "local%20page.html")) << "the page stayed\n" << ev.Dump();
  EXPECT_TRUE(ev.Of("error").empty()) << ev.Dump();
}

TEST_F(WebViewTest, LoadFailuresReachTheErrorHandlerAndTheViewRecovers) {
  // Only the page that never answers gets the short load time: on a loaded machine a good
  // page may take more than a second.
  WebEvents ev;
  WebView* view = NewView(ev);
  const std::string good = Page("/good.html", "<title>good</title>fine");
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
  struct Case {
    std::string url;
    std::string error;
  } cases[] = {
      {server_->BaseUrl() + "/nowhere.html", "HTTP 404: " + server_->BaseUrl() + "/nowhere.html"},
      {refused, "net::ERR_CONNECTION_REFUSED: " + refused},
      {"file://" + doc_.string() + "/missing.html", "net::ERR_FILE_NOT_FOUND"},
      {server_->BaseUrl() + "/slow", "the page did not load within 1 s: " + server_->BaseUrl() + "/slow"},
  };
  for (const Case& c : cases) {
    ev.list.clear();
    Settings::Set(Browser::kLoadTimeoutSetting, c.url.ends_with("/slow") ? "1" : "60");
    view->Load(c.url);
    ASSERT_TRUE(UntilEvent(ev, "error", c.error)) << c.url << "\n" << ev.Dump();
    Settings::Set(Browser::kLoadTimeoutSetting, "60");
    view->Load(good);
    ASSERT_TRUE(UntilEvent(ev, "loaded", good)) << "the next load works after " << c.url << "\n" << ev.Dump();
  }

  // A crashed renderer is reported; the next load opens a new page in the same browser.
  const pid_t browser = Browser::Instance().pid();
  const std::string crashed = view->targetId();
  ev.list.clear();
  Browser::Instance().Send(view->sessionId(), "Page.crash");
  ASSERT_TRUE(UntilEvent(ev, "error", "the page crashed: " + good)) << ev.Dump();
  EXPECT_EQ(view->targetId(), "");
  view->Load(good);
  ASSERT_TRUE(UntilEvent(ev, "loaded", good)) << ev.Dump();
  EXPECT_NE(view->targetId(), crashed);
  EXPECT_EQ(Browser::Instance().pid(), browser);
}

TEST_F(WebViewTest, AKilledBrowserIsReportedAndReplacedOnTheNextLoad) {
  WebEvents ev;
  WebView* view = NewView(ev);
  const std::string url = Page("/k.html", "<title>k</title>k");
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "loaded", url));
  const pid_t first = Browser::Instance().pid();
  const std::filesystem::path profile = Browser::Instance().profileDir();
  ASSERT_GT(first, 0);
  ev.list.clear();
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  ASSERT_TRUE(UntilEvent(ev, "error", "the browser ended")) << ev.Dump();
  EXPECT_TRUE(ev.Has("error", "signal 9")) << ev.Dump();
  EXPECT_FALSE(Browser::Instance().running());
  EXPECT_FALSE(std::filesystem::exists(profile)) << "the profile goes with the browser";
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "loaded", url)) << ev.Dump();
  EXPECT_NE(Browser::Instance().pid(), first);
}

// A handler may destroy its own view: nothing more is delivered to it, its page is closed,
// and other views go on.
TEST_F(WebViewTest, HandlersMayDestroyTheirView) {
  auto pageTargets = [this] {
    int count = -1;
    Browser::Instance().Send("", "Target.getTargets", nlohmann::json::object(),
                             [&count](const nlohmann::json& r, const std::string&, const auto&) {
                               count = 0;
                               for (const auto& t : r["targetInfos"]) count += t["type"] == "page" ? 1 : 0;
                             });
    EXPECT_TRUE(Until([&] { return count >= 0; }));
    return count;
  };
  const std::string url = Page("/three.html",
                               "<script>LumoraBridge.send('one'); LumoraBridge.send('two'); "
                               "LumoraBridge.send('three');</script>");
  WebEvents keep;
  WebView* other = NewView(keep);
  other->Load(Page("/other.html", "<title>other</title>"));
  ASSERT_TRUE(UntilEvent(keep, "loaded", "other.html"));
  const int baseline = pageTargets();

  WebEvents ev;
  WebView* view = SceneObject::Create("doomed")->AddComponent<WebView>();
  WebViewHandlers h = test::Recording(ev);
  h.message = [&ev, view](const std::string& t) {
    ev.list.emplace_back("message", t);
    SceneObject::DestroyImmediate(view->sceneObject());
  };
  view->Init(h);
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "message", "one"));
  engine_.RunUntil([] { return false; }, 0.5);
  EXPECT_EQ(ev.Of("message"), std::vector<std::string>{"one"}) << ev.Dump();
  EXPECT_TRUE(ev.Of("loaded").empty());
  EXPECT_TRUE(Until([&] { return pageTargets() == baseline; })) << "its page was closed";

  // Destroyed from its loaded handler, and destroyed before its page even exists.
  WebEvents ev2;
  WebView* second = SceneObject::Create("second")->AddComponent<WebView>();
  WebViewHandlers h2 = test::Recording(ev2);
  h2.loaded = [&ev2, second](const std::string& t) {
    ev2.list.emplace_back("loaded", t);
    SceneObject::DestroyImmediate(second->sceneObject());
  };
  second->Init(h2);
  second->Load(url);
  WebView* third = NewView(ev2);
  third->Load(url);
  SceneObject::DestroyImmediate(third->sceneObject());
  ASSERT_TRUE(UntilEvent(ev2, "loaded", url));
  EXPECT_TRUE(Until([&] { return pageTargets() == baseline; })) << "both pages were closed";

  keep.list.clear();
  other->RunScript("LumoraBridge.send('alive')");
  ASSERT_TRUE(UntilEvent(keep, "message", "alive"));

  // A handler that throws loses its own message only.
  WebEvents ev3;
  WebView* thrower = SceneObject::Create("thrower")->AddComponent<WebView>();
  WebViewHandlers h3 = test::Recording(ev3);
  h3.message = [&ev3](const std::string& t) {
    if (t == "one") throw std::runtime_error("handler failed");
    ev3.list.emplace_back("message", t);
  };
  thrower->Init(h3);
  thrower->Load(url);
  ASSERT_TRUE(UntilEvent(ev3, "loaded", url)) << ev3.Dump();
  EXPECT_EQ(ev3.Of("message"), (std::vector<std::string>{"two", "three"}));
}

TEST_F(WebViewTest, PicturesShowTheShownPages) {
  WebView::SetPicturesWanted(true);
  WebEvents ev;
  WebView* view = NewView(ev);
  view->SetMargins({0, 80, 0, 120});
  const std::string url = Page("/green.html", "<body style='margin:0;background:rgb(10,200,30)'></body>");
  view->Load(url);
  ASSERT_TRUE(UntilEvent(ev, "loaded", url));
  ASSERT_TRUE(WebView::SettlePictures(10));
  ASSERT_TRUE(view->pictureCurrent());
  auto picture = view->picture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1280);
  EXPECT_EQ(picture->height, 520);
  EXPECT_EQ(picture->Pixel(5, 5), 0x0AC81EFFu);
  EXPECT_EQ(picture->Pixel(1279, 519), 0x0AC81EFFu);

  // A page without a background of its own: white, or see-through when the view is transparent.
  const std::string bare = Page("/bare.html", "<body></body>");
  WebEvents ev2;
  WebViewSettings see;
  see.transparent = true;
  WebView* glass = NewView(ev2, see);
  glass->Load(bare);
  view->Load(bare);
  ASSERT_TRUE(UntilEvent(ev2, "loaded", bare));
  ASSERT_TRUE(UntilEvent(ev, "loaded", bare));
  ASSERT_TRUE(WebView::SettlePictures(10));
  EXPECT_EQ(view->picture()->Pixel(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(glass->picture()->Pixel(5, 5) & 0xFF, 0u);

  // A page that changes after its load: the picture follows.
  view->RunScript("document.body.style.background = 'rgb(200,10,30)'");
  EXPECT_TRUE(Until([&] { return view->picture()->Pixel(5, 5) == 0xC80A1EFFu; }));
  view->SetVisible(false);
  EXPECT_FALSE(view->shown());
  EXPECT_TRUE(view->pictureCurrent() || view->picture());
}

}  // namespace
}  // namespace shell
