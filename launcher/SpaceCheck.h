#pragma once
// Free space of the document area against the bytes a download will write. Main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "launcher/FileVersion.h"
#include "platform/scene/Task.h"

namespace shell {

class SpaceCheck {
 public:
  // Bytes free for this user in the document area; -1 when unknown.
  static int64_t FreeBytes();
  // Bytes the files need: their sizes, twice for staged files (they are copied in later);
  // the largest int64 when that does not fit.
  static int64_t NeededBytes(const std::vector<FileVersion>& files, const std::string& writePrefix);
  // What the player is told when the space is short, "" when it is there.
  static std::string Shortfall(const std::vector<FileVersion>& files, const std::string& writePrefix);
  // Ends once the space is there. A shortfall is logged and checked again every second; in
  // the foreground the retry dialog shows the space needed meanwhile, and its Retry checks
  // at once.
  static Task WaitForSpace(std::vector<FileVersion> files, std::string writePrefix, bool foreground);
};

}  // namespace shell
