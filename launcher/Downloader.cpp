#include "launcher/Downloader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/DigestIndex.h"
#include "launcher/SpaceCheck.h"
#include "platform/web/WebRequest.h"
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
  try {
    Util::WriteFile(writeTo, data, false);
  } catch (const std::exception& e) {
    Log::Error("WriteFile {0}: {1}", writeTo, e.what());
    return false;
  }
  return CheckFile(writeTo, md5);
}

namespace {

// Appends a response body to a file (the rest of an interrupted transfer).
class AppendReceiver : public DownloadReceiver {
 public:
  AppendReceiver(std::span<uint8_t> buffer, const std::string& path)
      : DownloadReceiver(buffer), file_(std::fopen(path.c_str(), "wb")) {}
  ~AppendReceiver() override { Close(); }
  bool ReceiveData(const uint8_t* data, int32_t length) override {
    return file_ && std::fwrite(data, 1, static_cast<size_t>(length), file_) == static_cast<size_t>(length);
  }
  bool Close() {
    bool ok = file_ && std::fflush(file_) == 0;
    if (file_) std::fclose(file_);
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

bool AppendFile(const std::string& from, const std::string& to) {
  std::FILE* in = std::fopen(from.c_str(), "rb");
  std::FILE* out = std::fopen(to.c_str(), "ab");
  bool ok = in && out;
  char buf[1 << 16];
  while (ok) {
    size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n == 0) break;
    ok = std::fwrite(buf, 1, n, out) == n;
  }
  if (in) std::fclose(in);
  if (out) ok = std::fclose(out) == 0 && ok;
  return ok;
}

}  // namespace

Task DownloadTask::Start(std::function<void(int64_t)> progress) {
  int64_t lastDownloaded = 0;
  const std::string part = WriteTo + ".part";
  const std::string rest = WriteTo + ".rest";
  std::error_code ec;
  fs::create_directories(fs::path(WriteTo).parent_path(), ec);
  // An interrupted transfer of a large file left its first bytes in the part file: ask for
  // the rest only. The URL names the content by its digest, so the bytes cannot belong to
  // another version; the answer's status tells a partial body (206) from a whole one.
  int64_t offset = 0;
  if (RemoteFile.Size >= kResumeMinSize && fs::is_regular_file(part, ec)) {
    offset = static_cast<int64_t>(fs::file_size(part, ec));
    if (ec || offset <= 0 || offset >= RemoteFile.Size) {
      fs::remove(part, ec);
      offset = 0;
    }
  }
  std::vector<uint8_t> buffer;
  std::unique_ptr<AppendReceiver> receiver;
  auto request = WebRequest::Get(RemoteFile.Url);
  if (offset > 0) {
    Log::Info("resuming {0} at byte {1}", RemoteFile.Url, offset);
    buffer.resize(1 << 16);
    receiver = std::make_unique<AppendReceiver>(std::span<uint8_t>(buffer), rest);
    request->SetRequestHeader("Range", "bytes=" + std::to_string(offset) + "-");
    request->SetReceiver(receiver.get());
  } else {
    request->SetDownloadFile(part);
  }
  request->Send();
  const double remaining = static_cast<double>(RemoteFile.Size - offset);
  while (!request->isDone()) {
    co_await WaitFrame();
    const float fraction = request->downloadProgress();
    if (fraction > 0) {
      DownloadedSize = offset + static_cast<int64_t>(remaining * fraction);
      if (DownloadedSize - lastDownloaded > 0) {
        if (progress) progress(DownloadedSize - lastDownloaded);
        lastDownloaded = DownloadedSize;
      }
    }
  }
  Log::Info("download Task downloadFile: {0} ", RemoteFile.Url);
  if (progress) progress(RemoteFile.Size - DownloadedSize);
  DownloadedSize = RemoteFile.Size;
  if (receiver) {
    receiver->Close();
    // 206: the rest follows the part; anything else is the whole body (or nothing usable).
    if (request->responseCode() == 206) AppendFile(rest, part);
    else if (request->result() == WebRequest::Result::Success) fs::rename(rest, part, ec);
    fs::remove(rest, ec);
  }
  if (request->result() == WebRequest::Result::Success) {
    // The digest of the arrived file is computed on the hashing threads, not in this frame.
    if (!fs::is_regular_file(part, ec)) {
      Log::Info("Write file failed: {0}, file not found", WriteTo);
    } else {
      auto digest = DigestIndex::HashOnPool(part);
      co_await WaitUntil([&digest] { return digest->done.load(std::memory_order_acquire); });
      Success = digest->md5 == RemoteFile.MD5;
      if (!Success) Log::Info("Write file failed: {0}, md5 not match", WriteTo);
    }
    if (Success) {
      fs::rename(part, WriteTo, ec);
      if (!ec) DigestIndex::Remember(WriteTo, RemoteFile.MD5);
      if (ec) {
        Success = false;
        Error = "rename failed: " + ec.message();
        Log::Error("UpdateRes failed: {0} err: {1}", RemoteFile.Url, Error);
      }
    } else {
      Error = "md5 not match";
    }
    if (!Success) fs::remove(part, ec);  // wrong bytes: the next pass starts over
  } else {
    Error = request->error().empty() ? FormatText("http error: {0}", request->responseCode()) : request->error();
    Log::Error("UpdateRes failed: " + RemoteFile.Url + " err: " + Error);
    // What arrived of a large file over a broken connection stays for the next attempt; an
    // error answer's body, or a small file, starts over.
    if (RemoteFile.Size < kResumeMinSize || request->result() != WebRequest::Result::ConnectionError)
      fs::remove(part, ec);
  }
  request.reset();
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
    co_await WaitFrame();
  }
}

Task Downloader::downloadFile(FileVersion remoteFile, std::shared_ptr<std::vector<FileVersion>> failedFiles) {
  auto self = shared_from_this();
  const std::string path = TargetPath(WritePrefix, remoteFile.Name);
  Log::Info("downloadFile: {0} ", path);
  DownloadTask task(remoteFile, path);
  co_await task.Start([this, &task](int64_t increment) {
    if (Progress) Progress(*this);
    if (onFileProgress)
      onFileProgress(task.RemoteFile.Name, task.RemoteFile.Size > 0 ? static_cast<float>(task.DownloadedSize) /
                                                                          static_cast<float>(task.RemoteFile.Size)
                                                                    : 1.0f);
    FinishedSize += increment;
  });
  downloading -= 1;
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
