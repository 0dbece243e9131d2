#include "platform/web/WebRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <algorithm>
#include <sstream>
#include <thread>

#include "platform/base/Settings.h"
#include "platform/web/Reachability.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpServerFixture.h"

namespace shell {
namespace {

using test::HttpServerFixture;

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

void Routes(httplib::Server& s) {
  s.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
  s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type", req.get_header_value("Content-Type"));
    res.set_header("X-Custom", req.get_header_value("X-Custom"));
    res.set_content(req.body, "text/plain");
  });
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("missing", "text/plain");
  });
  s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
  s.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(Pattern(std::stoul(req.get_param_value("n"))), "application/octet-stream");
  });
  s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    res.set_content("late", "text/plain");
  });
}

class WebRequestTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::Set(WebRequest::kExtraCaFileSetting, ""); }
  // Sends and runs frames of a real-time engine until the request is done.
  bool Run(WebRequest& r, double timeout = 10.0) {
    r.Send();
    return engine_.RunUntil([&] { return r.isDone(); }, timeout);
  }
  test::RealTimeEngine engine_;
};

TEST_F(WebRequestTest, BufferedGetAndPostCompleteOnTheMainThread) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  auto get = WebRequest::Get(server.BaseUrl() + "/redirect");
  std::thread::id calledOn;
  int calls = 0;
  get->SetCompleted([&](WebRequest&) {
    calledOn = std::this_thread::get_id();
    ++calls;
  });
  ASSERT_TRUE(Run(*get));
  EXPECT_EQ(get->result(), WebRequest::Result::Success);
  EXPECT_EQ(get->error(), "");
  EXPECT_EQ(get->responseCode(), 200);
  EXPECT_EQ(get->text(), "hello") << "redirects are followed";
  EXPECT_EQ(get->responseHeader("content-TYPE"), "text/plain") << "headers of the final response";
  EXPECT_EQ(get->responseHeader("Location"), "") << "not those of the redirect";
  EXPECT_EQ(get->downloadProgress(), 1.0f);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(calledOn, std::this_thread::get_id());

  auto post = WebRequest::Post(server.BaseUrl() + "/echo", "{\"a\":1}", "application/json;charset=utf-8");
  post->SetRequestHeader("X-Custom", "v");
  ASSERT_TRUE(Run(*post));
  EXPECT_EQ(post->text(), "{\"a\":1}");
  EXPECT_THROW(post->SetRequestHeader("X-Bad", "a\r\nInjected: 1"), std::invalid_argument);

  auto form = WebRequest::PostForm(server.BaseUrl() + "/echo", {{"name", "a b&c=d"}, {"k", "\xC3\xA9"}});
  ASSERT_TRUE(Run(*form));
  EXPECT_EQ(form->text(), "name=a%20b%26c%3Dd&k=%C3%A9");
}

