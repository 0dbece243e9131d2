// The in-game web view against the real browser: the local page copied from the in-app area
// (a directory and a package) to the document area in its order and opened from there, the
// page's messages and the "ua=" answer in the debug lines, remote addresses with blanks,
// what the page sees of full screen and of the margins, Close and OpenUrl on the same web
// view, a web view whose object was destroyed, and the failures that open nothing.
#include <stb_image_write.h>

#include <gtest/gtest.h>

#include "engine/Log.h"
#include "platform/scene/SceneObject.h"
#include "platform/webview/Browser.h"
#include "platform/webview/WebView.h"
#include "sdk/InGameWebView.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ResourceAreas.h"

namespace shell {
namespace {

using Lumora::InGameWebView;

// A w x h JPEG picture of one colour.
std::string Jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b});
  std::string out;
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size_t(size));
      },
      &out, w, h, 3, px.data(), 95);
  return out;
}

const char* kNoticeHtml =
    "<html><head><title>Notice</title><script src='notice.js'></script></head>"
    "<body style='margin:0'><img id='pic' src='notice.jpg'></body></html>";
const char* kNoticeJs =
    "addEventListener('load', () => LumoraBridge.send('notice ' + innerWidth + 'x' + innerHeight + "
    "' picture ' + document.getElementById('pic').naturalWidth));";

std::map<std::string, std::string> NoticeFiles() {
  return {
      {"help/notice.html", kNoticeHtml}, {"help/notice.js", kNoticeJs}, {"help/notice.jpg", Jpeg(40, 30, 200, 30, 30)}};
}

class InGameWebViewFixture {
 protected:
  InGameWebViewFixture() { Log::SetLogLevel(LogLevel::All); }
  ~InGameWebViewFixture() { Browser::Shutdown(); }
  bool BrowserMissing(std::string& why) { return Browser::FindBinary(why).empty(); }
  // A started component (its Start runs on the first frame).
  InGameWebView* Started() {
    auto* c = SceneObject::Create("Notice")->AddComponent<InGameWebView>();
    engine_.engine().Step();
    return c;
  }
  bool UntilLogged(const std::string& text, double seconds = 15) {
    return engine_.RunUntil([&] { return test::Logged(log_, text); }, seconds);
  }
  // The log lines from `prefix` on, without the facade's framing, in order.
  std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : log_.Entries()) {
      const size_t at = e.condition.find(prefix);
      if (at == std::string::npos) continue;
      const size_t end = e.condition.find("\n\n====", at);
      out.push_back(e.condition.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
    return out;
  }
  std::string Dump() {
    std::string out;
    for (const auto& e : log_.Entries())
      if (e.condition.find("Call") != std::string::npos || e.condition.find("InGameWebView") != std::string::npos)
        out += e.condition.substr(0, 200) + "\n";
    return out;
  }

  test::RealTimeEngine engine_;
  test::LogCapture log_;
};

class InGameWebViewTest : public InGameWebViewFixture, public ::testing::TestWithParam<test::PackageKind> {
 protected:
  void SetUp() override {
    std::string why;
    if (BrowserMissing(why)) GTEST_SKIP() << why;
  }
};

