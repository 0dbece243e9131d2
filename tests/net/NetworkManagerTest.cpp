#include "net/NetworkManager.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "platform/scene/SceneObject.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameServerFixture.h"
#include "tests/support/HttpServerFixture.h"

namespace shell {
namespace {

using test::GameServerFixture;
using test::HttpServerFixture;
using test::LogLines;

const std::string kUnresolvable = std::string(70, 'x') + ".invalid";

struct Call {
  Call(std::string w, int32_t p = 0, std::string n = {}, int32_t r = 0, ByteArray b = {})
      : what(std::move(w)), packetId(p), name(std::move(n)), reqId(r), body(std::move(b)) {}
  std::string what;
  int32_t packetId;
  std::string name;
  int32_t reqId;
  ByteArray body;
  bool operator==(const Call&) const = default;
};

class NetworkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetEvents::CleanNetEvents();
    NetworkManager::SetModuleBinder([this] {
      ++binds_;
      if (!moduleIsTable_) return std::shared_ptr<NetworkBinding>();
      auto b = std::make_shared<NetworkBinding>();
      b->OnConnect = [this] { calls_.push_back({"OnConnect"}); };
      if (withDisconnect_) b->OnDisconnect = [this] { calls_.push_back({"OnDisconnect"}); };
      b->OnSocket = [this](int32_t packetId, std::string_view name, int32_t reqId, const uint8_t* body, int32_t len) {
        EXPECT_EQ(NetworkManager::DispatchedBody().data(), body);
        EXPECT_EQ(NetworkManager::DispatchedBody().size(), static_cast<size_t>(len));
        calls_.push_back({"OnSocket", packetId, std::string(name), reqId, ByteArray(body, body + len)});
      };
      return b;
    });
    manager_ = SceneObject::Create("Network")->AddComponent<NetworkManager>();
    manager_->ConnectEvent.Add([this](bool up) { calls_.push_back({up ? "ConnectEvent(true)" : "ConnectEvent(false)"}); });
  }
  void TearDown() override {
    NetworkManager::SetModuleBinder({});
    NetEvents::CleanNetEvents();
  }
  bool RunUntil(const std::function<bool()>& done, double timeout = 10.0) { return engine_.RunUntil(done, timeout); }
  static void Queue(int n, int32_t bodyLength = 1) {
    ByteArray body(static_cast<size_t>(bodyLength), 0x33);
    ByteBuffer view(std::make_shared<ByteArray>(body), false);
    for (int i = 0; i < n; ++i) NetworkManager::AddEvent(1, "m", i, view, bodyLength);
  }
  size_t Count(const std::string& what) const {
    return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.what == what; }));
  }

  test::RealTimeEngine engine_;
  NetworkManager* manager_ = nullptr;
  std::vector<Call> calls_;
  int binds_ = 0;
  bool moduleIsTable_ = true;
  bool withDisconnect_ = true;
};

TEST_F(NetworkManagerTest, DispatchesConnectionEventsThenMessagesToTheModule) {
  GameServerFixture server;
  EXPECT_EQ(NetworkManager::Instance(), manager_);
  manager_->ConnectServer(server.host(), server.port());
  ASSERT_TRUE(RunUntil([&] { return Count("OnConnect") == 1; }));
  EXPECT_TRUE(manager_->IsConnected());
  ASSERT_TRUE(server.SendFrame(100, {{7, "ab", ByteArray{1, 2, 3}}, {8, "cd", {}}}, true));
  ASSERT_TRUE(RunUntil([&] { return Count("OnSocket") == 2; }));
  server.CloseClient();
  ASSERT_TRUE(RunUntil([&] { return Count("OnDisconnect") == 1; }));
  const std::vector<Call> expected{{"OnConnect"},
                                   {"ConnectEvent(true)"},
                                   {"OnSocket", 100, "ab", 7, {1, 2, 3}},
                                   {"OnSocket", 100, "cd", 8, {}},
                                   {"OnDisconnect"},
                                   {"ConnectEvent(false)"}};
  EXPECT_EQ(calls_, expected);
  EXPECT_TRUE(NetworkManager::DispatchedBody().empty());
}

