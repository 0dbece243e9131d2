#include "tools/lumora-devserver/GameServer.h"

#include <zip.h>

#include <lua.hpp>
#include <stdexcept>

#include "engine/Util.h"
#include "lualib/pb/PbModule.h"
#include "net/FrameCodec.h"

namespace shell::devserver {
namespace {

// What the server answers, by request: a function of the decoded request giving a list of
// { message name, message table } (the answer first, then pushes). "#1001" is the
// id-addressed ping, decoded as net.PingReq.
const char* kAnswers = R"(
local pb = ...
local types = { ["#1001"] = "net.PingReq" }
local answers = {}
answers["net.LoginReq"] = function(req)
  if req.account == "" then return { { "net.LoginAck", { code = 1 } } } end
  return { { "net.LoginAck", { code = 0, player_id = 10001, nickname = "Commander " .. req.account,
                               server_time = os.time() } } }
end
answers["net.HeroListReq"] = function(req)
  local heroes = {}
  for i = 1, math.min(req.count, 1000) do
    heroes[i] = { id = req.page * 1000 + i, name = "Hero " .. i, level = i % 60 + 1, template = "Prefabs/Hero.prefab" }
  end
  return { { "net.HeroListAck", { heroes = heroes } }, { "net.Notice", { text = #heroes .. " heroes ready" } } }
end
answers["#1001"] = function(req)
  return { { "net.PingAck", { client_time = req.client_time, server_time = os.time() } } }
end
return function(name, body)
  local answer = answers[name]
  if not answer then return nil end
  local req = pb.decode(types[name] or name, body)
  local out = {}
  for i, m in ipairs(answer(req)) do out[i] = { m[1], pb.encode(m[1], m[2]) } end
  return out
end
)";

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct Request {
  int32_t reqId = 0;
  std::string name;  // "#<msgId>" for id-addressed frames
  std::vector<uint8_t> body;
};

// Bytes of the first client frame in `in` (0 while it is incomplete). A malformed length
// consumes everything received. A frame whose name is not printable ASCII is id-addressed.
size_t ParseClientFrame(const std::vector<uint8_t>& in, Request& out) {
  if (in.size() < 4) return 0;
  const uint32_t length = U32(in.data());
  if (length < 9 || length > (1u << 24)) return in.size();
  if (in.size() < 10) return 0;
  const size_t n = static_cast<size_t>(in[8] << 8 | in[9]);
  bool named = n > 0 && 6 + n <= length;
  if (named) {
    if (in.size() < 10 + n) return 0;
    for (size_t i = 0; i < n && named; ++i) named = in[10 + i] >= 0x20 && in[10 + i] < 0x7F;
  }
  // An id-addressed frame's length counts one byte more than follows it.
  const size_t total = named ? 4 + length : 4 + length - 1;
  if (in.size() < total) return 0;
  out.reqId = static_cast<int32_t>(U32(in.data() + 4));
  if (named) {
    out.name.assign(reinterpret_cast<const char*>(in.data() + 10), n);
    out.body.assign(in.data() + 10 + n, in.data() + total);
  } else {
    out.name = "#" + std::to_string(U32(in.data() + 8));
    out.body.assign(in.data() + 12, in.data() + total);
  }
  return total;
}

struct Outgoing {
  std::string name;
  std::vector<uint8_t> body;
};

std::vector<uint8_t> Frame(int32_t packetId, int32_t reqId, const std::vector<Outgoing>& messages) {
  std::vector<ServerMessage> views;
  size_t payload = 0;
  for (const auto& m : messages) {
    views.push_back({reqId, m.name, m.body});
    payload += 10 + m.name.size() + m.body.size();
  }
  ByteArray frame;
  EncodeServerFrame(frame, packetId, views, payload > 256);
  return {frame.begin(), frame.end()};
}

}  // namespace

struct GameServer::Client {
  explicit Client(asio::io_context& io) : socket(io) {}
  asio::ip::tcp::socket socket;
  uint8_t chunk[65536];
  std::vector<uint8_t> in;
};

std::vector<uint8_t> GameServer::ProtocolArchive(const std::vector<uint8_t>& schema) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) throw std::runtime_error("cannot make the protocol archive");
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  std::vector<uint8_t> out;
  if (archive) {
    zip_source_t* entry = zip_source_buffer(archive, schema.data(), schema.size(), 0);
    if (entry && zip_file_add(archive, "gen/net/protocol.pb", entry, ZIP_FL_OVERWRITE) < 0) zip_source_free(entry);
    if (zip_close(archive) != 0) {
      zip_discard(archive);
    } else if (zip_source_open(target) == 0) {
      zip_source_seek(target, 0, SEEK_END);
      const zip_int64_t size = zip_source_tell(target);
      zip_source_seek(target, 0, SEEK_SET);
      out.resize(size > 0 ? size_t(size) : 0);
      if (!out.empty() && zip_source_read(target, out.data(), out.size()) != zip_int64_t(out.size())) out.clear();
      zip_source_close(target);
    }
  }
  zip_source_free(target);
  zip_error_fini(&error);
  if (out.empty()) throw std::runtime_error("cannot make the protocol archive");
  return Util::Escape(out);
}

GameServer::GameServer(Options options) : options_(std::move(options)), acceptor_(io_) {
  if (options_.schema) {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    luaL_requiref(L_, "pb", luaopen_pb, 0);  // leaves pb on the stack
    lua_getfield(L_, -1, "load");
    lua_pushlstring(L_, reinterpret_cast<const char*>(options_.schema->data()), options_.schema->size());
    const bool loaded = lua_pcall(L_, 1, 1, 0) == LUA_OK && lua_toboolean(L_, -1);
    lua_pop(L_, 1);
    if (!loaded || luaL_loadstring(L_, kAnswers) != LUA_OK) {
      lua_close(L_);
      throw std::runtime_error("the protocol schema cannot be loaded");
    }
    lua_insert(L_, -2);  // chunk, pb
    if (lua_pcall(L_, 1, 1, 0) != LUA_OK) {
      std::string e = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "?";
      lua_close(L_);
      throw std::runtime_error("the answer table does not load: " + e);
    }
    lua_setglobal(L_, "answer");
    archiveBase64_ = Util::ToBase64String(ProtocolArchive(*options_.schema));
  }
  asio::error_code ec;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options_.address, ec), options_.port);
  if (ec) throw std::runtime_error("bad address " + options_.address);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (L_) lua_close(L_);
    throw std::runtime_error("cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " + ec.message());
  }
  port_ = acceptor_.local_endpoint().port();
  Accept();
  worker_ = std::thread([this] { io_.run(); });
}