TEST_P(InGameWebViewTest, LocalPageIsCopiedInOrderAndOpenedFromTheDocumentArea) {
  test::Areas areas(GetParam(), NoticeFiles());
  areas.Doc("help/notice.js", "an older copy");
  InGameWebView* c = Started();
  ASSERT_EQ(InGameWebView::Instance(), c);
  WebView* view = c->webView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->sceneObject()->name(), InGameWebView::kObjectName);
  EXPECT_FALSE(view->visible()) << "hidden until a page is opened";
  EXPECT_FALSE(Browser::Instance().running()) << "the browser starts with the first page";

  c->SetUrl("help/notice.html");
  c->OpenUrl(false);
  EXPECT_TRUE(view->visible());
  const std::string page = "file://" + areas.doc().string() + "/help/notice.html";
  ASSERT_TRUE(UntilLogged("CallFromJS[ua=")) << Dump();

  const std::string in = KResourceModule::ProductPathWithProtocol, doc = KResourceModule::DocumentPath();
  EXPECT_EQ(
      Lines("InGameWebView: copied"),
      (std::vector<std::string>{"InGameWebView: copied " + in + "help/notice.jpg -> " + doc + "help/notice.jpg",
                                "InGameWebView: copied " + in + "help/notice.js -> " + doc + "help/notice.js",
                                "InGameWebView: copied " + in + "help/notice.html -> " + doc + "help/notice.html"}));
  for (const auto& [rel, content] : NoticeFiles()) EXPECT_EQ(test::ReadText(areas.doc() / rel), content) << rel;
  EXPECT_EQ(Lines("CallOnStarted["), std::vector<std::string>{"CallOnStarted[" + page + "]"});
  EXPECT_EQ(Lines("CallFromJS[notice"), std::vector<std::string>{"CallFromJS[notice 1280x520 picture 40]"});
  EXPECT_EQ(Lines("CallOnLoaded["), std::vector<std::string>{"CallOnLoaded[" + page + "]"});
  const auto ua = Lines("CallFromJS[ua=");
  ASSERT_EQ(ua.size(), 1u);
  EXPECT_NE(ua[0].find("HeadlessChrome/"), std::string::npos) << ua[0];
  EXPECT_TRUE(Lines("CallOnError[").empty()) << Dump();
  EXPECT_EQ(view->margins(), (WebViewMargins{0, InGameWebView::kTopMargin, 0, InGameWebView::kBottomMargin}));
  EXPECT_EQ(view->textZoom(), 100);

  // Close hides the same web view; OpenUrl(true) shows it again, now full screen.
  const std::string target = view->targetId();
  c->Close();
  EXPECT_FALSE(view->visible());
  log_.Clear();
  c->OpenUrl(true);
  ASSERT_TRUE(UntilLogged("CallFromJS[ua=")) << Dump();
  EXPECT_EQ(c->webView(), view);
  EXPECT_EQ(view->targetId(), target) << "the same page of the same browser";
  EXPECT_EQ(Lines("CallFromJS[notice"), std::vector<std::string>{"CallFromJS[notice 1280x720 picture 40]"});
  EXPECT_EQ(view->margins(), WebViewMargins{});
}

INSTANTIATE_TEST_SUITE_P(Areas, InGameWebViewTest,
                         ::testing::Values(test::PackageKind::Directory, test::PackageKind::Zip),
                         test::PackageKindName);

class InGameWebViewRemote : public InGameWebViewFixture, public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (BrowserMissing(why)) GTEST_SKIP() << why;
  }
};

TEST_F(InGameWebViewRemote, AddressesWithBlanksAndTheHistory) {
  test::Areas areas(test::PackageKind::Directory, {});
  std::vector<std::string> targets;
  std::mutex mutex;
  test::HttpServerFixture server(test::HttpServerFixture::Kind::Http, [&](httplib::Server& s) {
    s.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      targets.push_back(req.target);
      res.set_content("<title>" + req.path +
                          "</title><script>addEventListener('load', () => LumoraBridge.send("
                          "'seen ' + innerHeight))</script>",
                      "text/html");
    });
  });
  InGameWebView* c = Started();
  c->Url = server.BaseUrl() + "/news page.html?tag=a b";
  c->OpenUrl(true);
  const std::string escaped = server.BaseUrl() + "/news%20page.html?tag=a%20b";
  ASSERT_TRUE(UntilLogged("CallOnLoaded[" + escaped + "]")) << Dump();
  EXPECT_EQ(Lines("CallOnStarted["), std::vector<std::string>{"CallOnStarted[" + escaped + "]"});
  EXPECT_TRUE(test::Logged(log_, "CallFromJS[seen 720]")) << Dump();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(targets, std::vector<std::string>{"/news%20page.html?tag=a%20b"});
  }
  EXPECT_TRUE(Lines("InGameWebView: copied").empty()) << "a remote page is loaded, not copied";

  // A second page, then back, forward and reload through the component.
  c->SetUrl(server.BaseUrl() + "/second.html");
  c->OpenUrl(false);
  ASSERT_TRUE(UntilLogged("CallFromJS[seen 520]")) << Dump();
  log_.Clear();
  c->GoBack();
  ASSERT_TRUE(UntilLogged("CallOnLoaded[" + escaped + "]")) << Dump();
  log_.Clear();
  c->GoForward();
  ASSERT_TRUE(UntilLogged("CallOnLoaded[" + server.BaseUrl() + "/second.html]")) << Dump();
  log_.Clear();
  c->Reload();
  ASSERT_TRUE(UntilLogged("CallOnLoaded[" + server.BaseUrl() + "/second.html]")) << Dump();
}

