#include "launcher/Downloader.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/DigestIndex.h"
#include "launcher/DocumentArea.h"
#include "launcher/PatchFetch.h"
#include "launcher/SpaceCheck.h"
#include "platform/web/WebRequest.h"
#include "resources/DownloadTask.h"
#include "resources/KResourceModule.h"
#include "telemetry/AnalyzeReport.h"

namespace shell {
namespace fs = std::filesystem;

bool DownloadTask::CheckFile(const std::string& writeTo, const std::string& md5) {
  std::error_code ec;
  if (!fs::is_regular_file(writeTo, ec)) {
    Log::Info("Write file failed: {0}, file not found", writeTo);
    return false;
  }
  if (Util::md5file(writeTo) != md5) {
    Log::Info("Write file failed: {0}, md5 not match", writeTo);
    return false;
  }
  return true;
}

bool DownloadTask::WriteFile(const std::string& writeTo, std::span<const uint8_t> data, const std::string& md5) {
  if (!DocumentArea::Check(writeTo, "DownloadTask.WriteFile")) return false;
  try {
    Util::WriteFile(writeTo, data, false);
  } catch (const std::exception& e) {
    Log::Error("WriteFile {0}: {1}", writeTo, e.what());
    return false;
  }
  return CheckFile(writeTo, md5);
}

namespace {

using FileSink = GameEngine::Download::DownloadFileSink;

// Hands the body to the file sink, which writes, hashes, checks and moves it on the transfer
// thread; the main thread only hears how many bytes went there.
class SinkReceiver final : public DownloadReceiver {
 public:
  explicit SinkReceiver(std::shared_ptr<FileSink> sink) : DownloadReceiver(Unused()), sink_(std::move(sink)) {}
  // The transfer may still hold the sink: from here on it writes and moves nothing.
  ~SinkReceiver() override { sink_->Close(); }
  bool ReceiveData(const uint8_t*, int32_t) override { return false; }
  std::shared_ptr<TransferSink> Sink() override { return sink_; }

 private:
  // The body never passes through the buffer; its length sets how often the main thread
  // hears of written bytes.
  static std::span<uint8_t> Unused() {
    static uint8_t buffer[64 * 1024];
    return buffer;
  }
  std::shared_ptr<FileSink> sink_;
};

// Target files being downloaded: two transfers into one file would move each other's bytes
// into place. Main thread; kept for the whole process.
std::set<std::string>& InFlight() {
  static auto* paths = new std::set<std::string>;
  return *paths;
}

// Holds a target file for one transfer; released when the transfer ends or is stopped.
class TargetClaim {
 public:
  explicit TargetClaim(const std::string& path) : path_(Key(path)), held_(InFlight().insert(path_).second) {}
  ~TargetClaim() {
    if (held_) InFlight().erase(path_);
  }
  TargetClaim(const TargetClaim&) = delete;
  TargetClaim& operator=(const TargetClaim&) = delete;
  bool held() const { return held_; }

