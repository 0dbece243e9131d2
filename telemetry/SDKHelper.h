#pragma once
// The scene component that holds the publisher's Java crash helper: on creation it makes
// itself the live helper and creates the Java object; its calls are static Java methods
// of GameHelper. Without a JVM the calls do nothing. Exists() and the calls may be used
// from any thread; the component itself is main-thread only.
#include <atomic>
#include <string>
#include <vector>

#include "platform/host/JavaBridge.h"
#include "platform/scene/Component.h"

namespace shell {

class SDKHelper : public Component {
 public:
  static constexpr const char* GameHelper = "com.lumora.gamesdk.GameHelper";
  // The live instance, or null (main thread); whether one lives (any thread).
  static SDKHelper* sdkHelper() { return sdkHelper_.Get(); }
  static bool Exists() { return live_.load(); }

  JavaObject helperJavaObject;

  void Awake() override;
  void OnDestroy() override;

  static void SetCrashUserId(const std::string& userId);
  static void SetCustomKey(const std::string& key, const std::string& value);
  static void LogCrashInfo(const std::string& tag, const std::string& log);
  static void ReportException(const std::string& name, const std::string& message, const std::string& stack,
                       const JavaStringMap* extInfo);
  static void OpenFaceBook(const std::string& pageUrl, const std::string& webUrl);
  static bool IsLakeCameraPerion();

 private:
  template <class R = void>
  static R Call(const char* method, const JavaArgs& args = {});
  static inline Ref<SDKHelper> sdkHelper_;
  static inline std::atomic<bool> live_{false};
};

}  // namespace shell