GameServer::~GameServer() {
  Stop();
  if (L_) lua_close(L_);
}

void GameServer::Stop() {
  std::lock_guard lock(stopMutex_);
  if (!worker_.joinable()) return;
  asio::post(io_, [this] {
    asio::error_code ec;
    acceptor_.close(ec);
    for (auto& c : clients_) c->socket.close(ec);
    clients_.clear();
  });
  worker_.join();
}

void GameServer::Accept() {
  auto client = std::make_shared<Client>(io_);
  acceptor_.async_accept(client->socket, [this, client](const asio::error_code& ec) {
    if (ec) return;
    asio::error_code ignored;
    client->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    clients_.push_back(client);
    std::vector<Outgoing> greeting{{"Welcome", {'h', 'e', 'l', 'l', 'o'}}};
    if (!archiveBase64_.empty()) greeting.push_back({"ProtocolArchive", {archiveBase64_.begin(), archiveBase64_.end()}});
    const auto frame = Frame(1, 0, greeting);
    asio::write(client->socket, asio::buffer(frame), ignored);
    Read(client);
    Accept();
  });
}

void GameServer::Read(const std::shared_ptr<Client>& client) {
  client->socket.async_read_some(asio::buffer(client->chunk), [this, client](const asio::error_code& ec, size_t n) {
    if (ec) {
      std::erase(clients_, client);
      return;
    }
    client->in.insert(client->in.end(), client->chunk, client->chunk + n);
    Serve(client);
    if (client->socket.is_open()) Read(client);
  });
}

void GameServer::Serve(const std::shared_ptr<Client>& client) {
  for (;;) {
    Request request;
    const size_t used = ParseClientFrame(client->in, request);
    if (used == 0) return;
    client->in.erase(client->in.begin(), client->in.begin() + static_cast<long>(used));
    if (request.name == "Quit") {
      quit_.store(true);
      asio::error_code ec;
      client->socket.close(ec);
      return;
    }
    if (L_ && Answer(client, request.name, request.reqId, request.body)) continue;
    const auto frame = Frame(2, request.reqId, {{request.name, request.body}});
    asio::error_code ec;
    asio::write(client->socket, asio::buffer(frame), ec);
    if (ec) return;
  }
}

// Runs the answer table; false when it has no answer for the request.
bool GameServer::Answer(const std::shared_ptr<Client>& client, const std::string& name, int32_t reqId,
                        const std::vector<uint8_t>& body) {
  const int top = lua_gettop(L_);
  lua_getglobal(L_, "answer");
  lua_pushlstring(L_, name.data(), name.size());
  lua_pushlstring(L_, reinterpret_cast<const char*>(body.data()), body.size());
  std::vector<Outgoing> out;
  bool answered = false;
  if (lua_pcall(L_, 2, 1, 0) != LUA_OK) {
    // An undecodable request is answered with an error notice rather than dropped.
    out.push_back({"Error", {}});
    const char* e = lua_tostring(L_, -1);
    std::string text = e ? e : "error";
    out.back().body.assign(text.begin(), text.end());
  } else if (lua_istable(L_, -1)) {
    answered = true;
    const lua_Integer n = luaL_len(L_, -1);
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L_, -1, i);
      lua_rawgeti(L_, -1, 1);
      lua_rawgeti(L_, -2, 2);
      size_t nameLen = 0, bodyLen = 0;
      const char* msgName = lua_tolstring(L_, -2, &nameLen);
      const char* msgBody = lua_tolstring(L_, -1, &bodyLen);
      if (msgName && msgBody)
        out.push_back({std::string(msgName, nameLen), std::vector<uint8_t>(msgBody, msgBody + bodyLen)});
      lua_pop(L_, 3);
    }
  }
  lua_settop(L_, top);
  if (out.empty()) return false;
  if (answered) ++answered_;
  const auto frame = Frame(2, reqId, out);
  asio::error_code ec;
  asio::write(client->socket, asio::buffer(frame), ec);
  return true;
}

}  // namespace shell::devserver