TEST_F(WebRequestTest, FailureKindsAndStatus) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  auto missing = WebRequest::Get(server.BaseUrl() + "/missing");
  ASSERT_TRUE(Run(*missing));
  EXPECT_EQ(missing->result(), WebRequest::Result::ProtocolError);
  EXPECT_EQ(missing->responseCode(), 404);
  EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing->text(), "missing");

  int closedPort;
  {
    HttpServerFixture gone;
    closedPort = gone.port();
  }
  auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(closedPort) + "/");
  ASSERT_TRUE(Run(*refused));
  EXPECT_EQ(refused->result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(refused->responseCode(), 0);
  EXPECT_FALSE(refused->error().empty());

  auto slow = WebRequest::Get(server.BaseUrl() + "/slow");
  slow->SetTimeout(1);
  ASSERT_TRUE(Run(*slow));
  EXPECT_EQ(slow->result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(slow->error().find("timed out"), std::string::npos) << slow->error();

  auto unwritable = WebRequest::Get(server.BaseUrl() + "/hello");
  unwritable->SetDownloadFile(server.dir() / "no-such-dir" / "f");
  ASSERT_TRUE(Run(*unwritable));
  EXPECT_EQ(unwritable->result(), WebRequest::Result::DataProcessingError);
}

TEST_F(WebRequestTest, HttpsNeedsATrustedCertificate) {
  HttpServerFixture server(HttpServerFixture::Kind::Https, Routes);
  auto untrusted = WebRequest::Get(server.BaseUrl() + "/hello");
  ASSERT_TRUE(Run(*untrusted));
  EXPECT_EQ(untrusted->result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(untrusted->error().find("certificate"), std::string::npos) << untrusted->error();
  EXPECT_EQ(untrusted->text(), "");

  Settings::Set(WebRequest::kExtraCaFileSetting, server.caFile().string());
  auto trusted = WebRequest::Get(server.BaseUrl() + "/hello");
  ASSERT_TRUE(Run(*trusted));
  EXPECT_EQ(trusted->result(), WebRequest::Result::Success) << trusted->error();
  EXPECT_EQ(trusted->text(), "hello");

  // Trusted certificate, other host name: the certificate names "localhost", not 127.0.0.1.
  auto wrongHost = WebRequest::Get("https://127.0.0.1:" + std::to_string(server.port()) + "/hello");
  ASSERT_TRUE(Run(*wrongHost));
  EXPECT_EQ(wrongHost->result(), WebRequest::Result::ConnectionError);
  EXPECT_NE(wrongHost->error().find("127.0.0.1"), std::string::npos) << wrongHost->error();
  EXPECT_EQ(wrongHost->text(), "");
}

TEST_F(WebRequestTest, StreamsIntoAFileWithProgress) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  const size_t n = 8 * 1024 * 1024;
  const auto path = server.dir() / "download.bin";
  auto r = WebRequest::Get(server.BaseUrl() + "/big?n=" + std::to_string(n));
  r->SetDownloadFile(path);
  r->Send();
  float last = 0;
  bool monotonic = true;
  ASSERT_TRUE(engine_.RunUntil([&] {
    const float p = r->downloadProgress();
    monotonic = monotonic && p >= last && p <= 1.0f;
    last = p;
    return r->isDone();
  }));
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(r->result(), WebRequest::Result::Success);
  EXPECT_EQ(r->text(), "");
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_TRUE(content.str() == Pattern(n));
}

class CollectingReceiver : public DownloadReceiver {
 public:
  CollectingReceiver(std::span<uint8_t> buffer, size_t refuseAfter) : DownloadReceiver(buffer), refuseAfter_(refuseAfter) {}
  void ReceiveContentLength(uint64_t length) override { length_ = length; }
  bool ReceiveData(const uint8_t* data, int32_t length) override {
    maxChunk_ = std::max<size_t>(maxChunk_, static_cast<size_t>(length));
    data_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return data_.size() < refuseAfter_;
  }
  void CompleteContent() override { ++completes_; }
  std::string data_;
  uint64_t length_ = 0;
  size_t maxChunk_ = 0;
  int completes_ = 0;

 private:
  size_t refuseAfter_;
};

TEST_F(WebRequestTest, ReceiverGetsChunksOfItsBufferLength) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  const size_t n = 6 * 1024 * 1024;  // above the pending limit: the transfer pauses and resumes
  std::vector<uint8_t> buffer(4096);
  CollectingReceiver all(buffer, SIZE_MAX);
  auto r = WebRequest::Get(server.BaseUrl() + "/big?n=" + std::to_string(n));
  r->SetReceiver(&all);
  ASSERT_TRUE(Run(*r));
  EXPECT_EQ(r->result(), WebRequest::Result::Success);
  EXPECT_TRUE(all.data_ == Pattern(n));
  EXPECT_EQ(all.length_, n);
  EXPECT_EQ(all.maxChunk_, buffer.size());
  EXPECT_EQ(all.completes_, 1);

  CollectingReceiver refusing(buffer, 10000);
  auto stopped = WebRequest::Get(server.BaseUrl() + "/big?n=" + std::to_string(n));
  stopped->SetReceiver(&refusing);
  ASSERT_TRUE(Run(*stopped));
  EXPECT_EQ(stopped->result(), WebRequest::Result::DataProcessingError);
  EXPECT_LT(refusing.data_.size(), n);
  EXPECT_EQ(refusing.completes_, 0);
}

