#pragma once
// Checks on files the packer reads from the source folder: only regular files, and only
// ones that really lie inside the folder they are named from (no "..", no absolute path,
// no symbolic link leading out).
#include <filesystem>
#include <string>

#include "tools/lumora-pack/PackError.h"

namespace shell::pack {

// Whether `relative` (a path written in an input file) is relative and free of "..".
inline bool IsPlainRelativePath(const std::filesystem::path& relative) {
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  return true;
}

// `file` resolved through any symbolic links; throws PackError (prefixed by `what`) when it
// is missing, leads outside `root`, or is not a regular file.
inline std::filesystem::path InsideSourceFile(const std::filesystem::path& root, const std::filesystem::path& file,
                                              const std::string& what) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path real = fs::canonical(file, ec);
  if (ec) throw PackError(what + ": missing file " + file.string());
  fs::path base = fs::canonical(root, ec);
  if (ec) throw PackError(what + ": missing folder " + root.string());
  fs::path rel = real.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..")
    throw PackError(what + ": " + file.string() + " leads outside " + root.string() + " (to " + real.string() + ")");
  if (!fs::is_regular_file(real)) throw PackError(what + ": " + file.string() + " is not a regular file");
  return real;
}

}  // namespace shell::pack
