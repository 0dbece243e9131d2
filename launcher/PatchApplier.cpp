#include "launcher/PatchApplier.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zstd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "engine/Md5Digest.h"
#include "launcher/PatchIndex.h"
#include "platform/base/RegularFile.h"
#include "platform/scene/Engine.h"
#include "resources/KResourceModule.h"

namespace shell {
namespace fs = std::filesystem;

struct PatchApplier::Handle::State {
  explicit State(Job j) : job(std::move(j)) {}
  const Job job;
  std::mutex lock;
  bool dropped = false;  // under lock: set by the main thread, read by the worker before it starts and moves
  // Written by the worker before the state is queued as finished; read by the main thread after.
  Outcome outcome = Outcome::Pending;
  std::string error;
  bool delivered = false;  // main thread: taken off the finished queue
};

namespace {

using State = PatchApplier::Handle::State;

std::string Md5Of(const void* data, size_t size) {
  Md5Digest digest;
  digest.Update(data, size);
  return digest.HexFinal();
}

// The worker and its two queues: jobs to run, jobs finished. Lives for the process (a job
// may still run while statics are destroyed at exit).
class Worker {
 public:
  static Worker& Get() {
    static Worker* worker = new Worker();
    return *worker;
  }

  void Submit(std::shared_ptr<State> state) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(state));
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
  }

  // Main thread: marks every finished job as delivered.
  void Deliver() {
    std::deque<std::shared_ptr<State>> finished;
    {
      std::lock_guard lock(mutex_);
      finished.swap(finished_);
    }
    for (auto& s : finished) s->delivered = true;
  }

 private:
  void Run() {
    while (true) {
      std::shared_ptr<State> state;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !jobs_.empty(); });
        state = std::move(jobs_.front());
        jobs_.pop_front();
      }
      Execute(*state);
      {
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(state));
      }
      // The waiting task takes the result up between frames rather than at the next one.
      Engine::Wake();
    }
  }

  static bool Dropped(State& s) {
    std::lock_guard lock(s.lock);
    return s.dropped;
  }

  static void Execute(State& s) {
    const PatchApplier::Job& job = s.job;
    std::error_code ec;
    try {
      s.outcome = Dropped(s) ? PatchApplier::Outcome::Dropped : Apply(s);
    } catch (const std::exception& e) {
      // The package reader throws when the host cannot give the file; memory may run out on
      // a large base. The file then comes whole.
      s.outcome = PatchApplier::Outcome::BaseChanged;
      s.error = std::string("the patch could not be applied: ") + e.what();
    }
    fs::remove(job.patchPath, ec);
    if (s.outcome != PatchApplier::Outcome::Applied) fs::remove(job.outPath, ec);
  }

  static PatchApplier::Outcome Apply(State& s) {
    using Outcome = PatchApplier::Outcome;
    const PatchApplier::Job& job = s.job;
    std::string why;
    std::optional<std::vector<uint8_t>> base;
    const auto limit = static_cast<uint64_t>(PatchIndex::kMaxFileBytes);
    if (!job.basePath.empty())
      base = RegularFile::Read(job.basePath, &why, limit);
    else
      base = CorvelAndroidPlugin::getAssetBytes(job.inAppPath);
    if (!base || base->size() > limit) {
      s.error = "the base copy cannot be read" + (why.empty() ? std::string() : ": " + why);
      return Outcome::BaseChanged;
    }
    if (Md5Of(base->data(), base->size()) != job.baseMD5) {
      s.error = "the base copy changed since the check";
      return Outcome::BaseChanged;
    }
    auto patch = RegularFile::Read(job.patchPath, &why, limit);
    if (!patch) {
      s.error = "the patch cannot be read: " + why;
      return Outcome::BadPatch;
    }
    Outcome outcome = PatchApplier::Apply(*base, *patch, job.outPath, job.targetSize, job.targetMD5, s.error);
    if (outcome != Outcome::Applied) return outcome;
    // Moved only while the job is wanted: a dropped attempt leaves the target to the next one.
    std::lock_guard lock(s.lock);
    if (s.dropped) return Outcome::Dropped;
    std::error_code ec;
    // The first file of a folder in the document area: its folder is made here.
    fs::create_directories(fs::path(job.targetPath).parent_path(), ec);
    fs::rename(job.outPath, job.targetPath, ec);
    if (ec) {
      s.error = "cannot move the result into place: " + ec.message();
      return Outcome::WriteFailed;
    }
    return Outcome::Applied;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<State>> jobs_, finished_;
  std::thread thread_;
};

