#pragma once
// One queued background download (DownloadTask) and the receiver of one of its requests
// (DownloadHandler): the body streams into a temporary file below the document area, which
// replaces the saved file once the byte count (and the digest, when the task knows it) match.
// The file is written on the transfer thread through a DownloadFileSink, which has its digest
// kept on the worker pool as the bytes arrive; everything else is main thread only.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/Md5Digest.h"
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

// The temporary file of one attempt. Writes, the closing check and the move into place run
// on the transfer thread; the main thread reads the verdict and may Close (drop) the attempt
// at any time, after which nothing more is written or moved, so an attempt that was dropped
// while its transfer still ran never touches the file of the next one.
class DownloadFileSink final : public TransferSink {
 public:
  struct Plan {
    std::string tempPath, savePath;
    std::string md5;          // expected digest; empty: not checked
    int64_t totalSize = -1;   // expected size of the whole file; below 0: the announced length
    int64_t resumedFrom = 0;  // bytes of the temporary file kept from an earlier attempt
    // With a known totalSize: a body that would pass it fails the attempt at that write (on
    // the transfer thread, before anything past it is written).
    bool stopPastSize = false;
  };
  // Why an attempt's file was not moved into place.
  enum class Failure { None, Write, PastSize, Incomplete, Size, Status, Digest, Move };
  // The temporary file is opened with the first write (or at Finish): a fresh one replaces
  // any old file, a resumed one is cut to the kept bytes and appended to.
  explicit DownloadFileSink(Plan plan);
  ~DownloadFileSink() override;
  bool Write(const uint8_t* data, size_t length) override;
  // Closes the file and, when the whole file arrived (size, partial answer for a resumed
  // attempt, status, digest), moves it over the saved file.
  void Finish(bool success, int64_t status, uint64_t contentLength) override;
  // Drops the attempt: closes the file, nothing more is written or moved.
  void Close();
  bool finished();
  // After Finish: whether the file was verified and moved into place.
  bool moved();
  // Main thread, once the transfer has ended: why the file was not moved; None when it was,
  // or when the attempt was dropped.
  Failure failure();

 private:
  bool Verify(int64_t status, uint64_t contentLength);
  bool Open();
  bool WriteFile(const uint8_t* data, size_t length);
  // The running digest of a fresh (not resumed) file, fed on the worker pool so that the
  // transfer thread, which serves every transfer, only writes. Bounded: past kHashBacklog
  // bytes waiting, the transfer thread waits for the digest to catch up.
  struct Hasher;
  static constexpr size_t kHashBacklog = 8 << 20;
  std::mutex _lock;
  std::FILE* _file = nullptr;
  Plan _plan;
  std::shared_ptr<Hasher> _md5;
  int64_t _written = 0;
  bool _failed = false, _closed = false, _dropped = false, _finished = false, _moved = false;
  Failure _failure = Failure::None;
};

class DownloadHandler : public DownloadReceiver {
 public:
  DownloadHandler(std::string key, std::string tempPath, std::string savePath, std::string md5, int64_t totalSize,
                  std::span<uint8_t> buffer);
  ~DownloadHandler() override;

  // Starts accepting data into a fresh temporary file (replacing an old one); with
  // `resumeFrom` > 0 the first resumeFrom bytes of the existing one are kept and appended to.
  // The file itself is opened on the transfer thread, with the first data.
  void Start(int64_t resumeFrom = 0);
  // Closes the temporary file and stops accepting data.
  void Dispose();

  void ReceiveContentLength(uint64_t contentLength) override;
  bool ReceiveData(const uint8_t* data, int32_t length) override;
  bool ReceiveWritten(int32_t length) override;
  std::shared_ptr<TransferSink> Sink() override { return _runFlag ? _sink : nullptr; }
  void CompleteContent() override;
  bool bufferWritten() const { return _bufferWritten; }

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
  void Account(int32_t length);
  std::shared_ptr<DownloadFileSink> _sink;
  int64_t _resumedFrom = 0;
  bool _bufferWritten = false;  // data came through the receive buffer
};

class DownloadManager;

class DownloadTask {
 public:
  DownloadTask(const TaskInfo& info, const std::string& docPath);
  ~DownloadTask();
  DownloadTask(const DownloadTask&) = delete;
  DownloadTask& operator=(const DownloadTask&) = delete;

  // Starts one attempt with `buffer` as the receive buffer; the manager hears of it and is
  // kept alive by the attempt until it ends (a manager replaced by a newer one finishes the
  // downloads it runs).
  void Enable(DownloadManager& manager, Buffer buffer);
  // Counts one attempt; true when the task is finished for good (callback called). The
  // callback may dispose this task and its manager: the caller checks its own state after.
  bool Complete(bool success);
  // Hands progress to the task's progress callback (which may dispose the task).
  void ReportProgress(double percent);
  // Ends the current attempt without counting it.
  void Abort();
  void Dispose();

  // The current request's state, as the status step reads it.
  // Also notes whether a failed attempt was cut off by the connection.
  bool RequestFailed();
  float Progress() const;
  // Whether a request wrote into the lent buffer since Enable (data handed over through it
  // rather than through the file sink).
  bool BufferWritten() const { return _buffWritten || (_downloadHandler && _downloadHandler->bufferWritten()); }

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
  // error resumes with a range request when the expected size is known and the cut-off
  // response named its version (a strong ETag, else Last-Modified), sent back as If-Range so
  // that a file changed in between comes back whole rather than as a part of the new one;
  // the joined file must come back as a partial response and pass the size (and digest)
  // check, else the next attempt starts from zero.
  int64_t ResumeOffset() const;
  bool _interrupted = false;
  std::string _validator;  // If-Range value for resuming the interrupted attempt
  bool _buffWritten = false;
  std::unique_ptr<WebRequest> _www;
  std::unique_ptr<DownloadHandler> _downloadHandler;
  bool _uriParsed = false;
};

}  // namespace shell::GameEngine::Download
