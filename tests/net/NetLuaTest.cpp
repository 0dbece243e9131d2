// The script view of the networking classes: a Lua "Net/Network" module driving a real
// connection and the HTTP helpers, and ByteBuffer from Lua.
#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/NetworkManager.h"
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

}  // namespace
}  // namespace shell