TEST_F(NetworkManagerTest, SendsBothFrameKindsAndCloses) {
  GameServerFixture server;
  LogLines log;
  manager_->ConnectServer(server.host(), server.port());
  ASSERT_TRUE(RunUntil([&] { return Count("OnConnect") == 1; }));
  const uint8_t body[] = {1, 2, 3};
  manager_->SendMessage(body, "abcd", 7);
  const uint8_t body2[] = {0xAA, 0xBB};
  manager_->SendMessageEx(body2, 2, 66051, 7);
  const ByteArray expected{0, 0, 0, 0x0D, 0, 0, 0, 7, 0, 4, 0x61, 0x62, 0x63, 0x64, 1, 2, 3,
                           0, 0, 0, 0x0B, 0, 0, 0, 7, 0, 1, 2, 3, 0xAA, 0xBB};
  ASSERT_TRUE(server.WaitForBytes(expected.size()));
  EXPECT_EQ(server.Received(), expected);

  manager_->Close();
  EXPECT_EQ(log.Count("===============  Close socket  ================="), 1);
  ASSERT_TRUE(RunUntil([&] { return Count("OnDisconnect") == 1; }));
  EXPECT_FALSE(manager_->IsConnected());
}

TEST_F(NetworkManagerTest, NothingIsDispatchedWithoutABindingAndConnectDiscardsOldEvents) {
  Queue(3);
  NetworkManager::AddConnEvent(ConnEvent::Connected);
  engine_.engine().Step();
  engine_.engine().Step();
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(NetEvents::PendingMessages(), 3u);
  manager_->ConnectServer(kUnresolvable, 1);
  EXPECT_EQ(NetEvents::PendingMessages(), 0u);
  EXPECT_EQ(NetEvents::PendingConnEvents(), 0u);
  ASSERT_TRUE(RunUntil([&] { return !manager_->socket().tryConnecting(); }));
  engine_.engine().Step();
  EXPECT_TRUE(calls_.empty()) << "a failed resolution queues no event";

  NetworkManager::DisposeLuaTable();
  EXPECT_FALSE(manager_->IsBound());
  Queue(1);
  engine_.engine().Step();
  EXPECT_TRUE(calls_.empty());
}

TEST_F(NetworkManagerTest, DispatchMessagePerTickHandsOverOneMoreThanTheLimit) {
  manager_->ConnectServer(kUnresolvable, 1);
  ASSERT_TRUE(RunUntil([&] { return !manager_->socket().tryConnecting(); }));
  for (auto [limit, perFrame] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{3, 4}}) {
    SCOPED_TRACE(limit);
    calls_.clear();
    manager_->DispatchMessagePerTick = limit;
    Queue(10);
    engine_.engine().Step();
    EXPECT_EQ(Count("OnSocket"), static_cast<size_t>(perFrame));
    NetEvents::CleanNetEvents();
  }
  manager_->DispatchMessagePerTick = std::numeric_limits<int32_t>::max();
  calls_.clear();
  Queue(500);
  engine_.engine().Step();
  EXPECT_EQ(Count("OnSocket"), 500u);
}

TEST_F(NetworkManagerTest, MissingDisconnectStillRaisesTheEventAndBodiesPickTheirQueue) {
  withDisconnect_ = false;
  LogLines log;
  manager_->ConnectServer(kUnresolvable, 1);
  ASSERT_TRUE(RunUntil([&] { return !manager_->socket().tryConnecting(); }));
  NetworkManager::AddConnEvent(ConnEvent::Disconnected);
  NetEvents::Pool().Clear();
  Queue(1, 70000);
  Queue(1, 20000);
  engine_.engine().Step();
  EXPECT_EQ(calls_.front(), Call{"ConnectEvent(false)"});
  EXPECT_EQ(Count("OnSocket"), 2u);
  EXPECT_EQ(calls_[1].body.size(), 70000u);
  // The 70000-byte body came from the big queue, outgrew it and is dropped; the 20000-byte
  // one grew out of a small buffer and joins the big queue.
  EXPECT_EQ(log.Count("Free Big Message... size: 135168, msg: m", LogType::Error), 1);
  EXPECT_EQ(NetEvents::Pool().IdleCount(true), 1u);
  EXPECT_EQ(NetEvents::Pool().IdleCount(false), 0u);
}

TEST_F(NetworkManagerTest, ModuleWithoutTableFailsTheConnect) {
  moduleIsTable_ = false;
  GameServerFixture server;
  EXPECT_THROW(manager_->ConnectServer(server.host(), server.port()), std::runtime_error);
  EXPECT_EQ(binds_, 1);
  EXPECT_FALSE(manager_->IsBound());
  EXPECT_FALSE(manager_->socket().tryConnecting()) << "no attempt after a failed binding";
  engine_.RunUntil([] { return false; }, 0.1);
  EXPECT_EQ(server.AcceptedCount(), 0);
  EXPECT_TRUE(calls_.empty());
}

void HttpRoutes(httplib::Server& s) {
  s.Post("/json", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
  });
  s.Post("/form", [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.body, "text/plain"); });
  s.Post("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  s.Get("/get", [](const httplib::Request&, httplib::Response& res) { res.set_content("got", "text/plain"); });
  s.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    res.set_content("slow", "text/plain");
  });
}

