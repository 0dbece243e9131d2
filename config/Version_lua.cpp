#include "config/Version.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Version) {
  using V = const Version&;
  lua::Class<Version>("Version", "Three-part version number Main.Sub.Fix with the text it came from")
      .Constructor([](std::optional<std::string> text) { return std::make_shared<Version>(text.value_or("")); },
                   "(text) Parses text leniently; without text the zero version")
      .Field("String", &Version::String)
      .Field("Main", &Version::Main)
      .Field("Sub", &Version::Sub)
      .Field("Fix", &Version::Fix)
      .StaticProperty("NullVersion", [] { return Version::NullVersion(); }, "The version parsed from 0.0.0")
      .Constant("VersionFileName", std::string(Version::VersionFileName))
      .Constant("VersionListFileName", std::string(Version::VersionListFileName))
      .Constant("DynResVersionFileName", std::string(Version::DynResVersionFileName))
      .Constant("TransferedVersionFileName", std::string(Version::TransferedVersionFileName))
      .Method("op_GreaterThan", [](V a, V b) { return a > b; }, "(other)")
      .Method("op_LessThan", [](V a, V b) { return a < b; }, "(other)")
      .Method("op_GreaterThanOrEqual", [](V a, V b) { return a >= b; }, "(other)")
      .Method("op_LessThanOrEqual", [](V a, V b) { return a <= b; }, "(other)")
      .Method("op_Equality", [](V a, V b) { return a == b; }, "(other) Compares the components only")
      .Method("op_Inequality", [](V a, V b) { return a != b; }, "(other)")
      .Method("isZero", &Version::isZero, "True when all three components are 0")
      .Static("GetLocalVersion", &Version::GetLocalVersion, "version.txt of the area in use")
      .Static("GetInAppVersion", &Version::GetInAppVersion, "version.txt of the package");
}

}  // namespace shell
