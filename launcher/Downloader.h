#pragma once
// Fetches resource files named by version-list entries into the document area, a bounded
// number at a time, checks each file's MD5 and repeats the failed files in further passes
// until all have arrived. One DownloadTask fetches one file. Main thread only; the
// transfers run on the web-request thread and are polled once per frame. A Downloader is
// shared: its file tasks keep it alive while they run.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "launcher/FileVersion.h"
#include "platform/scene/Task.h"

namespace shell {

class DownloadTask {
 public:
  // Files of at least this size resume an interrupted transfer with a range request.
  static constexpr int64_t kResumeMinSize = 256 * 1024;

  DownloadTask(FileVersion remoteFile, std::string writeTo)
      : RemoteFile(std::move(remoteFile)), WriteTo(std::move(writeTo)) {}

  FileVersion RemoteFile;
  std::string WriteTo;
  int64_t DownloadedSize = 0;
  bool Success = false;
  std::string Error;

  // Fetches the file; `progress` receives byte increments. The body goes to WriteTo + ".part"
  // through the download file sink (written, hashed and checked on the transfer thread) and
  // replaces WriteTo only once its size and digest matched, so a target file is never a
  // part; a body longer than RemoteFile.Size fails at once. A WriteTo outside the document
  // area is refused (Error says so). Main thread.
  Task Start(std::function<void(int64_t increment)> progress);
  // Whether a Start of this task is under way (a task runs once at a time).
  bool running() const { return running_; }
  // True when the file exists and its MD5 equals `md5`; otherwise logs why and returns false.
  static bool CheckFile(const std::string& writeTo, const std::string& md5);
  // Writes `data` to `writeTo` (creating the directory) and checks its digest; a path
  // outside the document area is refused.
  static bool WriteFile(const std::string& writeTo, std::span<const uint8_t> data, const std::string& md5);

 private:
  bool running_ = false;
};

class Downloader : public std::enable_shared_from_this<Downloader> {
 public:
  using ProgressCallback = std::function<void(Downloader&)>;

  Downloader(int32_t maxDownload, std::string writePrefix);
  Downloader(int32_t maxDownload, std::vector<FileVersion> files, ProgressCallback progress, std::string writePrefix);

  int32_t MaxDownload = 5;
  std::deque<FileVersion> Files;
  std::string WritePrefix;
  int32_t TotalCount = 0;
  int32_t FinishedCount = 0;
  int64_t TotalSize = 0;
  int64_t FinishedSize = 0;
  int32_t downloading = 0;
  ProgressCallback Progress;
  std::function<void(const std::string& name)> onFileDownloaded;
  std::function<void(const std::string& name, float fraction)> onFileProgress;
  // Before a retry pass, wait for free space for the failed files; true shows the retry
  // dialog meanwhile (the foreground update), false only logs.
  bool WaitForSpaceShowsDialog = false;

  void AddTask(FileVersion fileVersion);
  void SetMaxDownload(int32_t n) { MaxDownload = n; }
  void OnFileDowloaded(std::function<void(const std::string&)> cb) { onFileDownloaded = std::move(cb); }
  void OnFileProgress(std::function<void(const std::string&, float)> cb) { onFileProgress = std::move(cb); }
  // Runs passes until every file arrived (one-shot), or forever (daemon). The file tasks
  // run on the launcher component.
  Task Start(bool isDaemon);
  // Full target path of a list entry under `writePrefix`.
  static std::string TargetPath(const std::string& writePrefix, const std::string& name);

 private:
  Task RunPass(bool isDaemon, bool retryPass);
  Task downloadFile(FileVersion remoteFile, std::shared_ptr<std::vector<FileVersion>> failedFiles);
};

}  // namespace shell
