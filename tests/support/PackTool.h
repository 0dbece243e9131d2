#pragma once
// The real lumora-pack as the packer tests run it, and the file writer they build sources with.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace shell::test {

struct PackResult {
  int status;          // exit status (-1 when it did not exit normally)
  std::string output;  // stdout and stderr together
};

// Runs lumora-pack with `args` (a shell-quoted argument string).
inline PackResult RunPack(const std::string& args) {
  std::string cmd = std::string(LUMORA_BINARY_DIR) + "/tools/lumora-pack/lumora-pack " + args + " 2>&1";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, "cannot start lumora-pack"};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = ::pclose(p);
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, out};
}

// Writes `text` to `p`, creating its folders.
inline void WriteFile(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace shell::test