 private:
  static std::string Key(const std::string& path) {
    std::error_code ec;
    auto resolved = fs::weakly_canonical(path, ec);
    return ec ? path : resolved.string();
  }
  std::string path_;
  bool held_;
};

}  // namespace

Task DownloadTask::Start(std::function<void(int64_t)> progress) {
  if (running_) throw std::logic_error("DownloadTask.Start: the task is running");
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }  // also when the task is stopped
  } running(running_);
  int64_t lastDownloaded = 0;
  auto report = [&](int64_t increment) {
    if (progress) progress(increment);
  };
  if (RemoteFile.Size < 0 || !DocumentArea::Check(WriteTo, "DownloadTask")) {
    Error = RemoteFile.Size < 0 ? "a negative size" : "refused a path outside the document area: " + WriteTo;
    Log::Error("UpdateRes failed: " + RemoteFile.Url + " err: " + Error);
    co_return;
  }
  const TargetClaim claim(WriteTo);
  if (!claim.held()) {
    Error = "another download writes " + WriteTo;
    Log::Error("UpdateRes failed: " + RemoteFile.Url + " err: " + Error);
    co_return;
  }
  Success = false;
  Error.clear();
  DownloadedSize = 0;
  if (Patch) {
    // Named: g++ 12 destroys temporaries that own memory inside a co_await expression twice.
    const PatchPlan::Use use = *Patch;
    const std::function<void(int64_t)> onPatchBytes = [&](int64_t increment) {
      DownloadedSize += increment;
      lastDownloaded = DownloadedSize;
      report(increment);
    };
    PatchFetch::Result patched;
    co_await PatchFetch::Run(use, RemoteFile, WriteTo, onPatchBytes, patched);
    if (patched.applied) {
      Log::Info("patched {0}: {1} bytes of patch for {2} bytes", WriteTo, use.patch.size, RemoteFile.Size);
      DigestIndex::Remember(WriteTo, RemoteFile.MD5);
      report(RemoteFile.Size - DownloadedSize);
      DownloadedSize = RemoteFile.Size;
      Success = Patched = true;
      co_return;
    }
    Log::Warning("patch for {0} not used ({1}): fetching the whole file", RemoteFile.Name, patched.error);
    PatchFailed = true;
    const int64_t counted = DownloadedSize;
    DownloadedSize = lastDownloaded = 0;
    report(-counted);
  }
  const std::string part = WriteTo + ".part";
  std::error_code ec;
  // An interrupted transfer of a large file left its first bytes in the part file: ask for
  // the rest only. The URL names the content by its digest, so the bytes cannot belong to
  // another version; the rest must come as a partial answer (206), else the attempt fails
  // and the next one starts over.
  int64_t offset = 0;
  if (RemoteFile.Size >= kResumeMinSize && fs::is_regular_file(part, ec)) {
    offset = static_cast<int64_t>(fs::file_size(part, ec));
    if (ec || offset <= 0 || offset >= RemoteFile.Size) {
      fs::remove(part, ec);
      offset = 0;
    }
  }
  // No more than the listed size is ever written: a longer body fails at the write past it.
  auto sink = std::make_shared<FileSink>(FileSink::Plan{part, WriteTo, RemoteFile.MD5, RemoteFile.Size, offset, true});
  SinkReceiver receiver(sink);
  auto request = WebRequest::Get(RemoteFile.Url);
  if (offset > 0) {
    Log::Info("resuming {0} at byte {1}", RemoteFile.Url, offset);
    request->SetRequestHeader("Range", "bytes=" + std::to_string(offset) + "-");
  }
  request->SetReceiver(&receiver);
  request->Send();
  const double remaining = static_cast<double>(RemoteFile.Size - offset);
  // A finished transfer (its file already checked on the transfer thread) is taken up in the
  // wait between frames, not a frame later. Named: g++ 12 destroys await temporaries twice.
  const std::function<bool()> transferEnded = [&request] { return request->isDone(); };
  while (!request->isDone()) {
    co_await WaitFrameOrBetween(transferEnded);
    const float fraction = request->downloadProgress();
    if (fraction > 0) {
      DownloadedSize = offset + static_cast<int64_t>(remaining * std::min(1.0f, fraction));
      if (DownloadedSize - lastDownloaded > 0) {
        report(DownloadedSize - lastDownloaded);
        lastDownloaded = DownloadedSize;
      }
    }
  }
  Log::Info("download Task downloadFile: {0} ", RemoteFile.Url);
  report(RemoteFile.Size - DownloadedSize);
  DownloadedSize = RemoteFile.Size;
  using Failure = FileSink::Failure;
  const Failure why = sink->failure();
  const std::string status = FormatText("http error: {0}", request->responseCode());
  if (request->result() == WebRequest::Result::Success) {
    Success = sink->moved();
    if (Success) {
      DigestIndex::Remember(WriteTo, RemoteFile.MD5);
    } else if (why == Failure::Digest) {
      // The file arrived whole but is not the listed one: the request itself had no error.
      Log::Info("Write file failed: {0}, md5 not match", WriteTo);
    } else {
      Error = why == Failure::Size     ? FormatText("the body is not the listed {0} bytes", RemoteFile.Size)
              : why == Failure::Status ? status
                                       : "cannot write " + WriteTo;
      Log::Error("UpdateRes failed: " + RemoteFile.Url + " err: " + Error);
    }
    if (!Success) fs::remove(part, ec);  // wrong bytes: the next pass starts over
  } else {
    Error = why == Failure::PastSize ? FormatText("the body is more than the listed {0} bytes", RemoteFile.Size)
            : request->error().empty() ? status
                                       : request->error();
    Log::Error("UpdateRes failed: " + RemoteFile.Url + " err: " + Error);
    // What arrived of a large file over a broken connection stays for the next attempt; an
    // error answer's body, an overlong one or a small file starts over.
    if (RemoteFile.Size < kResumeMinSize || request->result() != WebRequest::Result::ConnectionError ||
        why == Failure::PastSize)
      fs::remove(part, ec);
  }
}

Downloader::Downloader(int32_t maxDownload, std::string writePrefix)
    : MaxDownload(maxDownload), WritePrefix(std::move(writePrefix)) {}

Downloader::Downloader(int32_t maxDownload, std::vector<FileVersion> files, ProgressCallback progress,
                       std::string writePrefix)
    : MaxDownload(maxDownload),
      Files(files.begin(), files.end()),
      WritePrefix(std::move(writePrefix)),
      TotalCount(static_cast<int32_t>(files.size())),
      Progress(std::move(progress)) {}