struct Reply {
  std::string error, text;
  int64_t code = -1;
  int calls = 0;
};

TEST_F(NetworkManagerTest, JsonPostsAndGetReportTextCodeAndErrors) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, HttpRoutes);
  int closedPort;
  {
    HttpServerFixture gone;
    closedPort = gone.port();
  }
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/json";
  LogLines log;
  Reply ok, empty, refused, missing, missingState, get, getFailed;
  auto into = [](Reply& r) {
    return [&r](const std::string& e, const std::string& t, int32_t c) { r = {e, t, c, r.calls + 1}; };
  };
  auto intoState = [](Reply& r) {
    return [&r](const std::string& e, const std::string& t, int64_t c) { r = {e, t, c, r.calls + 1}; };
  };
  auto intoGet = [](Reply& r) { return [&r](const std::string& e, const std::string& t) { r = {e, t, 0, r.calls + 1}; }; };
  manager_->PostJson(server.BaseUrl() + "/json", "{\"k\":1}", into(ok), 10);
  manager_->PostJson(server.BaseUrl() + "/json", "", into(empty), 10);
  manager_->PostJson(refusedUrl, "{}", into(refused), 10);
  manager_->PostJson(server.BaseUrl() + "/missing", "{}", into(missing), 10);
  manager_->PostJsonWithStateCode(server.BaseUrl() + "/missing", "{}", intoState(missingState), 4);
  manager_->Get(server.BaseUrl() + "/get", intoGet(get), 10);
  manager_->Get(refusedUrl, intoGet(getFailed), 10);
  ASSERT_TRUE(RunUntil([&] {
    return ok.calls && empty.calls && refused.calls && missing.calls && missingState.calls && get.calls && getFailed.calls;
  }));
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.text, "application/json;charset=utf-8|{\"k\":1}");
  EXPECT_EQ(ok.code, 200);
  EXPECT_EQ(empty.text, "application/json;charset=utf-8|");
  EXPECT_FALSE(refused.error.empty());
  EXPECT_EQ(refused.code, 2) << "no status: the connection-error kind";
  EXPECT_EQ(missing.error, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missing.text, "nope");
  EXPECT_EQ(missing.code, 404);
  EXPECT_EQ(missingState.error, "HTTP/1.1 404 Not Found");
  EXPECT_EQ(missingState.code, 404);
  EXPECT_EQ(log.Count("NetworkManager post err, url: " + server.BaseUrl() + "/missing, code: 404, err: HTTP/1.1 404 Not Found, network error False"), 1)
      << log.All();
  EXPECT_EQ(get.error, "");
  EXPECT_EQ(get.text, "got");
  EXPECT_FALSE(getFailed.error.empty());
  EXPECT_EQ(ok.calls + refused.calls + missing.calls + missingState.calls + get.calls + getFailed.calls, 6);
}

TEST_F(NetworkManagerTest, FormPostParsesFieldsAndStopConnectHttpStopsOnlyTheLatest) {
  HttpServerFixture server(HttpServerFixture::Kind::Http, HttpRoutes);
  Reply first, second, abandoned, empty;
  auto into = [](Reply& r) {
    return [&r](const std::string& e, const std::string& t, int32_t c) { r = {e, t, c, r.calls + 1}; };
  };
  manager_->Post(server.BaseUrl() + "/form", "a=1&b=2=3&c=x y", into(first));
  manager_->Post(server.BaseUrl() + "/slow", "a=1", into(second));
  manager_->StopConnectHttp();
  manager_->Post(server.BaseUrl() + "/form", "a=1&flag", into(abandoned));
  manager_->Post(server.BaseUrl() + "/form", "", into(empty));
  ASSERT_TRUE(RunUntil([&] { return first.calls == 1; }));
  engine_.RunUntil([] { return false; }, 0.6);
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(first.text, "a=1&b=2&c=x%20y");
  EXPECT_EQ(first.code, 200);
  EXPECT_EQ(second.calls, 0) << "stopped";
  EXPECT_EQ(abandoned.calls, 0) << "a piece without '=' abandons the request";
  EXPECT_EQ(empty.calls, 0);

  Reply pending;
  manager_->PostJson(server.BaseUrl() + "/slow", "{}", into(pending), 10);
  NetworkManager::Dispose();
  engine_.RunUntil([] { return false; }, 0.6);
  EXPECT_EQ(pending.calls, 0) << "Dispose ends pending requests without callback";
  EXPECT_FALSE(manager_->IsBound());
}

}  // namespace
}  // namespace shell