// An output file of a known size, mapped for the decoder to write into; the space is taken
// before anything is written, so a full disk is an error here and not a fault later.
class MappedOutput {
 public:
  MappedOutput(const std::string& path, int64_t size, std::string& why) : size_(static_cast<size_t>(size)) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      why = "cannot create " + path + ": " + std::strerror(errno);
      return;
    }
    if (size_ == 0) return;
    if (const int rc = ::posix_fallocate(fd_, 0, static_cast<off_t>(size_)); rc != 0) {
      why = "cannot reserve " + std::to_string(size) + " bytes for " + path + ": " + std::strerror(rc);
      return;
    }
    void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
      why = "cannot map " + path + ": " + std::strerror(errno);
      return;
    }
    data_ = static_cast<uint8_t*>(p);
  }
  ~MappedOutput() { Close(); }
  MappedOutput(const MappedOutput&) = delete;
  MappedOutput& operator=(const MappedOutput&) = delete;
  bool ok() const { return fd_ >= 0 && (size_ == 0 || data_); }
  uint8_t* data() { return data_; }
  bool Close() {
    bool ok = true;
    if (data_) ok = ::munmap(data_, size_) == 0;
    data_ = nullptr;
    if (fd_ >= 0) ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    return ok;
  }

 private:
  size_t size_;
  int fd_ = -1;
  uint8_t* data_ = nullptr;
};

}  // namespace

const char* PatchApplier::OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Pending: return "pending";
    case Outcome::Applied: return "applied";
    case Outcome::BaseChanged: return "the local copy changed";
    case Outcome::BadPatch: return "a damaged patch";
    case Outcome::WrongResult: return "a wrong result";
    case Outcome::WriteFailed: return "a failed write";
    case Outcome::Dropped: return "dropped";
  }
  return "?";
}

PatchApplier::Outcome PatchApplier::Apply(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                                          const std::string& outPath, int64_t size, const std::string& md5,
                                          std::string& why) {
  // The frame must be one whole frame that says it makes exactly the listed bytes: nothing is
  // written for a patch of another file, and the decoder never writes past the mapping.
  const unsigned long long content = ZSTD_getFrameContentSize(patch.data(), patch.size());
  if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN ||
      content != static_cast<unsigned long long>(size)) {
    why = "the patch is not a frame of " + std::to_string(size) + " bytes";
    return Outcome::BadPatch;
  }
  const size_t frame = ZSTD_findFrameCompressedSize(patch.data(), patch.size());
  if (ZSTD_isError(frame) || frame != patch.size()) {
    why = "the patch is not a single whole frame";
    return Outcome::BadPatch;
  }
  MappedOutput out(outPath, size, why);
  if (!out.ok()) return Outcome::WriteFailed;
  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!dctx) {
    why = "no decoder";
    return Outcome::WriteFailed;
  }
  // A single pass writes straight into the mapping, which serves as the decoder's history:
  // the decoder allocates no window of its own, whatever the frame asks for.
  size_t result = ZSTD_DCtx_refPrefix(dctx.get(), base.data(), base.size());
  if (!ZSTD_isError(result) && size > 0)
    result = ZSTD_decompressDCtx(dctx.get(), out.data(), static_cast<size_t>(size), patch.data(), patch.size());
  if (ZSTD_isError(result)) {
    why = std::string("the patch does not apply: ") + ZSTD_getErrorName(result);
    return Outcome::BadPatch;
  }
  if (size > 0 && result != static_cast<size_t>(size)) {
    why = "the patch made " + std::to_string(result) + " bytes instead of " + std::to_string(size);
    return Outcome::BadPatch;
  }
  const std::string digest = size > 0 ? Md5Of(out.data(), static_cast<size_t>(size)) : Md5Of("", 0);
  if (!out.Close()) {
    why = "cannot write " + outPath;
    return Outcome::WriteFailed;
  }
  if (digest != md5) {
    why = "the result's MD5 is " + digest + ", not " + md5;
    return Outcome::WrongResult;
  }
  return Outcome::Applied;
}

PatchApplier::Handle::~Handle() {
  std::lock_guard lock(state_->lock);
  state_->dropped = true;
}

bool PatchApplier::Handle::Done() {
  if (outcome_ != Outcome::Pending) return true;
  Worker::Get().Deliver();
  if (!state_->delivered) return false;
  outcome_ = state_->outcome;
  error_ = state_->error;
  return true;
}

std::unique_ptr<PatchApplier::Handle> PatchApplier::Submit(Job job) {
  auto state = std::make_shared<Handle::State>(std::move(job));
  Worker::Get().Submit(state);
  return std::make_unique<Handle>(std::move(state));
}

}  // namespace shell
