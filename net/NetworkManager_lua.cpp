// Script view of NetworkManager and the binding of the module "Net/Network" in the
// environment that calls ConnectServer.
#include "engine/Log.h"
#include "net/NetworkManager.h"
#include "platform/lua/Lua.h"

namespace shell {

namespace {

// Wraps a module function; a Lua error in it is logged and the dispatch goes on.
template <class... A>
std::function<void(A...)> ModuleFunction(const lua::LuaTable& module, const char* name) {
  const lua::LuaValue value = module.Get<lua::LuaValue>(name);
  if (value.Type() != LUA_TFUNCTION) return {};
  return [module, fn = value.As<lua::LuaFunction>()](A... args) {
    try {
      fn.Call<void>(module, args...);
    } catch (const std::exception& e) {
      Log::Error(LogText(e.what()));
    }
  };
}

// A script's HTTP callback: an error in it is logged and the frame goes on.
template <class... A>
std::function<void(const A&...)> Reply(const char* helper, std::function<void(A...)> callback) {
  return [helper, callback = std::move(callback)](const A&... args) {
    try {
      if (callback) callback(args...);
    } catch (const std::exception& e) {
      Log::Error("NetworkManager.{0} callback failed: {1}", helper, e.what());
    }
  };
}

std::shared_ptr<NetworkBinding> BindModule(lua_State* L) {
  lua::LuaEnv* env = lua::LuaEnv::From(L);
  const std::vector<lua::LuaValue> results = env->DoString("return require('Net/Network')", "chunk");
  if (results.empty() || results.front().Type() != LUA_TTABLE)
    throw std::runtime_error("module 'Net/Network' yields no table to look up OnSocket, OnConnect and OnDisconnect in");
  const lua::LuaTable module = results.front().As<lua::LuaTable>();
  auto binding = std::make_shared<NetworkBinding>();
  binding->OnConnect = ModuleFunction<>(module, "OnConnect");
  binding->OnDisconnect = ModuleFunction<>(module, "OnDisconnect");
  auto onSocket = ModuleFunction<int32_t, std::string_view, int32_t, const uint8_t*, int32_t>(module, "OnSocket");
  if (onSocket) binding->OnSocket = std::move(onSocket);
  return binding;
}

}  // namespace

LUMORA_LUA_BINDING(NetworkManager) {
  lua::Enum<ConnEvent>("ConnEvent").Value("Connected", ConnEvent::Connected).Value("Disconnected", ConnEvent::Disconnected);

  lua::Class<NetworkManager>("NetworkManager", "The game-server connection and the HTTP helpers")
      .Base<Component>()
      .Constant("BufferSize", NetworkManager::BufferSize)
      .Constant("BigBufferSize", NetworkManager::BigBufferSize)
      .Field("PostTimeout", &NetworkManager::PostTimeout, "Seconds; for scripts")
      .Field("DispatchMessagePerTick", &NetworkManager::DispatchMessagePerTick, "Messages per frame: up to this + 1")
      .StaticProperty("Instance", [] { return NetworkManager::Instance(); }, "The live component, or nil")
      .Field("timeout", &NetworkManager::timeout, "Form post time-out in seconds")
      .Event("ConnectEvent", &NetworkManager::ConnectEvent, "(connected) After OnConnect / OnDisconnect")
      .Method("ConnectServer",
              [](NetworkManager& self, lua_State* L, const std::string& host, int32_t port) {
                self.ConnectServer(host, port, [L] { return BindModule(L); });
              },
              "(host, port) Binds 'Net/Network' and connects")
      .Method("ReConnect", &NetworkManager::ReConnect)
      .Method("IsConnected", &NetworkManager::IsConnected)
      .Method("Close", &NetworkManager::Close)
      .Method("SendMessage",
              [](NetworkManager& self, std::span<const uint8_t> bytes, std::string_view msgName, int32_t reqId) {
                self.SendMessage(bytes, msgName, reqId);
              },
              "(bytes, msgName, reqId) A name-addressed frame")
      .Method("SendMessageEx",
              [](NetworkManager& self, const void* bytes, int32_t byteLen, uint32_t msgId, int32_t reqId) {
                self.SendMessageEx(NetworkManager::ScriptMemory(bytes, byteLen).data(), byteLen, msgId, reqId);
              },
              "(address, byteLen, msgId, reqId) An id-addressed frame from a received body")
      .Method("SendMessageEx",
              [](NetworkManager& self, std::span<const uint8_t> bytes, int32_t byteLen, uint32_t msgId, int32_t reqId) {
                self.SendMessageEx(NetworkManager::ScriptMemory(bytes, byteLen).data(), byteLen, msgId, reqId);
              },
              "(bytes, byteLen, msgId, reqId) An id-addressed frame from the first byteLen bytes")
      .Static("AddConnEvent", [](ConnEvent evt) { NetworkManager::AddConnEvent(evt); }, "(evt)")
      .Static("AddEvent",
              [](int32_t packetId, std::string_view msgName, int32_t reqId, const ByteBuffer& buffer, int32_t bufferLen) {
                if (bufferLen < 0 || buffer.ReadPosition() < 0 ||
                    static_cast<int64_t>(buffer.ReadPosition()) + bufferLen > buffer.Size())
                  throw std::invalid_argument("bufferLen beyond the buffer");
                NetworkManager::AddEvent(packetId, msgName, reqId, buffer, bufferLen);
              },
              "(packetId, msgName, reqId, buffer, bufferLen) Queues a message")
      .Static("CleanNetEvents", [] { NetworkManager::CleanNetEvents(); })
      .Static("HaveNetwork", [] { return NetworkManager::HaveNetwork(); })
      .Static("Dispose", [] { NetworkManager::Dispose(); })
      .Static("DisposeLuaTable", [] { NetworkManager::DisposeLuaTable(); })
      .Method("Post",
              [](NetworkManager& self, const std::string& url, const std::string& data,
                 std::function<void(std::string, std::string, int32_t)> callback) {
                self.Post(url, data, Reply("Post", std::move(callback)));
              },
              "(url, data, callback(error, text, code)) Form post")
      .Method("PostJson",
              [](NetworkManager& self, const std::string& url, const std::string& jsonParam,
                 std::function<void(std::string, std::string, int32_t)> callback, int32_t customTimeout) {
                self.PostJson(url, jsonParam, Reply("PostJson", std::move(callback)), customTimeout);
              },
              "(url, jsonParam, callback(error, text, code), customTimeout) JSON post")
      .Method("PostJsonWithStateCode",
              [](NetworkManager& self, const std::string& url, const std::string& jsonParam,
                 std::function<void(std::string, std::string, int64_t)> callback, int32_t customTimeout) {
                self.PostJsonWithStateCode(url, jsonParam, Reply("PostJsonWithStateCode", std::move(callback)), customTimeout);
              },
              "(url, jsonParam, callback(error, text, code), customTimeout) JSON post")
      .Method("Get",
              [](NetworkManager& self, const std::string& url, std::function<void(std::string, std::string)> callback,
                 int32_t customTimeout) {
                self.Get(url, Reply("Get", std::move(callback)), customTimeout);
              },
              "(url, callback(error, text), customTimeout) GET request")
      .Method("StopConnectHttp", &NetworkManager::StopConnectHttp);
}

}  // namespace shell
