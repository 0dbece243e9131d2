#include "launcher/DocumentArea.h"

#include <filesystem>
#include <system_error>

#include "engine/Log.h"
#include "resources/KResourceModule.h"

namespace shell {
namespace fs = std::filesystem;

bool DocumentArea::Contains(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(KResourceModule::DocumentPath()), ec);
  if (ec || root.empty()) return false;
  const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return false;
  auto r = root.begin(), p = resolved.begin();
  for (; r != root.end() && !r->empty(); ++r, ++p)
    if (p == resolved.end() || *p != *r) return false;
  // Something below the root, not the root itself (a trailing "" element is the same place).
  for (; p != resolved.end(); ++p)
    if (!p->empty()) return true;
  return false;
}

bool DocumentArea::Check(const std::string& path, std::string_view operation) {
  if (Contains(path)) return true;
  Log::Error("{0}: refused a path outside the document area: {1}", operation, path);
  return false;
}

}  // namespace shell
