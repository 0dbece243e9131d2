// The development game server in-process on loopback, spoken to with the client's own frame
// encoders and decoder and answered messages decoded with the same schema.
#include "tools/lumora-devserver/GameServer.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <chrono>
#include <fstream>
#include <iterator>

#include "engine/Util.h"
#include "lualib/pb/PbModule.h"
#include "net/FrameCodec.h"
#include "resources/ResMgr.h"
#include "tests/support/ResourceAreas.h"
#include "tests/support/TempDir.h"

namespace shell {
namespace {

std::vector<uint8_t> Schema() {
  std::ifstream in(std::string(LUMORA_SOURCE_DIR) + "/sample/proto/protocol.pb", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct ReceivedMessage {
  int32_t packetId;
  std::string name;
  int32_t reqId;
  std::string body;
};

// A blocking loopback client that sends client frames and collects decoded server messages.
class Client {
 public:
  explicit Client(uint16_t port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  }
  void SendNamed(const std::string& name, const std::string& body, int32_t reqId) {
    ByteBuffer w(false);
    EncodeNameFrame(w, std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), name, reqId);
    asio::write(socket_, asio::buffer(w.Data(), size_t(w.WritePosition())));
  }
  void SendId(uint32_t msgId, const std::string& body, int32_t reqId) {
    ByteBuffer w(false);
    EncodeIdFrame(w, body.data(), int32_t(body.size()), msgId, reqId);
    asio::write(socket_, asio::buffer(w.Data(), size_t(w.WritePosition())));
  }
  // Reads until `count` messages arrived in all; the frames they came in are counted.
  std::vector<ReceivedMessage> Take(size_t count) {
    socket_.non_blocking(false);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got_.size() < count && std::chrono::steady_clock::now() < end) {
      uint8_t chunk[65536];
      asio::error_code ec;
      const size_t n = socket_.read_some(asio::buffer(chunk), ec);
      if (ec) break;
      in_.Write(chunk, int32_t(n));
      decoder_.OnReceive(in_, [&](int32_t packetId, std::string_view name, int32_t reqId, ByteBuffer& body, int32_t len) {
        got_.push_back({packetId, std::string(name), reqId,
                        std::string(reinterpret_cast<const char*>(body.Data() + body.ReadPosition()), size_t(len))});
      });
    }
    auto out = std::move(got_);
    got_.clear();
    return out;
  }
  bool Closed() {
    uint8_t b;
    asio::error_code ec;
    socket_.read_some(asio::buffer(&b, 1), ec);
    return bool(ec);
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  ByteBuffer in_{false};
  FrameDecoder decoder_;
  std::vector<ReceivedMessage> got_;
};

// Encodes and decodes with the "pb" module over the schema (a Lua state of its own).
class Codec {
 public:
  explicit Codec(const std::vector<uint8_t>& schema) : L(luaL_newstate()) {
    luaL_openlibs(L);
    luaL_requiref(L, "pb", luaopen_pb, 1);
    lua_pop(L, 1);
    lua_pushlstring(L, reinterpret_cast<const char*>(schema.data()), schema.size());
    lua_setglobal(L, "schema");
    Run("assert(pb.load(schema))");
  }
  ~Codec() { lua_close(L); }
  std::string Run(const std::string& code, const std::string& arg = {}) {
    EXPECT_EQ(luaL_loadstring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1);
    lua_pushlstring(L, arg.data(), arg.size());
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      ADD_FAILURE() << lua_tostring(L, -1);
      lua_pop(L, 1);
      return {};
    }
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string out = s ? std::string(s, n) : std::string();
    lua_pop(L, 1);
    return out;
  }
  lua_State* L;
};

TEST(GameServerTest, GreetsWithTheArchiveAndAnswersFromTheSchema) {
  const auto schema = Schema();
  ASSERT_FALSE(schema.empty());
  devserver::GameServer server({"127.0.0.1", 0, schema});
  Codec pb(schema);
  Client client(server.port());

  auto greeting = client.Take(2);
  ASSERT_EQ(greeting.size(), 2u);
  EXPECT_EQ(greeting[0].packetId, 1);
  EXPECT_EQ(greeting[0].name + "=" + greeting[0].body, "Welcome=hello");
  EXPECT_EQ(greeting[1].name, "ProtocolArchive");
  // The archive as the scripts store it: Base64 of the wrapped zip with the schema inside.
  test::TempDir dir;
  const auto zip = dir.path() / "clientNet.zip";
  const Bytes wrapped = Util::FromBase64String(greeting[1].body);
  test::WriteText(zip, std::string(wrapped.begin(), wrapped.end()));
  ResMgr::loadLuaZip("Lua/", zip.string());
  ASSERT_TRUE(ResMgr::GetPbFile());
  EXPECT_EQ(*ResMgr::GetPbFile(), schema);
  ResMgr::SetPbFile(std::nullopt);

  client.SendNamed("net.LoginReq", pb.Run("return pb.encode('net.LoginReq', {account = 'ann', token = 't'})"), 7);
  auto login = client.Take(1);
  ASSERT_EQ(login.size(), 1u);
  EXPECT_EQ(login[0].packetId, 2);
  EXPECT_EQ(login[0].reqId, 7);
  EXPECT_EQ(login[0].name, "net.LoginAck");
  EXPECT_EQ(pb.Run("local a = pb.decode('net.LoginAck', ...) return a.code .. ' ' .. a.nickname", login[0].body),
            "0 Commander ann");

  // A long list comes compressed, with the notice pushed in the same frame.
  client.SendNamed("net.HeroListReq", pb.Run("return pb.encode('net.HeroListReq', {page = 2, count = 300})"), 8);
  auto list = client.Take(2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "net.HeroListAck");
  EXPECT_EQ(pb.Run("local a = pb.decode('net.HeroListAck', ...) return #a.heroes .. ' ' .. a.heroes[300].id", list[0].body),
            "300 2300");
  EXPECT_EQ(list[1].name, "net.Notice");
  EXPECT_EQ(list[1].reqId, 8);

  // Id-addressed ping, an unknown name (echoed) and an undecodable request.
  client.SendId(1001, pb.Run("return pb.encode('net.PingReq', {client_time = 42})"), 9);
  client.SendNamed("Other", "raw", 10);
  // (a key cut short only ends a message; a value cut short makes it undecodable)
  client.SendNamed("net.LoginReq", "\x0a\x05" "ab", 11);
  auto rest = client.Take(3);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(rest[0].name, "net.PingAck");
  EXPECT_EQ(pb.Run("return tostring(pb.decode('net.PingAck', ...).client_time)", rest[0].body), "42");
  EXPECT_EQ(rest[1].name + "=" + rest[1].body, "Other=raw");
  EXPECT_EQ(rest[2].name, "Error");
  EXPECT_EQ(server.Answered(), 3);

  client.SendNamed("Quit", "", 0);
  EXPECT_TRUE(client.Closed());
  EXPECT_TRUE(server.QuitRequested());
}

TEST(GameServerTest, WithoutASchemaItEchoesAndRefusesABadOne) {
  devserver::GameServer server({});
  Client client(server.port());
  ASSERT_EQ(client.Take(1).size(), 1u);  // the welcome alone
  client.SendId(66051, std::string("\0\1\2", 3), 6);
  auto echo = client.Take(1);
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].name, "#66051");
  EXPECT_EQ(echo[0].body, std::string("\0\1\2", 3));
  server.Stop();
  EXPECT_TRUE(client.Closed());
  EXPECT_THROW(devserver::GameServer({"127.0.0.1", 0, std::vector<uint8_t>{1, 2, 3}}), std::runtime_error);
}

}  // namespace
}  // namespace shell
