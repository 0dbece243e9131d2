#pragma once
// Web views against the real browser: a real-time engine, a document area, a loopback HTTP
// server whose pages the test sets, and views whose handlers record what they hear. Each
// test is a process of its own and starts one browser, shared by its cases; the browser ends
// with the test. Tests skip when no browser is installed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Settings.h"
#include "platform/scene/Application.h"
#include "platform/scene/SceneObject.h"
#include "platform/webview/Browser.h"
#include "platform/webview/WebView.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"
#include "tests/support/TempDir.h"

namespace shell::test {

// What a view's handlers heard, in order: {"message" | "error" | "loaded" | "started" | "hooked", text}.
struct WebEvents {
  std::vector<std::pair<std::string, std::string>> list;
  // The texts of one kind.
  std::vector<std::string> Of(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& [k, t] : list)
      if (k == kind) out.push_back(t);
    return out;
  }
  bool Has(const std::string& kind, const std::string& part) const {
    for (const auto& [k, t] : list)
      if (k == kind && t.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Dump() const {
    std::string out;
    for (const auto& [k, t] : list) out += k + ": " + t.substr(0, 200) + "\n";
    return out;
  }
};

inline WebViewHandlers Recording(WebEvents& events) {
  WebViewHandlers h;
  h.message = [&events](const std::string& t) { events.list.emplace_back("message", t); };
  h.error = [&events](const std::string& t) { events.list.emplace_back("error", t); };
  h.loaded = [&events](const std::string& t) { events.list.emplace_back("loaded", t); };
  h.started = [&events](const std::string& t) { events.list.emplace_back("started", t); };
  h.hooked = [&events](const std::string& t) { events.list.emplace_back("hooked", t); };
  return h;
}

class WebViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (Browser::FindBinary(why).empty()) GTEST_SKIP() << why;
    doc_ = tmp_.path() / "doc";
    std::filesystem::create_directories(doc_);
    Application::SetPaths(tmp_.path() / "app", doc_);
    server_ = std::make_unique<HttpServerFixture>(HttpServerFixture::Kind::Http, [this](httplib::Server& s) {
      s.Get(R"(/slow.*)", [this](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
        res.set_content("<title>late</title>", "text/html");
      });
      s.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        ++hits_[req.path];
        auto it = pages_.find(req.path);
        if (it == pages_.end()) {
          res.status = 404;
          res.set_content("<title>missing</title>nothing here", "text/html");
          return;
        }
        res.set_content(it->second, "text/html");
      });
    });
  }
  void TearDown() override {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    Browser::Shutdown();
    Settings::Clear();
    Application::SetPaths({}, {});
  }

  // Serves `html` at `path` ("/a.html"); returns its address.
  std::string Page(const std::string& path, const std::string& html) {
    std::lock_guard lock(mutex_);
    pages_[path] = html;
    return server_->BaseUrl() + path;
  }
  int Hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }
  WebView* NewView(WebEvents& events, WebViewSettings settings = {}) {
    WebView* v = SceneObject::Create("web view")->AddComponent<WebView>();
    v->Init(Recording(events), std::move(settings));
    return v;
  }
  bool Until(const std::function<bool()>& done, double seconds = 15) { return engine_.RunUntil(done, seconds); }
  // Runs frames until the events hold `kind` with `part` in its text.
  bool UntilEvent(WebEvents& events, const std::string& kind, const std::string& part, double seconds = 15) {
    return Until([&] { return events.Has(kind, part); }, seconds);
  }

  RealTimeEngine engine_;
  TempDir tmp_;
  std::filesystem::path doc_;
  std::unique_ptr<HttpServerFixture> server_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::map<std::string, std::string> pages_;
  std::map<std::string, int> hits_;
};

}  // namespace shell::test
