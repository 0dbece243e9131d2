#pragma once
// Applies downloaded patches (zstd frames made against the earlier copy of a file as their
// reference prefix) on a worker thread of its own, never on the main thread. The main thread
// submits a job and polls for its result; the worker reads the base copy and the patch,
// writes the result into a temporary file and, when its size and MD5 are the listed ones,
// renames it over the target, then wakes the engine so that the result is taken up between
// frames. Jobs run one at a time, in submission order.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace shell {

class PatchApplier {
 public:
  struct Job {
    std::string basePath;   // the base copy in the document area (full path), or
    std::string inAppPath;  // the base copy in the package (relative to the in-app area)
    std::string baseMD5;    // what the base must still be
    std::string patchPath;  // the downloaded patch, whose digest was checked; removed afterwards
    std::string outPath;    // the temporary file the result is written to
    std::string targetPath;
    int64_t targetSize = 0;
    std::string targetMD5;
  };
  enum class Outcome {
    Pending,
    Applied,      // the target now holds the file
    BaseChanged,  // the base copy is gone, unreadable or no longer the patch's base
    BadPatch,     // the patch is unreadable, not a single frame of the target's size, or damaged
    WrongResult,  // the patch applied but the result is not the listed file
    WriteFailed,  // the temporary file could not be written (a full disk) or moved
    Dropped,      // the job was dropped before it finished
  };
  static const char* OutcomeName(Outcome outcome);

  // A submitted job as the main thread sees it. Dropping the last reference drops the job:
  // from then on the worker neither starts it nor moves its result into place.
  class Handle {
   public:
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Main thread: takes up finished jobs; true once this one has its outcome.
    bool Done();
    Outcome outcome() const { return outcome_; }
    const std::string& error() const { return error_; }

    struct State;
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}

   private:
    std::shared_ptr<State> state_;
    Outcome outcome_ = Outcome::Pending;
    std::string error_;
  };

  // Main thread: queues `job` for the worker (started on first use; it lives for the process).
  static std::unique_ptr<Handle> Submit(Job job);

  // Applies `patch` to `base` into the new file `outPath`, which holds the result of exactly
  // `size` bytes whose MD5 is `md5` when this returns Applied (the file is left for the
  // caller); otherwise `why` says what failed. Any thread.
  static Outcome Apply(std::span<const uint8_t> base, std::span<const uint8_t> patch, const std::string& outPath,
                       int64_t size, const std::string& md5, std::string& why);
};

}  // namespace shell
