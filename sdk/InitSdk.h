#pragma once
// The launcher scene's SDK bootstrap component: receives "JavaCallLua" messages from the
// Java side and raises their "luaFun" as an event-bus event, offers direct calls to the
// host activity, the game event report to "/auth/reportevent", and the decoding of Base64
// avatars into files. All state is static. Main thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/host/JavaBridge.h"
#include "platform/scene/Component.h"

namespace shell::lumorasdk {
class LumoraSDK;
}

namespace shell::Lumora {

class InitSdk : public Component {
 public:
  static constexpr const char* StageFileName = "stage";
  static inline std::string Stage = "Develop";
  static inline std::string LocalVersion;
  static inline std::string PkgVersion;
  static inline int32_t topNotchHeight = 0;
  static inline int32_t bottomNotchHeight = 0;
  static inline std::string firebaseToken;
  static inline std::string storeChannel;
  static inline lumorasdk::LumoraSDK* lumoraSDKInstance = nullptr;

  void Awake() override;
  void OnDestroy() override;

  // The message target: raises the event named by "luaFun" with the whole text.
  void JavaCallLua(const std::string& jsonStr);
  static void AutoLogin();
  static void GusetLogin();
  // The device locale's country code ("" without a JVM).
  static std::string GetCountry();
  static void GetChannel();
  static void pressBack(bool isPressed);
  // Posts one event report to the gate; fire-and-forget.
  static void TrackGameEvent(const std::string& eventName, const std::string& key, const std::string& value,
                             const std::string& player_id, const std::string& server_id);
  // Writes the decoded avatar to <data>/Avatar/<imgFileName>.jpg once per run and returns
  // that path. Raises std::invalid_argument for bad Base64 or a name with a path separator.
  static std::string Base64ToImg(const std::string& data, const std::string& imgFileName);
  [[noreturn]] static void ForceCrash();

  // The report body of TrackGameEvent (members in the order they are sent).
  static std::string GameEventJson(const std::string& eventName, const std::string& key, const std::string& value,
                                   const std::string& player_id, const std::string& server_id);

 private:
  static void CallActivity(const char* method, const JavaArgs& args = {});
  static inline std::optional<std::map<std::string, std::string>> convertedImg;
};

}  // namespace shell::Lumora
