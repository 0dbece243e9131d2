#pragma once
// UI packages packed into asset bundles by lumora-pack: the package `name` lies in the
// bundle "ui/<name in lower case>" as text assets ("package.json" and its pictures by file
// name). The bundle stays open while the package is in use. Main thread only.
#include <string>

namespace shell {

class UiBundlePackages {
 public:
  // Adds the package from its bundle (once; an added package of that name is kept) and
  // returns its id. Throws std::runtime_error when the bundle or its description is missing.
  static std::string AddPackage(const std::string& name);
  // Removes the package and releases its bundle; false when it was not added from a bundle.
  static bool RemovePackage(const std::string& name);
};

}  // namespace shell
