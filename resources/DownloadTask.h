#pragma once
// One queued background download (DownloadTask) and the receiver of one of its requests
// (DownloadHandler): the body streams into a temporary file below the document area, which
// replaces the saved file once the byte count (and the digest, when the task knows it) match.
// Main thread only.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/web/WebRequest.h"

namespace shell::GameEngine::Download {

// A task as a script describes it.
struct TaskInfo {
  std::string saveName;
  std::string bundleName;
  std::string resUrl;
  std::string md5;
  int64_t totalSize = -1;
  int32_t errorCount = 0;
  std::function<void(bool success)> callback;
  std::function<void(const std::string& bundleName, double percent)> process;
};

using Buffer = std::shared_ptr<std::vector<uint8_t>>;

class DownloadHandler : public DownloadReceiver {
 public:
  DownloadHandler(std::string key, std::string tempPath, std::string savePath, std::string md5, int64_t totalSize,
                  std::span<uint8_t> buffer);
  ~DownloadHandler() override;

  // Opens a fresh temporary file (deleting an old one) and starts accepting data; with
  // `resumeFrom` > 0 keeps the first resumeFrom bytes of the existing one and appends.
  void Start(int64_t resumeFrom = 0);
  // Closes the temporary file and stops accepting data.
  void Dispose();

  void ReceiveContentLength(uint64_t contentLength) override;
  bool ReceiveData(const uint8_t* data, int32_t length) override;
  void CompleteContent() override;

  // The request this receiver serves: a final status above 299 is a failed attempt.
  const WebRequest* request = nullptr;
  bool _runFlag = false;
  std::string _tempPath, _savePath, _key, _md5Value;
  int64_t DownloadedSize = 0;
  int64_t DownTotalSize = 0;
  double DownPercent = 0;
  std::function<void(const std::string& key, int64_t size)> EventDownTotalSize, EventDownSize;
  std::function<void(const std::string& key, double percent, int32_t chunkBytes)> EventDownPercent;
  std::function<void(const std::string& key, bool success)> EventDownFinish;

 private:
  bool Verified();
  std::FILE* _writeStream = nullptr;
  int64_t _resumedFrom = 0;
};

class DownloadManager;

class DownloadTask {
 public:
  DownloadTask(const TaskInfo& info, const std::string& docPath);
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  // Starts one attempt with `buffer` as the receive buffer; the manager hears of it.
  void Enable(DownloadManager& manager, Buffer buffer);
  // Counts one attempt; true when the task is finished for good (callback called).
  bool Complete(bool success);
  // Ends the current attempt without counting it.
  void Abort();
  void Dispose();

  // The current request's state, as the status step reads it.
  // Also notes whether a failed attempt was cut off by the connection.
  bool RequestFailed();
  float Progress() const;

  std::string SaveName;
  std::string BundleName;
  double DownOrder = 0;
  bool IsDowning = false;
  std::string _resUrl, _savePath, _tempPath, _md5;
  int64_t _totalSize = -1;
  int32_t _errorCount = 0;
  std::function<void(bool)> _callback;
  std::function<void(const std::string&, double)> _process;
  Buffer _buffIntPtr;
  bool _disposed = false;

 private:
  void DropRequest();
  // Bytes of the temporary file the next attempt may keep: an attempt cut off by a transfer
  // error resumes with a range request when the expected size is known; the joined file must
  // then come back as a partial response and pass the size (and digest) check, else the next
  // attempt starts from zero.
  int64_t ResumeOffset() const;
  bool _interrupted = false;
  std::unique_ptr<WebRequest> _www;
  std::unique_ptr<DownloadHandler> _downloadHandler;
  bool _uriParsed = false;
};

}  // namespace shell::GameEngine::Download
