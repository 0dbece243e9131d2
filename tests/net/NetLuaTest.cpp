// The script view of the networking classes: a Lua "Net/Network" module driving a real
// connection and the HTTP helpers, and ByteBuffer from Lua.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "net/NetworkManager.h"
#include "platform/base/Settings.h"
#include "platform/web/Reachability.h"
#include "platform/scene/SceneObject.h"
#include "tests/platform/lua/LuaBridgeFixture.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/GameServerFixture.h"
#include "tests/support/HttpServerFixture.h"

namespace shell {
namespace {

constexpr const char* kModule = R"(
package.preload['Net/Network'] = function()
  local M = { log = {} }
  function M:OnConnect() self.log[#self.log + 1] = 'connect' end
  function M:OnDisconnect() self.log[#self.log + 1] = 'disconnect' end
  function M:OnSocket(packetId, name, reqId, address, length)
    local copy = ByteBuffer(false)
    copy = ByteBuffer(16, false)
    copy:Write(address, length)
    local body = copy:Read(length)
    local hex = body:gsub('.', function(c) return string.format('%02x', c:byte()) end)
    self.log[#self.log + 1] = string.format('socket %d %s %d %s', packetId, name, reqId, hex)
    self.lastAddress, self.lastLength = address, length
    if name == 'echo' then NetworkManager.Instance:SendMessageEx(address, length, 66051, reqId) end
  end
  return M
end
Net = require('Net/Network')
)";

class NetLuaTest : public test::LuaBridgeTest {
 protected:
  void SetUp() override {
    test::LuaBridgeTest::SetUp();
    NetEvents::CleanNetEvents();
    manager_ = SceneObject::Create("Network")->AddComponent<NetworkManager>();
    env().DoString(kModule);
  }
  void TearDown() override {
    NetworkManager::DisposeLuaTable();
    test::LuaBridgeTest::TearDown();
  }
  std::string Log() { return Run("return table.concat(Net.log, ',')"); }
  bool RunUntil(const std::function<bool()>& done) { return engine_.RunUntil(done, 10.0); }

  test::RealTimeEngine engine_;
  NetworkManager* manager_ = nullptr;
};

TEST_F(NetLuaTest, ModuleReceivesEventsAndMessagesAndSendsBothFrameKinds) {
  test::GameServerFixture server;
  Run("ups = {} NetworkManager.Instance:add_ConnectEvent(function(up) ups[#ups + 1] = tostring(up) end)");
  Run("NetworkManager.Instance:ConnectServer('" + server.host() + "', " + std::to_string(server.port()) + ")");
  ASSERT_TRUE(RunUntil([&] { return Log() == "connect"; }));
  EXPECT_EQ(Run("return NetworkManager.Instance:IsConnected()"), "true");

  ASSERT_TRUE(server.SendFrame(100, {{7, "ab", ByteArray{1, 2, 3}}, {9, "echo", ByteArray{0xAA, 0xBB}}}, true));
  ASSERT_TRUE(RunUntil([&] { return Log().find("echo") != std::string::npos; }));
  EXPECT_EQ(Log(), "connect,socket 100 ab 7 010203,socket 100 echo 9 aabb");

  Run("NetworkManager.Instance:SendMessage('\\1\\2\\3', 'abcd', 7)");
  Run("NetworkManager.Instance:SendMessageEx('\\170\\187\\204', 2, 66051, 8)");
  const ByteArray expected{0, 0, 0, 0x0B, 0, 0, 0, 9, 0, 1, 2, 3, 0xAA, 0xBB,  // echoed from inside OnSocket
                           0, 0, 0, 0x0D, 0, 0, 0, 7, 0, 4, 'a', 'b', 'c', 'd', 1, 2, 3,
                           0, 0, 0, 0x0B, 0, 0, 0, 8, 0, 1, 2, 3, 0xAA, 0xBB};
  ASSERT_TRUE(server.WaitForBytes(expected.size()));
  EXPECT_EQ(server.Received(), expected);

  // A body address is only good during its "OnSocket" call; a length beyond a string is an error.
  EXPECT_NE(Fail("ByteBuffer(8, false):Write(Net.lastAddress, Net.lastLength)").find("not inside the message body"), std::string::npos);
  EXPECT_NE(Fail("NetworkManager.Instance:SendMessageEx('\\1', 2, 1, 1)").find("beyond the 1 bytes"), std::string::npos);

  Run("NetworkManager.Instance:Close()");
  ASSERT_TRUE(RunUntil([&] { return Log().ends_with("disconnect"); }));
  EXPECT_EQ(Run("return table.concat(ups, ',')"), "true,false");
}

TEST_F(NetLuaTest, HttpHelpersCallBackIntoLua) {
  test::HttpServerFixture server(test::HttpServerFixture::Kind::Http, [](httplib::Server& s) {
    s.Post("/json", [](const httplib::Request& req, httplib::Response& res) { res.set_content("got " + req.body, "text/plain"); });
    s.Get("/get", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  });
  const std::string base = server.BaseUrl();
  Run("replies = {} local nm = NetworkManager.Instance "
      "nm:PostJson('" + base + "/json', '{}', function(e, t, c) replies[#replies + 1] = 'json:' .. e .. ':' .. t .. ':' .. c end, 5) "
      "nm:PostJsonWithStateCode('" + base + "/nothing', '', function(e, t, c) replies[#replies + 1] = 'state:' .. e .. ':' .. c end, 4) "
      "nm:Get('" + base + "/get', function(e, t) replies[#replies + 1] = 'get:' .. e .. ':' .. t end, 5) "
      "nm:Post('" + base + "/json', 'a=1', function(e, t, c) replies[#replies + 1] = 'post:' .. t .. ':' .. c end)");
  ASSERT_TRUE(RunUntil([&] { return Run("return #replies") == "4"; }));
  EXPECT_EQ(Run("table.sort(replies) return table.concat(replies, '|')"),
            "get::hi|json::got {}:200|post:got a=1:200|state:HTTP/1.1 404 Not Found:404");
  // A callback that fails is logged; the frames and the other callbacks go on.
  test::LogLines log;
  Run("replies = {} local nm = NetworkManager.Instance "
      "nm:Get('" + base + "/get', function(e, t) error('reply handler broke') end, 5) "
      "nm:Get('" + base + "/get', function(e, t) replies[#replies + 1] = t end, 5)");
  ASSERT_TRUE(RunUntil([&] { return Run("return #replies") == "1"; }));
  ASSERT_TRUE(RunUntil([&] { return log.Count("NetworkManager.Get callback failed: ") == 1; }));
  EXPECT_EQ(log.Count("reply handler broke", LogType::Error), 1) << log.All();
}

TEST_F(NetLuaTest, HttpHelpersTimeOutAndReportFailedPosts) {
  test::HttpServerFixture server(test::HttpServerFixture::Kind::Http, [](httplib::Server& s) {
    auto slow = [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      res.set_content("late", "text/plain");
    };
    s.Post("/slow", slow);
    s.Get("/slow", slow);
    s.Post("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
  });
  int closedPort;
  {
    test::HttpServerFixture gone;
    closedPort = gone.port();
  }
  const std::string base = server.BaseUrl(), refused = "http://127.0.0.1:" + std::to_string(closedPort) + "/form";
  test::LogLines log;
  // Every helper with a 1-second time-out against an answer that takes 2.5 seconds.
  Run("replies = {} local nm = NetworkManager.Instance nm.timeout = 1 "
      "local function keep(k) return function(e, t, c) replies[k] = {e = e, t = t, c = c} end end "
      "nm:Post('" + base + "/slow', 'a=1', keep('post')) "
      "nm:PostJson('" + base + "/slow', '{}', keep('json'), 1) "
      "nm:PostJsonWithStateCode('" + base + "/slow', '{}', keep('state'), 1) "
      "nm:Get('" + base + "/slow', keep('get'), 1) "
      "nm:Post('" + refused + "', 'a=1', keep('refused')) "
      "nm:Post('" + base + "/missing', 'a=1&b=2', keep('missing'))");
  ASSERT_TRUE(RunUntil([&] { return Run("local n = 0 for _ in pairs(replies) do n = n + 1 end return n") == "6"; }));
  for (const char* k : {"post", "json", "state", "get"}) {
    SCOPED_TRACE(k);
    EXPECT_NE(Run(std::string("return replies.") + k + ".e").find("imed out"), std::string::npos) << "the time-out ended it, not the answer";
    EXPECT_EQ(Run(std::string("return replies.") + k + ".t"), "");
  }
  EXPECT_EQ(Run("return replies.post.c, replies.json.c, replies.state.c"), "0,2,0") << "no status: 2 names the connection error";
  EXPECT_EQ(log.Count("NetworkManager post err, url: " + base + "/slow, code: 0, err: "), 1) << log.All();
  EXPECT_EQ(log.Count(", network error True"), 1);
  EXPECT_FALSE(Run("return replies.refused.e").empty());
  EXPECT_EQ(Run("return replies.refused.t == '', replies.refused.c"), "true,0");
  EXPECT_EQ(Run("return replies.missing.e, replies.missing.t, replies.missing.c"), "HTTP/1.1 404 Not Found,nope,404");
  EXPECT_GE(log.Count("HTTP/1.1 404 Not Found", LogType::Log), 1) << "a failed post logs its error text";
}

TEST_F(NetLuaTest, HaveNetworkFollowsThePlatformReachability) {
  for (auto [setting, expected] : {std::pair{"none", "false"}, std::pair{"carrier", "true"}, std::pair{"lan", "true"}}) {
    Settings::Set(Reachability::kSetting, setting);
    EXPECT_EQ(Run("return NetworkManager.HaveNetwork()"), expected) << setting;
  }
  Settings::Set(Reachability::kSetting, "");
}

TEST_F(NetLuaTest, UnsubscribedConnectEventFunctionsAreNotCalled) {
  test::GameServerFixture server;
  Run("ups = {} local nm = NetworkManager.Instance "
      "first = function(up) ups[#ups + 1] = 'first ' .. tostring(up) end "
      "second = function(up) ups[#ups + 1] = 'second ' .. tostring(up) end "
      "nm:add_ConnectEvent(first) nm:add_ConnectEvent(second) nm:add_ConnectEvent(first) "
      "nm:remove_ConnectEvent(first) "
      "nm:ConnectServer('" + server.host() + "', " + std::to_string(server.port()) + ")");
  ASSERT_TRUE(RunUntil([&] { return Log() == "connect"; }));
  EXPECT_EQ(Run("return table.concat(ups, ',')"), "first true,second true") << "only the latest subscription of 'first' went";
  Run("local nm = NetworkManager.Instance nm:remove_ConnectEvent(first) nm:remove_ConnectEvent(second) nm:remove_ConnectEvent(second)");
  server.CloseClient();
  ASSERT_TRUE(RunUntil([&] { return Log() == "connect,disconnect"; }));
  EXPECT_EQ(Run("return table.concat(ups, ',')"), "first true,second true") << "no subscriber left";
}

TEST_F(NetLuaTest, ByteBufferFromLua) {
  EXPECT_EQ(Run("local b = ByteBuffer(2, false) b.BlockSize = 4 "
                "b:WriteInt(-2) b:WriteString('hi') b:WriteDouble(0.5) b:WriteChar(0x20AC) "
                "return b.Size, b.Count, b:ReadInt(), b:ReadString(), b:ReadDouble(), b:ReadChar()"),
            "18,18,-2,hi,0.5,8364");
  EXPECT_EQ(Run("local b = ByteBuffer('xyzw', true) local arr = b:Read('....', 1, 2) "
                "return arr, b.Count, ByteBuffer.ToInt('\\0\\0\\0\\13', 0, false), ByteBuffer('\\13\\0\\0\\0', true):ReadUInt()"),
            ".xy.,2,13,13");
  EXPECT_EQ(Run("local b = ByteBuffer(4, false) b.UserData = {tag = 'x'} return b.UserData.tag"), "x");
  EXPECT_NE(Fail("ByteBuffer(4, false):Write('ab', 3)").find("beyond the 2 bytes"), std::string::npos);
  EXPECT_NE(Fail("ByteBuffer(4, false):ReadLong()").find("beyond its capacity"), std::string::npos);
  EXPECT_NE(Fail("ByteBuffer(4, false).BlockSize = 0").find("at least 1"), std::string::npos);
}

// A script that tears the network down from inside a callback (logout): the component or
// its object is destroyed at once while the frame's dispatch is running.
constexpr const char* kTearDown = R"(
function Case(mode, target, host, port)
  calls = {}
  local nm = SceneObject('Net'):AddComponent(NetworkManager)
  local function reach(where)
    calls[#calls + 1] = where
    if where == mode then SceneObject.DestroyImmediate(target == 'object' and nm.sceneObject or nm) end
    if mode == 'errors' and where ~= 'ConnectEvent 2' then error('script failed in ' .. where) end
  end
  package.loaded['Net/Network'] = {
    OnConnect = function(self) reach('OnConnect') end,
    OnSocket = function(self, packetId, name) reach('OnSocket ' .. name) end,
  }
  nm:add_ConnectEvent(function(up) reach('ConnectEvent') end)
  nm:add_ConnectEvent(function(up) reach('ConnectEvent 2') end)
  nm:ConnectServer(host, port)
  probe = nm
end
)";

TEST_F(NetLuaTest, ScriptsMayDestroyTheManagerOrItsObjectFromEveryCallback) {
  env().DoString(kTearDown);
  struct Case {
    const char* mode;
    const char* expected;
  };
  const Case cases[] = {
      {"OnConnect", "OnConnect"},
      {"ConnectEvent", "OnConnect,ConnectEvent"},
      {"OnSocket a", "OnConnect,ConnectEvent,ConnectEvent 2,OnSocket a"},
  };
  for (const Case& c : cases) {
    for (const char* target : {"component", "object"}) {
      SCOPED_TRACE(std::string(c.mode) + " destroys the " + target);
      test::GameServerFixture server;
      Run("Case('" + std::string(c.mode) + "', '" + target + "', '" + server.host() + "', " + std::to_string(server.port()) + ")");
      ASSERT_TRUE(test::Eventually([] { return NetEvents::PendingConnEvents() == 1; }));
      ASSERT_TRUE(server.SendFrame(3, {{1, "a", ByteArray{1}}, {2, "b", ByteArray{2}}}));
      ASSERT_TRUE(test::Eventually([] { return NetEvents::PendingMessages() == 2; }));
      engine_.engine().Step();
      engine_.engine().Step();
      EXPECT_EQ(Run("return table.concat(calls, ',')"), c.expected) << "nothing is dispatched after the destroy";
      EXPECT_EQ(Run("return SceneObject.IsDestroyed(probe), NetworkManager.Instance == nil"), "true,true");
      NetEvents::CleanNetEvents();
    }
  }
}

TEST_F(NetLuaTest, ErrorsInEveryScriptCallbackAreLoggedAndTheFrameGoesOn) {
  env().DoString(kTearDown);
  test::LogLines log;
  test::GameServerFixture server;
  Run("Case('errors', '', '" + server.host() + "', " + std::to_string(server.port()) + ")");
  ASSERT_TRUE(test::Eventually([] { return NetEvents::PendingConnEvents() == 1; }));
  ASSERT_TRUE(server.SendFrame(3, {{1, "a", ByteArray{1}}, {2, "b", ByteArray{2}}}));
  ASSERT_TRUE(test::Eventually([] { return NetEvents::PendingMessages() == 2; }));
  ASSERT_NO_THROW(engine_.engine().Step());
  EXPECT_EQ(Run("return table.concat(calls, ',')"), "OnConnect,ConnectEvent,ConnectEvent 2,OnSocket a,OnSocket b");
  for (const char* where : {"OnConnect", "ConnectEvent", "OnSocket a", "OnSocket b"})
    EXPECT_EQ(log.Count(std::string("script failed in ") + where, LogType::Error), 1) << where << "\n" << log.All();
}

TEST_F(NetLuaTest, ByteBufferPositionsFromLuaAreRangeChecked) {
  // The sequence that once compacted about 2 GiB: the bad position is refused, the buffer stays usable.
  Run("b = ByteBuffer(8, false) b:WriteInt(7) b:MoveReadPositionTo(1)");
  EXPECT_NE(Fail("b:MoveWritePositionTo(-2147483648)").find("position -2147483648 outside 0..8"), std::string::npos);
  EXPECT_EQ(Run("b:ResetIndex() return b.ReadPosition, b.WritePosition, b:ReadByte(), b:ReadUshort()"), "0,3,0,7");
  for (const char* bad : {"b:MoveReadPositionTo(9)", "b:MoveReadPosition(2147483647)", "b:MoveReadPosition(-2147483648)",
                          "b:MoveWritePosition(2147483647)", "b:MoveWritePositionTo(2147483647)", "b:MoveWritePositionTo(2147483648)",
                          "b:SetBuffer('abc', 2, 2)", "ByteBuffer('abc', -1, 1, false)", "ByteBuffer(false):MoveReadPositionTo(1)"})
    EXPECT_FALSE(Fail(bad).empty()) << bad;
  EXPECT_EQ(Run("return b.ReadPosition, b.WritePosition"), "3,3");
  EXPECT_EQ(Run("local v = ByteBuffer(false) v:ResetIndex() v:MoveReadPosition(0) return v.Size, v.Count"), "0,0");
}

}  // namespace
}  // namespace shell
