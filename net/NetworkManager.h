#pragma once
// The script-facing network facade: a single scene component that drives the game-server
// connection, hands connection events and received messages to the script module
// "Net/Network" once per frame, and runs the JSON-over-HTTP helpers as tasks.
// Main thread only, except AddConnEvent and AddEvent (any thread).
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/Message.h"
#include "net/NetEvents.h"
#include "net/SocketClient.h"
#include "platform/base/Event.h"
#include "platform/scene/Component.h"

namespace shell {

class WebRequest;

// The entry points of the script module, looked up when the module is bound. An empty
// function is a missing one: its events are still consumed.
struct NetworkBinding {
  std::function<void()> OnConnect;
  std::function<void()> OnDisconnect;
  // `body` is valid only during the call.
  std::function<void(int32_t packetId, std::string_view msgName, int32_t reqId, const uint8_t* body, int32_t length)> OnSocket;
};

class NetworkManager : public Component {
 public:
  static constexpr int32_t BufferSize = NetEvents::BufferSize;
  static constexpr int32_t BigBufferSize = NetEvents::BigBufferSize;

  // Binds the module "Net/Network": returns its entry points, or null when the module
  // yields no table (ConnectServer then throws and does not connect). Without a binder
  // nothing is dispatched.
  using ModuleBinder = std::function<std::shared_ptr<NetworkBinding>()>;
  static void SetModuleBinder(ModuleBinder binder);

  using PostCallback = std::function<void(const std::string& error, const std::string& text, int32_t code)>;
  using StateCodeCallback = std::function<void(const std::string& error, const std::string& text, int64_t code)>;
  using GetCallback = std::function<void(const std::string& error, const std::string& text)>;

  NetworkManager();
  ~NetworkManager() override;

  // The live component, or null.
  static NetworkManager* Instance() { return instance_.Get(); }

  int32_t PostTimeout = 10;  // for scripts; not read natively
  int32_t DispatchMessagePerTick = std::numeric_limits<int32_t>::max();
  int32_t timeout = 5;  // form post time-out (seconds)

  // Raised after the script function of each connection event (true: connected).
  Event<bool> ConnectEvent;

  // Binds the module with the installed binder, then starts the connection.
  // Throws when the binding fails; no attempt is started then.
  void ConnectServer(const std::string& host, int32_t port);
  // The same with a binder of the caller's (the Lua bindings bind the calling environment).
  void ConnectServer(const std::string& host, int32_t port, const ModuleBinder& binder);
  void ReConnect();
  bool IsConnected();
  void Close();
  void SendMessage(std::span<const uint8_t> bytes, std::string_view msgName, int32_t reqId);
  void SendMessageEx(const void* bytes, int32_t byteLen, uint32_t msgId, int32_t reqId);

  static void AddConnEvent(ConnEvent evt) { NetEvents::AddConnEvent(evt); }
  static void AddEvent(int32_t packetId, std::string_view msgName, int32_t reqId, const ByteBuffer& buffer, int32_t bufferLen) {
    NetEvents::AddEvent(packetId, msgName, reqId, buffer, bufferLen);
  }
  static void CleanNetEvents() { NetEvents::CleanNetEvents(); }
  static bool HaveNetwork();
  // Stops every task of the instance (pending HTTP requests end without callback) and
  // releases the module binding.
  static void Dispose();
  static void DisposeLuaTable();
  bool IsBound() const { return binding_ != nullptr; }
  // The body handed to the running "OnSocket" call (empty outside one).
  static std::span<const uint8_t> DispatchedBody() { return dispatchedBody_; }
  // Memory a script names by address: only the body being dispatched may be named.
  // Throws std::invalid_argument for any other range.
  static std::span<const uint8_t> ScriptMemory(const void* address, int32_t length);
  // The first `length` bytes of a script's string; a length beyond it throws std::invalid_argument.
  static std::span<const uint8_t> ScriptMemory(std::span<const uint8_t> bytes, int32_t length);

  void Post(const std::string& url, const std::string& data, PostCallback callback);
  void PostJson(const std::string& url, const std::string& jsonParam, PostCallback callback, int32_t customTimeout);
  void PostJsonWithStateCode(const std::string& url, const std::string& jsonParam, StateCodeCallback callback, int32_t customTimeout);
  void Get(const std::string& url, GetCallback callback, int32_t customTimeout);
  // Stops the task of the latest Post (not the other helpers); its callback is not called.
  void StopConnectHttp();

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  SocketClient& socket();

 private:
  static std::unique_ptr<WebRequest> JsonRequest(const std::string& url, const std::string& jsonParam, int32_t customTimeout);

  std::unique_ptr<SocketClient> socket_;
  std::shared_ptr<NetworkBinding> binding_;
  TaskHandle latestPost_;

  static inline Ref<NetworkManager> instance_;
  static inline std::span<const uint8_t> dispatchedBody_;
};

}  // namespace shell