// A receiver whose body goes to a sink on the transfer thread.
class SinkReceiver : public DownloadReceiver {
 public:
  struct Store : TransferSink {
    explicit Store(size_t refuseAfter) : refuseAfter(refuseAfter) {}
    bool Write(const uint8_t* data, size_t length) override {
      std::lock_guard lock(mutex);
      if (std::this_thread::get_id() != mainThread) offMainThread = true;
      bytes.append(reinterpret_cast<const char*>(data), length);
      return bytes.size() < refuseAfter;
    }
    void Finish(bool success, int64_t status, uint64_t contentLength) override {
      std::lock_guard lock(mutex);
      finish = {success ? 1 : 0, status, static_cast<int64_t>(contentLength)};
    }
    std::mutex mutex;
    std::thread::id mainThread = std::this_thread::get_id();
    bool offMainThread = false;
    std::string bytes;
    std::vector<int64_t> finish;
    size_t refuseAfter;
  };
  SinkReceiver(std::span<uint8_t> buffer, size_t refuseAfter)
      : DownloadReceiver(buffer), store(std::make_shared<Store>(refuseAfter)) {}
  std::shared_ptr<TransferSink> Sink() override { return store; }
  bool ReceiveData(const uint8_t*, int32_t) override {
    ++dataCalls;
    return false;
  }
  bool ReceiveWritten(int32_t length) override {
    written += static_cast<size_t>(length);
    maxChunk = std::max<size_t>(maxChunk, static_cast<size_t>(length));
    return true;
  }
  void CompleteContent() override {
    std::lock_guard lock(store->mutex);
    finishedBeforeComplete = !store->finish.empty();
    ++completes;
  }
  std::shared_ptr<Store> store;
  size_t written = 0, maxChunk = 0;
  int dataCalls = 0, completes = 0;
  bool finishedBeforeComplete = false;
};

TEST_F(WebRequestTest, ASinkTakesTheBodyOnTheTransferThreadAndTheReceiverHearsTheCounts) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  const size_t n = 6 * 1024 * 1024;
  std::vector<uint8_t> buffer(4096);
  SinkReceiver all(buffer, SIZE_MAX);
  auto r = WebRequest::Get(server.BaseUrl() + "/big?n=" + std::to_string(n));
  r->SetReceiver(&all);
  ASSERT_TRUE(Run(*r));
  EXPECT_EQ(r->result(), WebRequest::Result::Success);
  EXPECT_TRUE(all.store->bytes == Pattern(n));
  EXPECT_TRUE(all.store->offMainThread);
  EXPECT_EQ(all.store->finish, (std::vector<int64_t>{1, 200, static_cast<int64_t>(n)}));
  EXPECT_EQ(all.written, n);
  EXPECT_EQ(all.maxChunk, buffer.size());
  EXPECT_EQ(all.dataCalls, 0);
  EXPECT_EQ(all.completes, 1);
  EXPECT_TRUE(all.finishedBeforeComplete);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));

  SinkReceiver refusing(buffer, 10000);
  auto stopped = WebRequest::Get(server.BaseUrl() + "/big?n=" + std::to_string(n));
  stopped->SetReceiver(&refusing);
  ASSERT_TRUE(Run(*stopped));
  EXPECT_EQ(stopped->result(), WebRequest::Result::DataProcessingError);
  EXPECT_EQ(refusing.completes, 0);
  EXPECT_EQ(refusing.store->finish.at(0), 0);
}

// Run() paces its frames; a transfer that ends in the wait is completed there, not a frame later.
TEST_F(WebRequestTest, ATransferThatEndsBetweenFramesCompletesBeforeTheNextFrame) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  Engine& engine = engine_.engine();
  engine.SetTargetFrameRate(2);
  auto r = WebRequest::Get(server.BaseUrl() + "/hello");
  int64_t completedAt = -1;
  r->SetCompleted([&](WebRequest&) { completedAt = engine.frameCount(); });
  r->Send();
  const int64_t before = engine.frameCount();
  engine.Run({.maxFrames = 1});
  ASSERT_TRUE(r->isDone());
  EXPECT_EQ(r->text(), "hello");
  EXPECT_EQ(completedAt, before + 1);
}

