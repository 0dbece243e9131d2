#pragma once
// Channel names of the publisher SDK: account providers and the two analytics services.
namespace shell::Lumora::SDK {

struct KiroChannel {
  static constexpr const char* FACEBOOK = "facebook";
  static constexpr const char* GOOGLE = "google";
  static constexpr const char* APPLE = "apple";
  static constexpr const char* VK = "vk";
  static constexpr const char* GUEST = "tourist";
  static constexpr const char* APPSFLYER = "AppsFlyer";
  static constexpr const char* FIREBASE = "Firebase";
};

}  // namespace shell::Lumora::SDK
