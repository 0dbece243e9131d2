#include "net/NetworkManager.h"

#include "engine/Log.h"
#include "platform/base/EngineLog.h"
#include "platform/scene/Task.h"
#include "platform/web/Reachability.h"
#include "platform/web/WebRequest.h"

namespace shell {

namespace {

NetworkManager::ModuleBinder& Binder() {
  static NetworkManager::ModuleBinder binder;
  return binder;
}

std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Holds the body range while "OnSocket" runs.
class DispatchScope {
 public:
  DispatchScope(std::span<const uint8_t>& slot, std::span<const uint8_t> body) : slot_(slot) { slot_ = body; }
  ~DispatchScope() { slot_ = {}; }

 private:
  std::span<const uint8_t>& slot_;
};

// Sends `request` and, once it has ended, hands it to `done` (main thread). The task owns the
// request: stopping the task (the host's tasks stopped or the host destroyed) aborts it.
Task RequestTask(std::unique_ptr<WebRequest> request, std::function<void(WebRequest&)> done) {
  WebRequest* r = request.get();
  r->Send();
  co_await WaitUntil([r] { return r->isDone(); });
  done(*r);
}

// The helpers' failure line: the request's error text, straight to the engine log.
bool Succeeded(const WebRequest& r) {
  if (r.result() == WebRequest::Result::Success) return true;
  EngineLog::Write(LogType::Log, r.error());
  return false;
}

Task PostTask(std::unique_ptr<WebRequest> request, NetworkManager::PostCallback callback) {
  return RequestTask(std::move(request), [callback = std::move(callback)](WebRequest& r) {
    const bool ok = Succeeded(r);
    if (callback) callback(ok ? std::string() : r.error(), r.text(), static_cast<int32_t>(r.responseCode()));
  });
}

Task PostJsonTask(std::unique_ptr<WebRequest> request, NetworkManager::PostCallback callback) {
  return RequestTask(std::move(request), [callback = std::move(callback)](WebRequest& r) {
    if (Succeeded(r)) {
      if (callback) callback("", r.text(), static_cast<int32_t>(r.responseCode()));
      return;
    }
    // Without an HTTP status the failure kind stands in: 2 connection, 3 protocol, 4 data processing.
    const int32_t code =
        r.responseCode() != 0 ? static_cast<int32_t>(r.responseCode()) : static_cast<int32_t>(r.result());
    if (callback) callback(r.error(), r.text(), code);
  });
}

Task PostJsonWithStateCodeTask(std::unique_ptr<WebRequest> request, std::string url,
                               NetworkManager::StateCodeCallback callback) {
  return RequestTask(std::move(request), [url = std::move(url), callback = std::move(callback)](WebRequest& r) {
    const int64_t status = r.responseCode();
    std::string error;
    if (r.result() != WebRequest::Result::Success) {
      Log::Info("NetworkManager post err, url: {0}, code: {1}, err: {2}, network error {3}", url, status, r.error(),
                r.result() == WebRequest::Result::ConnectionError);
      error = r.error().empty() ? FormatText("http error: {0}", status) : r.error();
    }
    if (callback) callback(error, r.text(), status);
  });
}

Task GetTask(std::unique_ptr<WebRequest> request, NetworkManager::GetCallback callback) {
  return RequestTask(std::move(request), [callback = std::move(callback)](WebRequest& r) {
    const bool ok = Succeeded(r);
    if (callback) callback(ok ? std::string() : r.error(), r.text());
  });
}

}  // namespace

void NetworkManager::SetModuleBinder(ModuleBinder binder) { Binder() = std::move(binder); }

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() {
  EngineLog::Write(LogType::Log, "~NetworkManager was destroy");
}

void NetworkManager::Awake() { instance_ = this; }

void NetworkManager::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

SocketClient& NetworkManager::socket() {
  if (!socket_) socket_ = std::make_unique<SocketClient>();
  return *socket_;
}

void NetworkManager::ConnectServer(const std::string& host, int32_t port) { ConnectServer(host, port, Binder()); }

void NetworkManager::ConnectServer(const std::string& host, int32_t port, const ModuleBinder& binder) {
  binding_.reset();
  if (binder) {
    binding_ = binder();
    if (!binding_) throw std::runtime_error("module 'Net/Network' yields no table to look up OnSocket, OnConnect and OnDisconnect in");
  }
  socket().ConnectServer(host, port);
}

void NetworkManager::ReConnect() { socket().Reconnect(); }

bool NetworkManager::IsConnected() { return socket().IsConnected(); }

void NetworkManager::Close() {
  NetEvents::Pool().Clear();
  socket().Close(true);
  EngineLog::Write(LogType::Log, "===============  Close socket  =================");
}

void NetworkManager::SendMessage(std::span<const uint8_t> bytes, std::string_view msgName, int32_t reqId) {
  socket().WriteMessage(bytes, msgName, reqId);
}

void NetworkManager::SendMessageEx(const void* bytes, int32_t byteLen, uint32_t msgId, int32_t reqId) {
  socket().WriteMessageEx(bytes, byteLen, msgId, reqId);
}

bool NetworkManager::HaveNetwork() { return Reachability::internetReachability() != NetworkReachability::NotReachable; }

void NetworkManager::Dispose() {
  if (NetworkManager* live = instance_.Get()) {
    live->StopAllTasks();
    live->latestPost_ = {};
  }
  DisposeLuaTable();
}

void NetworkManager::DisposeLuaTable() {
  NetEvents::Pool().Clear();
  if (NetworkManager* live = instance_.Get()) live->binding_.reset();
}

namespace {

// Runs one script callback; an error in it is logged and the dispatch goes on.
template <class F, class... A>
void Guarded(const char* what, const F& fn, A&&... args) {
  try {
    fn(std::forward<A>(args)...);
  } catch (const std::exception& e) {
    Log::Error("NetworkManager {0} failed: {1}", what, e.what());
  }
}

}  // namespace

// Every script call may destroy this component (and its object) at once: `self` turns null
// then, and the dispatch stops without touching a member again. What is still queued stays
// in the process-wide queues for the next binding (the next ConnectServer discards it).
void NetworkManager::Update() {
  const Ref<NetworkManager> self(this);
  // Connection events: all of them this frame. A script call may rebind or release the
  // module; the binding in use stays alive until its call returns.
  while (binding_) {
    std::optional<ConnEvent> evt = NetEvents::TakeConnEvent();
    if (!evt) break;
    if (*evt != ConnEvent::Disconnected && *evt != ConnEvent::Connected) continue;
    const bool up = *evt == ConnEvent::Connected;
    const std::shared_ptr<NetworkBinding> binding = binding_;
    if (const auto& fn = up ? binding->OnConnect : binding->OnDisconnect) {
      Guarded(up ? "OnConnect" : "OnDisconnect", fn);
      if (!self) return;
    }
    bool alive = true;
    ConnectEvent.ForEach([&](const Event<bool>::Handler& handler) {
      Guarded("ConnectEvent subscriber", handler, up);
      alive = static_cast<bool>(self);
      return alive;
    });
    if (!alive) return;
  }
  // Messages: up to DispatchMessagePerTick + 1 of them.
  int64_t count = 0;
  while (binding_) {
    std::unique_ptr<Message> m = NetEvents::TakeMessage();
    if (!m) break;
    const std::shared_ptr<NetworkBinding> binding = binding_;
    if (binding->OnSocket) {
      {
        struct ReturnToPool {
          std::unique_ptr<Message>& m;
          ~ReturnToPool() { NetEvents::Pool().Push(std::move(m)); }
        } giveBack{m};
        const int32_t length = m->Data.WritePosition();
        DispatchScope scope(dispatchedBody_, {m->Data.Data(), static_cast<size_t>(length)});
        Guarded("OnSocket", binding->OnSocket, m->PacketId, std::string_view(m->MsgName), m->ReqId,
                static_cast<const uint8_t*>(m->Data.Data()), length);
      }
      if (!self) return;
    } else {
      NetEvents::Pool().Push(std::move(m));
    }
    if (++count > DispatchMessagePerTick) break;
  }
}

std::span<const uint8_t> NetworkManager::ScriptMemory(const void* address, int32_t length) {
  if (length < 0) throw std::invalid_argument("length below 0");
  if (length == 0) return {};
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto begin = reinterpret_cast<uintptr_t>(dispatchedBody_.data());
  if (!address || at < begin || at - begin > dispatchedBody_.size() || static_cast<size_t>(length) > dispatchedBody_.size() - (at - begin))
    throw std::invalid_argument("address and length are not inside the message body being dispatched");
  return {static_cast<const uint8_t*>(address), static_cast<size_t>(length)};
}

std::span<const uint8_t> NetworkManager::ScriptMemory(std::span<const uint8_t> bytes, int32_t length) {
  if (length < 0 || static_cast<size_t>(length) > bytes.size())
    throw std::invalid_argument("length " + std::to_string(length) + " beyond the " + std::to_string(bytes.size()) + " bytes given");
  return bytes.first(static_cast<size_t>(length));
}

void NetworkManager::Post(const std::string& url, const std::string& data, PostCallback callback) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const std::string& piece : Split(data, '&')) {
    const std::vector<std::string> kv = Split(piece, '=');
    if (kv.size() < 2) return;  // a piece without "=" abandons the request
    fields.emplace_back(kv[0], kv[1]);
  }
  auto request = WebRequest::PostForm(url, fields);
  request->SetTimeout(timeout);
  latestPost_ = StartTask(PostTask(std::move(request), std::move(callback)));
}

std::unique_ptr<WebRequest> NetworkManager::JsonRequest(const std::string& url, const std::string& jsonParam, int32_t customTimeout) {
  auto request = WebRequest::Post(url, jsonParam, "application/json;charset=utf-8");
  request->SetTimeout(customTimeout);
  return request;
}

void NetworkManager::PostJson(const std::string& url, const std::string& jsonParam, PostCallback callback, int32_t customTimeout) {
  StartTask(PostJsonTask(JsonRequest(url, jsonParam, customTimeout), std::move(callback)));
}

void NetworkManager::PostJsonWithStateCode(const std::string& url, const std::string& jsonParam, StateCodeCallback callback,
                                           int32_t customTimeout) {
  StartTask(PostJsonWithStateCodeTask(JsonRequest(url, jsonParam, customTimeout), url, std::move(callback)));
}

void NetworkManager::Get(const std::string& url, GetCallback callback, int32_t customTimeout) {
  auto request = WebRequest::Get(url);
  request->SetTimeout(customTimeout);
  StartTask(GetTask(std::move(request), std::move(callback)));
}

void NetworkManager::StopConnectHttp() {
  if (latestPost_) StopTask(latestPost_);
  latestPost_ = {};
}

}  // namespace shell
