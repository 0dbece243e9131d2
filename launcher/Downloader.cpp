#include "launcher/Downloader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "engine/Util.h"
#include "launcher/DigestIndex.h"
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

Task DownloadTask::Start(std::function<void(int64_t)> progress) {
  int64_t lastDownloaded = 0;
  const std::string part = WriteTo + ".part";
  std::error_code ec;
  fs::create_directories(fs::path(WriteTo).parent_path(), ec);
  auto request = WebRequest::Get(RemoteFile.Url);
  request->SetDownloadFile(part);
  request->Send();
  while (!request->isDone()) {
    co_await WaitFrame();
    const float fraction = request->downloadProgress();
    if (fraction > 0) {
      DownloadedSize = static_cast<int64_t>(static_cast<double>(RemoteFile.Size) * fraction);
      if (DownloadedSize - lastDownloaded > 0) {
        if (progress) progress(DownloadedSize - lastDownloaded);
        lastDownloaded = DownloadedSize;
      }
    }
  }
  Log::Info("download Task downloadFile: {0} ", RemoteFile.Url);
  if (progress) progress(RemoteFile.Size - DownloadedSize);
  DownloadedSize = RemoteFile.Size;
  if (request->result() == WebRequest::Result::Success) {
    Success = CheckFile(part, RemoteFile.MD5);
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
  } else {
    Error = request->error().empty() ? FormatText("http error: {0}", request->responseCode()) : request->error();
    Log::Error("UpdateRes failed: " + RemoteFile.Url + " err: " + Error);
  }
  if (!Success) fs::remove(part, ec);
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
