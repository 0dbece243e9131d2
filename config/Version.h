#pragma once
// Three-part version number Main.Sub.Fix with the text it came from. Parsing never fails:
// it stops at the first part that is missing or not an int32, keeping what it converted.
#include <memory>
#include <string>
#include <string_view>

namespace shell {

class Version {
 public:
  static constexpr const char* VersionFileName = "version.txt";
  static constexpr const char* VersionListFileName = "version_list";
  static constexpr const char* DynResVersionFileName = "dynamicres_version_list";
  static constexpr const char* TransferedVersionFileName = "transfered_version.txt";

  Version() = default;
  explicit Version(std::string_view text);

  std::string String = "0.0.0";
  int32_t Main = 0;
  int32_t Sub = 0;
  int32_t Fix = 0;

  // The number parsed from "0.0.0", created once.
  static const std::shared_ptr<Version>& NullVersion();

  bool isZero() const { return Main == 0 && Sub == 0 && Fix == 0; }
  // Whether `text` is a version as the gate and the version files give it: exactly three
  // "."-separated components of decimal digits, each within int32, nothing around them.
  static bool IsWellFormed(std::string_view text);

  // Component-wise comparison; String takes no part.
  friend bool operator==(const Version& a, const Version& b) {
    return a.Main == b.Main && a.Sub == b.Sub && a.Fix == b.Fix;
  }
  friend auto operator<=>(const Version& a, const Version& b) {
    if (auto c = a.Main <=> b.Main; c != 0) return c;
    if (auto c = a.Sub <=> b.Sub; c != 0) return c;
    return a.Fix <=> b.Fix;
  }
  static bool op_GreaterThan(const Version& a, const Version& b) { return a > b; }
  static bool op_LessThan(const Version& a, const Version& b) { return a < b; }
  static bool op_GreaterThanOrEqual(const Version& a, const Version& b) { return a >= b; }
  static bool op_LessThanOrEqual(const Version& a, const Version& b) { return a <= b; }
  static bool op_Equality(const Version& a, const Version& b) { return a == b; }
  static bool op_Inequality(const Version& a, const Version& b) { return a != b; }

  // "version.txt" of the area in use (document copy first; a document copy that cannot be
  // read or is not a version counts as missing); main thread.
  static std::shared_ptr<Version> GetLocalVersion();
  // The in-app "version.txt"; main thread.
  static std::shared_ptr<Version> GetInAppVersion();
};

}  // namespace shell
