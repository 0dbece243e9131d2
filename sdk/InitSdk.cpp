#include "sdk/InitSdk.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "engine/XLuaEvent.h"
#include "net/NetworkManager.h"
#include "platform/host/CrashReporter.h"
#include "platform/scene/Application.h"
#include "platform/scene/ObjectMessages.h"
#include "sdk/KiroSdkTool.h"
#include "sdk/LumoraHostSupportAndroid.h"
#include "sdk/LumoraSDK.h"
#include "sdk/SecretMask.h"

namespace shell::Lumora {

void InitSdk::Awake() {
  lumoraSDKInstance = &lumorasdk::LumoraSDK::getInstance();
  ObjectMessages::AddReceiver(this, "JavaCallLua", [this](const std::string& s) { JavaCallLua(s); });
  if (GateConfig::GetStage().find("Product") == std::string::npos) lumoraSDKInstance->setDebug(true);
}

void InitSdk::OnDestroy() { ObjectMessages::RemoveReceivers(this); }

void InitSdk::JavaCallLua(const std::string& jsonStr) {
  // The texts are SDK answers (accounts, signatures): debug lines, masked anywhere above.
  Log::Debug(jsonStr);
  nlohmann::json j = nlohmann::json::parse(jsonStr);
  if (!j.is_object()) throw std::invalid_argument("JavaCallLua: not a JSON object: " + MaskSecrets(jsonStr));
  auto fun = j.find("luaFun");
  if (fun == j.end()) {
    Log::Error("========luaFun id not found ===============" + MaskSecrets(jsonStr));
    return;
  }
  // An object or array names no event (and its nesting is not turned back into text).
  if (fun->is_structured()) {
    Log::Error("========luaFun is not a name ===============" + std::string(fun->type_name()));
    return;
  }
  std::string name = fun->is_string() ? fun->get<std::string>() : fun->dump();
  if (name == "NotchHeightInfo") {
    if (auto t = j.find("topNotchHeight"); t != j.end()) topNotchHeight = t->get<int32_t>();
    if (auto b = j.find("bottomNotchHeight"); b != j.end()) bottomNotchHeight = b->get<int32_t>();
    return;
  }
  if (name == "onInitSuccess" || name == "onInitFail") return;
  XLuaEvent::Raise(name, jsonStr);
}

void InitSdk::CallActivity(const char* method, const JavaArgs& args) {
  auto& host = lumorasdk::LumoraHostSupportAndroid::getInstance();
  if (!JavaBridge::IsAvailable()) {
    Log::Debug("InitSdk call {0} skipped: no Java VM", method);
    return;
  }
  if (host.activity().IsNull()) throw JavaError(std::string("InitSdk call ") + method + ": current activity is null");
  host.activity().Call(method, args);
}

void InitSdk::AutoLogin() {
  Log::Debug("InitSdk: autoLogin");
  CallActivity("autoLogin");
}

void InitSdk::GusetLogin() {
  Log::Debug("InitSdk: gusetLogin");
  CallActivity("gusetLogin");
}

std::string InitSdk::GetCountry() {
  const JavaObject& activity = lumorasdk::LumoraHostSupportAndroid::getInstance().activity();
  if (!JavaBridge::IsAvailable() || activity.IsNull()) return "";
  return activity.Call<JavaObject>("getResources")
      .Call<JavaObject>("getConfiguration")
      .Get<JavaObject>("locale")
      .Call<std::string>("getCountry");
}

void InitSdk::GetChannel() {
  if (GateConfig::GetStage().find("Flexion") == std::string::npos) return;
  Log::Debug("InitSdk: getChannel");
  CallActivity("getChannel");
}

void InitSdk::pressBack(bool isPressed) {
  Log::Debug(std::string("InitSdk: pressBack ") + (isPressed ? "true" : "false"));
  CallActivity("pressBack", {isPressed});
}

std::string InitSdk::GameEventJson(const std::string& eventName, const std::string& key, const std::string& value,
                                   const std::string& player_id, const std::string& server_id) {
  nlohmann::ordered_json body;
  body["device_id"] = Lumora::SDK::KiroSdkTool::Instance().GetDeviceId();
  body["app_version"] = LocalVersion;
  body["pkg_version"] = PkgVersion;
  body["player_id"] = player_id;
  body["server_id"] = server_id;
  body["event"] = eventName;
  body["key"] = key;
  body["value"] = value;
  return body.dump();
}

void InitSdk::TrackGameEvent(const std::string& eventName, const std::string& key, const std::string& value,
                             const std::string& player_id, const std::string& server_id) {
  std::string body = GameEventJson(eventName, key, value, player_id, server_id);
  NetworkManager* net = NetworkManager::Instance();
  if (!net) {
    Log::Warning("TrackGameEvent: no NetworkManager, event {0} not sent", eventName);
    return;
  }
  net->PostJson(GateConfig::GateUrl() + "/auth/reportevent", body,
                [key](const std::string&, const std::string&, int32_t) { Log::Debug("Report Event: " + key); }, 10);
}

std::string InitSdk::Base64ToImg(const std::string& data, const std::string& imgFileName) {
  // A file name, not a path: the avatar stays inside its folder.
  if (imgFileName.empty() || imgFileName.find_first_of("/\\") != std::string::npos || imgFileName == "..")
    throw std::invalid_argument("Base64ToImg: not a file name: " + imgFileName);
  std::filesystem::path folder = Application::persistentDataPath() / "Avatar";
  Util::EnsureHaveDir(folder.string() + "/");
  if (!convertedImg) convertedImg.emplace();
  Bytes bytes = Util::FromBase64String(data);
  std::string fileName = imgFileName + ".jpg";
  std::string path = (folder / fileName).string();
  if (!convertedImg->contains(fileName)) {
    // Recorded only once written: a failed write is tried again by the next call.
    Util::WriteFile(path, bytes, false);
    convertedImg->emplace(fileName, data);
  }
  return path;
}

void InitSdk::ForceCrash() { CrashReporter::ForceCrash(); }

}  // namespace shell::Lumora
