#include "launcher/SpaceCheck.h"

#include <sys/statvfs.h>

#include <cstdio>

#include "engine/Log.h"
#include "launcher/HULoading.h"
#include "platform/base/Settings.h"
#include "resources/KResourceModule.h"

namespace shell {

int64_t SpaceCheck::FreeBytes() {
  // A test or a cautious deployment may pretend the area is smaller than it is.
  const int64_t limit = Settings::GetInt("launcher.free_space_limit", -1);
  struct statvfs st {};
  if (::statvfs(KResourceModule::DocumentPath().c_str(), &st) != 0) return limit;
  const int64_t free = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  return limit >= 0 && limit < free ? limit : free;
}

int64_t SpaceCheck::NeededBytes(const std::vector<FileVersion>& files, const std::string& writePrefix) {
  int64_t sum = 0;
  for (const auto& f : files) sum += f.Size;
  return writePrefix.empty() ? sum : sum * 2;
}

Task SpaceCheck::WaitForSpace(std::vector<FileVersion> files, std::string writePrefix, bool foreground) {
  while (true) {
    const int64_t need = NeededBytes(files, writePrefix);
    const int64_t free = FreeBytes();
    if (need == 0 || free < 0 || free >= need) co_return;
    char mb[64];
    std::snprintf(mb, sizeof mb, "%.2f MB", static_cast<double>(need - free) / 1048576.0);
    const std::string text = "Not enough storage space: the update needs " + std::to_string(need) + " bytes, " +
                             std::to_string(free) + " are free; free " + mb + " and retry";
    Log::Warning(text);
    if (foreground) co_await HULoading::AlertRetryEnumerator(text, []() -> Task { co_return; });
    co_await WaitRealSeconds(1);
  }
}

}  // namespace shell
