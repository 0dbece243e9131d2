#pragma once
// One file fetched as a patch: the patch body is downloaded into a work file below the
// document area ("PatchTemp/"; written, hashed and checked against the index's size and
// digest on the transfer thread), then applied to the local copy on the patch worker
// (PatchApplier) into a temporary file that replaces the target only when its size and MD5
// are the listed ones. Stopping the task drops the attempt: nothing of it reaches the target
// afterwards. Main thread.
#include <cstdint>
#include <functional>
#include <string>

#include "launcher/FileVersion.h"
#include "launcher/PatchPlan.h"
#include "platform/scene/Task.h"

namespace shell {

class PatchFetch {
 public:
  struct Result {
    bool applied = false;  // the target now holds the listed file
    std::string error;     // why not
  };
  // Fetches `file` into `target` with `use`; `progress` receives increments of patch bytes
  // received (a failed attempt leaves the caller to take them back out).
  static Task Run(PatchPlan::Use use, FileVersion file, std::string target, std::function<void(int64_t)> progress,
                  Result& out);
  // The work directory in the current document area.
  static std::string WorkDir();
  // Removes the work files a stopped process left there (once per process and area; the
  // first attempt does it too).
  static void SweepStale();
};

}  // namespace shell