void Downloader::AddTask(FileVersion fileVersion) {
  const bool sort = fileVersion.Priority > 0;
  TotalSize += fileVersion.Size;
  Files.push_back(std::move(fileVersion));
  if (sort)
    std::stable_sort(Files.begin(), Files.end(),
                     [](const FileVersion& a, const FileVersion& b) { return a.Priority < b.Priority; });
  TotalCount += 1;
}

std::string Downloader::TargetPath(const std::string& writePrefix, const std::string& name) {
  std::string path = KResourceModule::DocumentPath();
  if (!writePrefix.empty()) path += writePrefix + "/";
  return path + KResourceModule::BundlesPathRelative + name;
}

Task Downloader::Start(bool isDaemon) { return RunPass(isDaemon, false); }

Task Downloader::RunPass(bool isDaemon, bool retryPass) {
  auto self = shared_from_this();  // the file tasks and this pass keep the downloader alive
  TotalCount = static_cast<int32_t>(Files.size());
  FinishedCount = 0;
  // A retry pass fetches files whose sizes are already counted (their bytes were taken out
  // of FinishedSize when they failed), so progress still ends at TotalSize.
  if (!retryPass)
    for (const auto& f : Files) TotalSize += f.Size;
  downloading = 0;
  auto failed = std::make_shared<std::vector<FileVersion>>();
  bool idle = false;
  const std::function<bool()> passEnded = [this, isDaemon] { return !isDaemon && Files.empty() && downloading == 0; };
  while (true) {
    if (!idle && Files.empty() && downloading == 0) {
      if (isDaemon) {
        co_await WaitSeconds(1);
        idle = true;
        continue;
      }
      if (FinishedCount == TotalCount) co_return;
      Log::Warning("UpdateRes not complete! remaining: {0}", TotalCount - FinishedCount);
      if (failed->empty()) co_return;
      Files.assign(failed->begin(), failed->end());
      co_await WaitSeconds(1);
      // A write that failed for lack of space fails again until space is made.
      co_await SpaceCheck::WaitForSpace(std::vector<FileVersion>(Files.begin(), Files.end()), WritePrefix,
                                        WaitForSpaceShowsDialog);
      co_await RunPass(false, true);
      co_return;
    }
    idle = false;
    Log::Warning("Files.Count: {0}", static_cast<int64_t>(Files.size()));
    Log::Warning("downloading: {0}", downloading);
    Log::Warning("MaxDownload: {0}", MaxDownload);
    if (!Files.empty() && downloading < MaxDownload) {
      downloading += 1;
      FileVersion next = std::move(Files.front());
      Files.pop_front();
      Component* host = TaskHosts::Launcher();
      if (host) host->StartTask(downloadFile(std::move(next), failed));
      else {
        downloading -= 1;
        failed->push_back(std::move(next));
        Log::Error("Downloader: no launcher component to run downloads on");
      }
    }
    // One new file per frame; the end of a one-shot pass is seen between frames too.
    co_await WaitFrameOrBetween(passEnded);
  }
}

Task Downloader::downloadFile(FileVersion remoteFile, std::shared_ptr<std::vector<FileVersion>> failedFiles) {
  auto self = shared_from_this();
  const std::string path = TargetPath(WritePrefix, remoteFile.Name);
  Log::Info("downloadFile: {0} ", path);
  DownloadTask task(remoteFile, path);
  if (Patches) task.Patch = Patches->For(remoteFile);
  co_await task.Start([this, &task](int64_t increment) {
    if (Progress) Progress(*this);
    if (onFileProgress)
      onFileProgress(task.RemoteFile.Name, task.RemoteFile.Size > 0 ? static_cast<float>(task.DownloadedSize) /
                                                                          static_cast<float>(task.RemoteFile.Size)
                                                                    : 1.0f);
    FinishedSize += increment;
  });
  downloading -= 1;
  if (task.PatchFailed) Patches->Failed(remoteFile.Name);
  if (task.Patched) {
    PatchedCount += 1;
    PatchedBytes += task.Patch->patch.size;
    PatchedFileBytes += remoteFile.Size;
  }
  if (task.Success) {
    FinishedCount += 1;
    if (Progress) Progress(*this);
    if (onFileDownloaded) onFileDownloaded(remoteFile.Name);
  } else {
    FinishedSize -= task.DownloadedSize;
    if (Progress) Progress(*this);
    failedFiles->push_back(remoteFile);
    AnalyzeReport::TrackNetState("resource_update_fail", "", "", -1, "");
    Log::Info("UpdateRes failed: " + remoteFile.Name + " err: " + task.Error);
  }
}

}  // namespace shell
