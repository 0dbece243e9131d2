#include "telemetry/SDKHelper.h"

#include "engine/Log.h"

namespace shell {

void SDKHelper::Awake() {
  sdkHelper_ = this;
  live_ = true;
  if (!JavaBridge::Start()) return;
  try {
    helperJavaObject = JavaClass::Find(GameHelper).New();
  } catch (const JavaError& e) {
    Log::Error("SDKHelper: cannot create the Java helper: {0}", e.what());
  }
}

void SDKHelper::OnDestroy() {
  if (sdkHelper_.Get() == this) {
    sdkHelper_.Reset();
    live_ = false;
  }
}

template <class R>
R SDKHelper::Call(const char* method, const JavaArgs& args) {
  if (!JavaBridge::IsAvailable()) {
    if constexpr (!std::is_void_v<R>) return R{};
    else return;
  }
  return JavaClass::Find(GameHelper).CallStatic<R>(method, args);
}

void SDKHelper::SetCrashUserId(const std::string& userId) { Call("setCrashUserId", {userId}); }
void SDKHelper::SetCustomKey(const std::string& key, const std::string& value) { Call("setCustomKey", {key, value}); }
void SDKHelper::LogCrashInfo(const std::string& tag, const std::string& log) { Call("logCrashInfo", {tag, log}); }
void SDKHelper::ReportException(const std::string& name, const std::string& message, const std::string& stack,
                                const JavaStringMap* extInfo) {
  Call("reportException", {name, message, stack, extInfo ? JavaArg(*extInfo) : JavaArg(nullptr)});
}
void SDKHelper::OpenFaceBook(const std::string& pageUrl, const std::string& webUrl) { Call("OpenFB", {pageUrl, webUrl}); }
bool SDKHelper::IsLakeCameraPerion() { return Call<bool>("checkCameraPermission"); }

}  // namespace shell