// A receiver whose owner gives up on the request from inside a callback.
class EndingReceiver : public DownloadReceiver {
 public:
  enum class How { Delete, Dispose, Abort };
  EndingReceiver(std::span<uint8_t> buffer, How how, bool inComplete) : DownloadReceiver(buffer), how_(how), inComplete_(inComplete) {}
  bool ReceiveData(const uint8_t*, int32_t) override {
    ++chunks_;
    if (!inComplete_) End();
    return true;
  }
  void CompleteContent() override {
    ++completes_;
    if (inComplete_) End();
  }
  void End() {
    if (ended_) return;
    ended_ = true;
    if (how_ == How::Delete) request_.reset();
    else if (how_ == How::Dispose) request_->Dispose();
    else request_->Abort();
  }
  std::unique_ptr<WebRequest> request_;
  bool ended_ = false;
  int chunks_ = 0;
  int completes_ = 0;

 private:
  How how_;
  bool inComplete_;
};

TEST_F(WebRequestTest, AReceiverMayEndItsRequestFromInsideItsCallbacks) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  for (auto how : {EndingReceiver::How::Delete, EndingReceiver::How::Dispose, EndingReceiver::How::Abort}) {
    for (bool inComplete : {false, true}) {
      SCOPED_TRACE(static_cast<int>(how) * 2 + inComplete);
      std::vector<uint8_t> buffer(1024);
      EndingReceiver receiver(buffer, how, inComplete);
      int calls = 0;
      receiver.request_ = WebRequest::Get(server.BaseUrl() + "/big?n=200000");
      receiver.request_->SetReceiver(&receiver);
      receiver.request_->SetCompleted([&](WebRequest&) { ++calls; });
      receiver.request_->Send();
      ASSERT_TRUE(engine_.RunUntil([&] { return receiver.ended_; }, 10.0));
      const int chunks = receiver.chunks_;
      engine_.RunUntil([] { return false; }, 0.05);
      if (!inComplete) {
        EXPECT_EQ(chunks, 1) << "no chunk after the request ended";
      }
      EXPECT_EQ(receiver.chunks_, chunks);
      EXPECT_LE(receiver.completes_, 1);
      EXPECT_EQ(calls, 0) << "a request ended by its receiver gets no completion call";
    }
  }
}

TEST_F(WebRequestTest, AbortAndDisposeEndARunningTransferWithoutCallback) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, Routes);
  int calls = 0;
  auto aborted = WebRequest::Get(server.BaseUrl() + "/slow");
  aborted->SetCompleted([&](WebRequest&) { ++calls; });
  aborted->Send();
  aborted->Abort();
  EXPECT_TRUE(aborted->isDone());
  EXPECT_EQ(aborted->result(), WebRequest::Result::ConnectionError);
  EXPECT_EQ(aborted->error(), "Request aborted");

  auto disposed = WebRequest::Get(server.BaseUrl() + "/slow");
  disposed->SetCompleted([&](WebRequest&) { ++calls; });
  disposed->Send();
  disposed.reset();
  auto after = WebRequest::Get(server.BaseUrl() + "/hello");
  ASSERT_TRUE(Run(*after));
  EXPECT_EQ(after->text(), "hello");
  EXPECT_EQ(calls, 0);
}

TEST(ReachabilityTest, OverrideAndSettingReplaceTheProbe) {
  Reachability::SetOverride(NetworkReachability::NotReachable);
  EXPECT_EQ(Reachability::internetReachability(), NetworkReachability::NotReachable);
  Reachability::SetOverride(std::nullopt);
  Settings::Set(Reachability::kSetting, "carrier");
  EXPECT_EQ(Reachability::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  Settings::Set(Reachability::kSetting, "");
}

}  // namespace
}  // namespace shell
