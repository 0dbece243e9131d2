#include "launcher/PatchFetch.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "engine/Log.h"
#include "engine/Util.h"
#include "launcher/PatchApplier.h"
#include "platform/web/WebRequest.h"
#include "resources/DownloadTask.h"
#include "resources/KResourceModule.h"

namespace shell {
namespace fs = std::filesystem;

namespace {

using FileSink = GameEngine::Download::DownloadFileSink;

// Hands the patch body to the file sink on the transfer thread.
class PatchBodyReceiver final : public DownloadReceiver {
 public:
  explicit PatchBodyReceiver(std::shared_ptr<FileSink> sink) : DownloadReceiver(Unused()), sink_(std::move(sink)) {}
  // The transfer may still hold the sink: from here on it writes and moves nothing.
  ~PatchBodyReceiver() override { sink_->Close(); }
  bool ReceiveData(const uint8_t*, int32_t) override { return false; }
  std::shared_ptr<TransferSink> Sink() override { return sink_; }

 private:
  static std::span<uint8_t> Unused() {
    static uint8_t buffer[16 * 1024];
    return buffer;
  }
  std::shared_ptr<FileSink> sink_;
};

// The patch file of an attempt until it is handed to the worker, which removes it then.
struct PatchWorkFiles {
  std::string patch;
  bool handedOver = false;
  ~PatchWorkFiles() {
    if (handedOver) return;
    std::error_code ec;
    fs::remove(patch + ".part", ec);
    fs::remove(patch, ec);
  }
};

// Work files left by a process that was stopped during an attempt: removed once per document
// area, before any attempt of this process can own them.
void SweepOnce(const std::string& dir) {
  static auto* swept = new std::set<std::string>;
  if (!swept->insert(dir).second) return;
  std::error_code ec;
  fs::remove_all(dir, ec);
}

int64_t g_attempts = 0;

}  // namespace

std::string PatchFetch::WorkDir() { return KResourceModule::DocumentPath() + "PatchTemp/"; }

void PatchFetch::SweepStale() { SweepOnce(WorkDir()); }

Task PatchFetch::Run(PatchPlan::Use use, FileVersion file, std::string target, std::function<void(int64_t)> progress,
                     Result& out) {
  out = {};
  const std::string dir = WorkDir();
  SweepOnce(dir);
  std::error_code ec;
  fs::create_directories(dir, ec);
  // Named per attempt: a dropped attempt whose job still runs never shares a file with the next.
  const std::string stem = dir + Util::md5(target) + "-" + std::to_string(++g_attempts);
  PatchWorkFiles work{stem + ".patch"};
  const int64_t patchSize = use.patch.size;
  {
    auto sink = std::make_shared<FileSink>(
        FileSink::Plan{work.patch + ".part", work.patch, use.patch.patchMD5, patchSize, 0, true});
    PatchBodyReceiver receiver(sink);
    auto request = WebRequest::Get(use.url);
    request->SetReceiver(&receiver);
    request->Send();
    int64_t reported = 0;
    // A finished transfer is taken up in the wait between frames. Named: g++ 12 destroys
    // await temporaries twice.
    const std::function<bool()> transferEnded = [&request] { return request->isDone(); };
    while (!request->isDone()) {
      co_await WaitFrameOrBetween(transferEnded);
      const float fraction = std::min(1.0f, request->downloadProgress());
      const int64_t now = static_cast<int64_t>(static_cast<double>(patchSize) * fraction);
      if (now > reported) {
        if (progress) progress(now - reported);
        reported = now;
      }
    }
    if (progress && patchSize > reported) progress(patchSize - reported);
    if (request->result() != WebRequest::Result::Success || !sink->moved()) {
      using Failure = FileSink::Failure;
      const Failure why = sink->failure();
      out.error = why == Failure::Digest                             ? "the patch's MD5 does not match the index"
                  : why == Failure::Size || why == Failure::PastSize ? "the patch is not the indexed size"
                  : request->result() == WebRequest::Result::Success ? "the patch could not be stored"
                  : !request->error().empty()                        ? request->error()
                                              : FormatText("http error: {0}", request->responseCode());
      co_return;
    }
  }
  PatchApplier::Job job;
  job.basePath = use.basePath;
  job.inAppPath = use.inAppPath;
  job.baseMD5 = use.patch.baseMD5;
  job.patchPath = work.patch;
  job.outPath = stem + ".out";
  job.targetPath = target;
  job.targetSize = file.Size;
  job.targetMD5 = file.MD5;
  work.handedOver = true;
  Log::Info("applying the patch for {0}", file.Name);
  const std::unique_ptr<PatchApplier::Handle> handle = PatchApplier::Submit(std::move(job));
  PatchApplier::Handle* h = handle.get();
  const std::function<bool()> applied = [h] { return h->Done(); };
  while (!h->Done()) co_await WaitFrameOrBetween(applied);
  if (h->outcome() == PatchApplier::Outcome::Applied) {
    out.applied = true;
    co_return;
  }
  out.error = std::string(PatchApplier::OutcomeName(h->outcome())) + ": " + h->error();
}

}  // namespace shell
