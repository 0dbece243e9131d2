/*
 * Compares the bytes a set of files needs with the free bytes of the document area's file system
 * and holds a task back until they fit. NeededBytes and FreeBytes feed Shortfall, whose empty text
 * means that nothing is in the way; WaitForSpace repeats that check until it gets one.
 */
#include "launcher/SpaceCheck.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <functional>
#include <limits>

#include "engine/Log.h"
#include "launcher/HULoading.h"
#include "platform/base/Settings.h"
#include "resources/KResourceModule.h"

namespace shell {

int64_t SpaceCheck::FreeBytes() {
  // A test or a cautious deployment may pretend the area is smaller than it is.
  const int64_t limit = Settings::GetInt("launcher.free_space_limit", -1);
  struct statvfs st {};
  // When the call fails and no limit is set this gives -1, which Shortfall takes as unknown and
  // lets pass.
  if (::statvfs(KResourceModule::DocumentPath().c_str(), &st) != 0) return limit;
  const int64_t free = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  return limit >= 0 && limit < free ? limit : free;
}

int64_t SpaceCheck::NeededBytes(const std::vector<FileVersion>& files, const std::string& writePrefix) {
  // Sizes come from outside: the sum saturates instead of wrapping.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t sum = 0;
  for (const auto& f : files)
    if (f.Size > 0 && __builtin_add_overflow(sum, f.Size, &sum)) return kMax;
  if (writePrefix.empty()) return sum;
  // Compared with half the maximum because doubling first could overflow; 300 bytes with a prefix
  // need 600.
  return sum > kMax / 2 ? kMax : sum * 2;
}

std::string SpaceCheck::Shortfall(const std::vector<FileVersion>& files, const std::string& writePrefix) {
  const int64_t need = NeededBytes(files, writePrefix);
  const int64_t free = FreeBytes();
  if (need == 0 || free < 0 || free >= need) return {};
  char mb[64];
  std::snprintf(mb, sizeof mb, "%.2f MB", static_cast<double>(need - free) / 1048576.0);
  return "Not enough storage space: the update needs " + std::to_string(need) + " bytes, " + std::to_string(free) +
         " are free; free " + mb + " and retry";
}

Task SpaceCheck::WaitForSpace(std::vector<FileVersion> files, std::string writePrefix, bool foreground) {
  // The captures refer to parameters, which live in the coroutine's frame as long as the task
  // does.
  const std::function<std::string()> problem = [&files, &writePrefix] {
    std::string text = Shortfall(files, writePrefix);
    if (!text.empty()) Log::Warning(text);
    return text;
  };
  // In the background no alert is shown; the loop below asks again each second.
  if (foreground) co_await HULoading::AlertRetryUntil(problem);
  while (!problem().empty()) co_await WaitRealSeconds(1);
}

}  // namespace shell
