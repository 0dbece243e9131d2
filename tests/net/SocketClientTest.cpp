#include "net/SocketClient.h"

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/NetEvents.h"
#include "platform/base/Settings.h"
#include "tests/support/GameServerFixture.h"

namespace shell {
namespace {

using test::Eventually;
using test::GameServerFixture;
using test::LogLines;

struct Received {
  int32_t packetId;
  std::string name;
  int32_t reqId;
  ByteArray body;
  bool operator==(const Received&) const = default;
};

class SocketClientTest : public ::testing::Test {
 protected:
  void SetUp() override { NetEvents::CleanNetEvents(); }
  void TearDown() override { NetEvents::CleanNetEvents(); }

  // Next connection event within the time-out.
  static std::optional<ConnEvent> NextEvent(double timeout = 5.0) {
    if (!Eventually([] { return NetEvents::PendingConnEvents() > 0; }, timeout)) return std::nullopt;
    return NetEvents::TakeConnEvent();
  }
  static std::vector<Received> TakeMessages(size_t count) {
    std::vector<Received> out;
    Eventually([&] { return NetEvents::PendingMessages() >= count; });
    while (auto m = NetEvents::TakeMessage()) {
      out.push_back({m->PacketId, m->MsgName, m->ReqId, ByteArray(m->Data.Data(), m->Data.Data() + m->Data.WritePosition())});
      NetEvents::Pool().Push(std::move(m));
    }
    return out;
  }
  static void Connect(SocketClient& client, GameServerFixture& server) {
    client.ConnectServer(server.host(), server.port());
    ASSERT_EQ(NextEvent(), ConnEvent::Connected);
    ASSERT_TRUE(server.WaitForClients());
    ASSERT_TRUE(client.IsConnected());
  }
};

TEST_F(SocketClientTest, ReceivesPlainAndGzipBatchesOverIPv4AndIPv6) {
  for (bool ipv6 : {false, true}) {
    SCOPED_TRACE(ipv6 ? "::1" : "127.0.0.1");
    GameServerFixture server(ipv6);
    SocketClient client;
    LogLines log;
    Connect(client, server);
    EXPECT_EQ(log.Count("ConnectServer host: " + server.host() + ", port: " + std::to_string(server.port())), 1);
    const ByteArray body{1, 2, 3};
    const ByteArray big(100000, 7);
    ASSERT_TRUE(server.SendFrame(100, {{7, "ab", body}, {8, "cd", {}}}, false));
    ASSERT_TRUE(server.SendFrame(101, {{9, "zipped", big}}, true));
    EXPECT_EQ(TakeMessages(3), (std::vector<Received>{{100, "ab", 7, body}, {100, "cd", 8, {}}, {101, "zipped", 9, big}}));
    EXPECT_EQ(NetEvents::PendingConnEvents(), 0u);
  }
}

TEST_F(SocketClientTest, FramesSplitAcrossReadsAndSeveralPerRead) {
  GameServerFixture server;
  SocketClient client;
  Connect(client, server);
  ByteArray stream;
  std::vector<Received> expected;
  for (int i = 0; i < 3; ++i) {
    const ByteArray body(static_cast<size_t>(10 + i), static_cast<uint8_t>(i));
    const ServerMessage m{i, "m", body};
    EncodeServerFrame(stream, 50 + i, {&m, 1}, i == 1);
    expected.push_back({50 + i, "m", i, body});
  }
  // All three frames in one write, then the same stream cut inside the length field,
  // inside a header and inside a body.
  ASSERT_TRUE(server.Send(stream));
  EXPECT_EQ(TakeMessages(3), expected);
  ASSERT_TRUE(server.Send(stream, {2, 11, 30, stream.size() - 1}));
  EXPECT_EQ(TakeMessages(3), expected);
}

TEST_F(SocketClientTest, FrameLargerThanTheReaderGrowsItStepByStep) {
  GameServerFixture server;
  SocketClient client;
  LogLines log;
  Connect(client, server);
  const ByteArray body(300000, 0x42);
  ByteArray frame;
  const ServerMessage m{1, "big", body};
  EncodeServerFrame(frame, 9, {&m, 1}, false);
  // Send in pieces so the reader really fills up before the frame is complete.
  std::vector<size_t> cuts;
  for (size_t at = 60000; at < frame.size(); at += 60000) cuts.push_back(at);
  ASSERT_TRUE(server.Send(frame, cuts, 5));
  const auto got = TakeMessages(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, body);
  // 131072 -> 196608 -> 262144 -> 327680 holds the 300023-byte frame.
  EXPECT_EQ(log.Count("ReaderSize not enough,FastExpandBuffer", LogType::Error), 3);
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(SocketClientTest, SendsBothFrameKindsInStartOrder) {
  GameServerFixture server;
  SocketClient client;
  Connect(client, server);
  ByteArray expected;
  const uint8_t small[] = {1, 2, 3};
  const ByteArray large(100000, 9);  // grows its writer past 65536
  for (int i = 0; i < 20; ++i) {
    ByteBuffer w(64, false);
    if (i % 2 == 0) {
      client.WriteMessage(i == 10 ? std::span<const uint8_t>(large) : std::span<const uint8_t>(small), "abcd", i);
      EncodeNameFrame(w, i == 10 ? std::span<const uint8_t>(large) : std::span<const uint8_t>(small), "abcd", i);
    } else {
      client.WriteMessageEx(small, 3, 66051, i);
      EncodeIdFrame(w, small, 3, 66051, i);
    }
    expected.insert(expected.end(), w.Data(), w.Data() + w.WritePosition());
  }
  ASSERT_TRUE(server.WaitForBytes(expected.size()));
  EXPECT_EQ(server.Received(), expected);
  EXPECT_EQ(NetEvents::PendingConnEvents(), 0u);
}

TEST_F(SocketClientTest, ServerCloseThenSendOnTheDeadConnection) {
  GameServerFixture server;
  SocketClient client;
  LogLines log;
  Connect(client, server);
  server.CloseClient();
  EXPECT_EQ(NextEvent(), ConnEvent::Disconnected);
  EXPECT_EQ(log.Count("ReceiveCallback failed, bytesRead = 0", LogType::Error), 1);
  EXPECT_FALSE(client.IsConnected());

  const uint8_t body[] = {1};
  client.WriteMessage(body, "late", 1);
  EXPECT_EQ(log.Count("WriteMessage failed, workSocket is disconnected!", LogType::Warning), 1);
  EXPECT_EQ(NextEvent(), ConnEvent::Disconnected) << "a second failure queues a second event";
  EXPECT_FALSE(NextEvent(0.2));
}

TEST_F(SocketClientTest, FailedAttempts) {
  LogLines log;
  SocketClient client;
  // Refused: nothing listens on the port any more.
  uint16_t port;
  {
    GameServerFixture gone;
    port = gone.port();
    gone.StopListening();
  }
  client.ConnectServer("127.0.0.1", port);
  EXPECT_EQ(NextEvent(), ConnEvent::Disconnected);
  EXPECT_EQ(log.Count("ConnectCallback Err: ", LogType::Warning), 1);
  EXPECT_FALSE(client.tryConnecting());

  // Unresolvable: a label longer than 63 bytes fails in the local resolver.
  client.ConnectServer(std::string(70, 'x') + ".invalid", 1234);
  EXPECT_TRUE(Eventually([&] { return !client.tryConnecting(); }));
  EXPECT_EQ(log.Count("ConnectServer Err: ", LogType::Warning), 1);
  EXPECT_FALSE(NextEvent(0.2)) << "no event for a failed resolution";

  client.ConnectServer("127.0.0.1", 70000);
  EXPECT_EQ(log.Count("ConnectServer Err: ", LogType::Warning), 2);
  EXPECT_FALSE(client.tryConnecting());
  EXPECT_FALSE(NextEvent(0.2));
}

TEST_F(SocketClientTest, SecondConnectWhileConnectingOnlyLogs) {
  GameServerFixture server;
  SocketClient client;
  LogLines log;
  client.ConnectServer(server.host(), server.port());
  client.ConnectServer(server.host(), server.port() + 1);
  EXPECT_EQ(log.Count("ConnectServer host: "), 2);
  EXPECT_EQ(NextEvent(), ConnEvent::Connected);
  EXPECT_EQ(client.serverPort(), server.port());
  EXPECT_TRUE(server.WaitForClients(1));  // the server's accept may trail the client's connect
  EXPECT_FALSE(NextEvent(0.2));
  EXPECT_EQ(server.AcceptedCount(), 1);
}

TEST_F(SocketClientTest, ReconnectAndCloseReplaceTheConnectionWithoutStaleEvents) {
  GameServerFixture server;
  SocketClient client;
  Connect(client, server);
  ASSERT_TRUE(server.SendFrame(1, {{1, "old", {}}}));
  ASSERT_TRUE(Eventually([] { return NetEvents::PendingMessages() == 1; }));
  client.Reconnect();  // discards pending events, closes without an event
  EXPECT_EQ(NetEvents::PendingMessages(), 0u);
  EXPECT_EQ(NextEvent(), ConnEvent::Connected);
  ASSERT_TRUE(server.WaitForClients(2));
  ASSERT_TRUE(server.SendFrame(2, {{2, "new", {}}}));
  EXPECT_EQ(TakeMessages(1), (std::vector<Received>{{2, "new", 2, {}}}));

  client.Close(true);
  EXPECT_EQ(NextEvent(), ConnEvent::Disconnected);
  client.Close(false);
  EXPECT_FALSE(NextEvent(0.2));
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SocketClientTest, MalformedServerFramesDropTheConnectionOnce) {
  Settings::Set(SocketClient::kMaxFrameLengthSetting, std::to_string(1 << 20));
  const struct {
    const char* name;
    ByteArray bytes;
    const char* fault;
  } cases[] = {
      {"length below 1", {0, 0, 0, 0, 0, 0, 0, 0}, "below 1"},
      {"length above the cap", {0x10, 0, 0, 0}, "above the limit"},
      {"message length below its header", {0, 0, 0, 0x0F, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, "smaller than its header"},
      {"name longer than what is left", {0, 0, 0, 0x0F, 0, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 9}, "longer than what is left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameServerFixture server;
    SocketClient client;
    LogLines log;
    Connect(client, server);
    ASSERT_TRUE(server.Send(c.bytes));
    EXPECT_EQ(NextEvent(), ConnEvent::Disconnected);
    EXPECT_FALSE(NextEvent(0.1));
    EXPECT_EQ(log.Count("ReceiveCallback Err: ", LogType::Error), 1);
    EXPECT_EQ(log.Count(c.fault, LogType::Error), 1) << log.All();
    EXPECT_EQ(NetEvents::PendingMessages(), 0u);
  }
  Settings::Set(SocketClient::kMaxFrameLengthSetting, std::to_string(FrameDecoder::kDefaultMaxFrameLength));
}

}  // namespace
}  // namespace shell