// A production stage writes no debug lines: the page still opens, and nothing of it is logged.
TEST_F(InGameWebViewRemote, AProductionStageShowsThePageAndLogsNothingOfIt) {
  test::Areas areas(test::PackageKind::Zip, NoticeFiles());
  Log::SetStageProvider([] { return std::string("Product"); });
  InGameWebView* c = Started();
  c->Url = "help/notice.html";
  c->OpenUrl(false);
  WebView* view = c->webView();
  ASSERT_TRUE(engine_.RunUntil([&] { return view->title() == "Notice"; }, 15));
  EXPECT_EQ(view->url(), "file://" + areas.doc().string() + "/help/notice.html");
  EXPECT_TRUE(Lines("Call").empty()) << Dump();
  EXPECT_TRUE(Lines("InGameWebView").empty()) << Dump();
  Log::SetStageProvider(nullptr);
}

// The web view's object destroyed: the next OpenUrl makes a new one, hidden no more.
TEST_F(InGameWebViewRemote, ADestroyedWebViewIsMadeAgain) {
  test::Areas areas(test::PackageKind::Directory, NoticeFiles());
  InGameWebView* c = Started();
  WebView* first = c->webView();
  SceneObject::DestroyImmediate(first->sceneObject());
  EXPECT_EQ(c->webView(), nullptr);
  EXPECT_EQ(SceneObject::FindInScene(InGameWebView::kObjectName), nullptr);
  c->Url = "help/notice.html";
  c->OpenUrl(false);
  ASSERT_NE(c->webView(), nullptr);
  EXPECT_EQ(SceneObject::FindInScene(InGameWebView::kObjectName), c->webView()->sceneObject());
  EXPECT_TRUE(c->webView()->visible());
  ASSERT_TRUE(UntilLogged("CallFromJS[notice")) << Dump();

  // The component that started last is the Instance; a destroyed one is not.
  InGameWebView* second = Started();
  EXPECT_EQ(InGameWebView::Instance(), second);
  SceneObject::DestroyImmediate(second->sceneObject());
  EXPECT_EQ(InGameWebView::Instance(), nullptr);
  // Destroyed while its page is loading: nothing more happens to it.
  log_.Clear();
  c->OpenUrl(true);
  SceneObject::DestroyImmediate(c->sceneObject());
  engine_.RunUntil([] { return false; }, 0.5);
  EXPECT_TRUE(Lines("CallOnError[").empty()) << Dump();
}

// A local page needs all three files; a missing one ends the task with an error, and what
// comes after it in the order is neither copied nor opened. No browser starts for it.
TEST(InGameWebViewLocal, AMissingCompanionOrABadPathOpensNothing) {
  struct Case {
    std::string url;
    std::vector<std::string> present;  // of .jpg, .js, .html
    std::vector<std::string> copied;
    std::string error;
  } cases[] = {
      {"help/notice.html", {".js", ".html"}, {}, "help/notice.jpg is not in the in-app area"},
      {"help/notice.html", {".jpg", ".html"}, {".jpg"}, "help/notice.js is not in the in-app area"},
      {"help/notice.html", {".jpg", ".js"}, {".jpg", ".js"}, "help/notice.html is not in the in-app area"},
      {"help/notice.htm", {".jpg", ".js", ".html"}, {}, "ending in .html"},
      {"../help/notice.html", {".jpg", ".js", ".html"}, {}, "leaves the in-app area"},
      {"", {}, {}, "ending in .html"},
  };
  for (test::PackageKind kind : {test::PackageKind::Directory, test::PackageKind::Zip}) {
    for (const Case& c : cases) {
      test::RealTimeEngine engine;
      test::LogCapture log;
      std::map<std::string, std::string> files;
      for (const auto& ext : c.present) files["help/notice" + ext] = NoticeFiles()["help/notice" + ext];
      test::Areas areas(kind, files);
      auto* view = SceneObject::Create("Notice")->AddComponent<InGameWebView>();
      engine.engine().Step();
      view->Url = c.url;
      view->OpenUrl(false);
      for (int frame = 0; frame < 3; ++frame) engine.engine().Step();
      EXPECT_TRUE(test::LoggedError(log, "InGameWebView: cannot open " + c.url)) << c.url;
      EXPECT_TRUE(test::Logged(log, c.error)) << c.url;
      for (const char* ext : {".jpg", ".js", ".html"}) {
        const bool copied = std::find(c.copied.begin(), c.copied.end(), ext) != c.copied.end();
        EXPECT_EQ(std::filesystem::exists(areas.doc() / ("help/notice" + std::string(ext))), copied) << c.url << ext;
      }
      EXPECT_FALSE(test::Logged(log, "CallOnStarted")) << c.url;
      EXPECT_FALSE(Browser::Instance().running()) << c.url;
    }
  }
}

}  // namespace
}  // namespace shell
