#include "resources/DownloadTask.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <stdexcept>

#include "engine/Util.h"
#include "engine/WorkerPool.h"
#include "platform/base/CallOut.h"
#include "platform/scene/Engine.h"
#include "resources/DownloadManager.h"
#include "resources/FileTool.h"

namespace shell::GameEngine::Download {

namespace {

bool SameDigest(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The digest of a file on disk, "" when it cannot be read (any thread).
std::string FileDigest(const std::string& path) {
  try {
    return Util::md5file(path);
  } catch (const std::exception&) {
    return "";
  }
}

}  // namespace

// Chunks wait here in order; at most one pool job feeds them to the digest at a time.
struct DownloadFileSink::Hasher : std::enable_shared_from_this<Hasher> {
  std::mutex lock;
  std::condition_variable drained;
  std::deque<std::vector<uint8_t>> chunks, spare;  // spare: digested, kept for reuse
  size_t backlog = 0;
  bool draining = false, failed = false;
  Md5Digest md5;

  // Transfer thread.
  void Add(const uint8_t* data, size_t length) {
    std::unique_lock guard(lock);
    drained.wait(guard, [&] { return backlog < kHashBacklog; });
    if (spare.empty()) {
      chunks.emplace_back(data, data + length);
    } else {
      chunks.push_back(std::move(spare.front()));
      spare.pop_front();
      chunks.back().assign(data, data + length);
    }
    backlog += length;
    if (draining) return;
    draining = true;
    WorkerPool::Submit([self = shared_from_this()] { self->Drain(); });
  }
  // Pool thread.
  void Drain() {
    std::unique_lock guard(lock);
    while (!chunks.empty()) {
      std::vector<uint8_t> chunk = std::move(chunks.front());
      chunks.pop_front();
      guard.unlock();
      bool ok = true;
      try {
        md5.Update(chunk.data(), chunk.size());
      } catch (const std::exception&) {
        ok = false;
      }
      guard.lock();
      backlog -= chunk.size();
      if (spare.size() < 4) spare.push_back(std::move(chunk));
      failed = failed || !ok;
      drained.notify_all();
    }
    draining = false;
    drained.notify_all();
  }
  // Transfer thread, after the last Add: the digest, "" when it could not be computed.
  std::string Final() {
    std::unique_lock guard(lock);
    drained.wait(guard, [&] { return !draining; });
    if (failed) return "";
    try {
      return md5.HexFinal();
    } catch (const std::exception&) {
      return "";
    }
  }
};

DownloadFileSink::DownloadFileSink(Plan plan)
    : _plan(std::move(plan)),
      _md5(!_plan.md5.empty() && _plan.resumedFrom == 0 ? std::make_shared<Hasher>() : nullptr) {}

DownloadFileSink::~DownloadFileSink() { Close(); }

bool DownloadFileSink::Open() {
  if (_file) return true;
  std::error_code ec;
  if (_plan.resumedFrom > 0) {
    // The range is already asked for: a file that cannot be cut and reopened fails the attempt.
    std::filesystem::resize_file(_plan.tempPath, static_cast<uintmax_t>(_plan.resumedFrom), ec);
    if (!ec) _file = std::fopen(_plan.tempPath.c_str(), "r+b");
    if (_file && std::fseek(_file, 0, SEEK_END) != 0) {
      std::fclose(_file);
      _file = nullptr;
    }
  } else {
    std::filesystem::remove(_plan.tempPath, ec);
    const auto parent = std::filesystem::path(_plan.tempPath).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    _file = std::fopen(_plan.tempPath.c_str(), "w+bx");
  }
  if (!_file) _failed = true;
  return _file != nullptr;
}

bool DownloadFileSink::Write(const uint8_t* data, size_t length) {
  // Writes come from the transfer thread one after the other: the digest sees them in order
  // though it is fed outside the lock (the wait for it keeps no Close waiting).
  if (!WriteFile(data, length)) return false;
  if (_md5) _md5->Add(data, length);
  return true;
}

bool DownloadFileSink::WriteFile(const uint8_t* data, size_t length) {
  std::lock_guard lock(_lock);
  if (_closed || _failed) return false;
  if (_plan.stopPastSize && _plan.totalSize >= 0 &&
      static_cast<uint64_t>(_plan.resumedFrom + _written) + length > static_cast<uint64_t>(_plan.totalSize)) {
    _failed = true;
    _failure = Failure::PastSize;
    return false;
  }
  if (!Open()) {
    _failure = Failure::Write;
    return false;
  }
  if (std::fwrite(data, 1, length, _file) != length) {
    _failed = true;
    _failure = Failure::Write;
    return false;
  }
  _written += static_cast<int64_t>(length);
  return true;
}

void DownloadFileSink::Finish(bool success, int64_t status, uint64_t contentLength) {
  std::string digest;
  {
    std::lock_guard lock(_lock);
    if (_closed) return;
    _closed = true;
    if (!_failed && !Open()) _failed = true;  // an empty body still leaves a file
    if (_file && std::fclose(_file) != 0) _failed = true;
    _file = nullptr;
    if (_failed && _failure == Failure::None) _failure = Failure::Write;
    if (!_failed && !success) _failure = Failure::Incomplete;
    if (!success || _failed || !Verify(status, contentLength)) {
      _finished = true;
      return;
    }
  }
  // Outside the lock, so that a Close meanwhile is not kept waiting: the running digest once
  // the pool has caught up; a resumed file (or one whose digest failed) is read back.
  if (_md5) digest = _md5->Final();
  if (!_plan.md5.empty() && digest.empty()) digest = FileDigest(_plan.tempPath);
  std::lock_guard lock(_lock);
  _finished = true;
  if (!_plan.md5.empty() && !SameDigest(digest, _plan.md5)) {
    _failure = Failure::Digest;
    return;
  }
  // Dropped while the digest was read: the next attempt owns the temporary file now.
  if (_dropped) return;
  try {
    // A rename over the saved file replaces it in one step; elsewhere (another file system,
    // a missing folder) the file tool moves it.
    std::error_code ec;
    std::filesystem::rename(_plan.tempPath, _plan.savePath, ec);
    if (ec) Lumora::Utils::FileTool::MoveFile(_plan.tempPath, _plan.savePath);
    _moved = true;
  } catch (const std::exception&) {
    _moved = false;
    _failure = Failure::Move;
  }
}

bool DownloadFileSink::Verify(int64_t status, uint64_t contentLength) {
  const int64_t size = _plan.resumedFrom + _written;
  const int64_t expected =
      _plan.totalSize >= 0 ? _plan.totalSize : contentLength > 0 ? _plan.resumedFrom + static_cast<int64_t>(contentLength) : -1;
  if (status > 299 || (_plan.resumedFrom > 0 && status != 206)) {
    // A resumed attempt must have been answered with the requested part, not the whole file.
    _failure = Failure::Status;
    return false;
  }
  if (size != expected) {
    _failure = Failure::Size;
    return false;
  }
  return true;
}

void DownloadFileSink::Close() {
  std::lock_guard lock(_lock);
  _dropped = true;
  if (_closed) return;
  _closed = true;
  if (_file) std::fclose(_file);
  _file = nullptr;
}

bool DownloadFileSink::finished() {
  std::lock_guard lock(_lock);
  return _finished;
}

bool DownloadFileSink::moved() {
  std::lock_guard lock(_lock);
  return _moved;
}

DownloadFileSink::Failure DownloadFileSink::failure() {
  std::lock_guard lock(_lock);
  return _moved || _dropped ? Failure::None : _failure;
}

DownloadHandler::DownloadHandler(std::string key, std::string tempPath, std::string savePath, std::string md5,
                                 int64_t totalSize, std::span<uint8_t> buffer)
    : DownloadReceiver(buffer),
      _tempPath(std::move(tempPath)),
      _savePath(std::move(savePath)),
      _key(std::move(key)),
      _md5Value(std::move(md5)),
      DownTotalSize(totalSize) {}

DownloadHandler::~DownloadHandler() { Dispose(); }

void DownloadHandler::Start(int64_t resumeFrom) {
  Dispose();
  _resumedFrom = resumeFrom > 0 ? resumeFrom : 0;
  _sink = std::make_shared<DownloadFileSink>(
      DownloadFileSink::Plan{_tempPath, _savePath, _md5Value, DownTotalSize, _resumedFrom});
  DownloadedSize = _resumedFrom;
  _runFlag = true;
}

void DownloadHandler::Dispose() {
  _runFlag = false;
  if (_sink) _sink->Close();
  _sink.reset();
}

void DownloadHandler::ReceiveContentLength(uint64_t contentLength) {
  if (contentLength == 0) return;
  if (DownTotalSize < 0) DownTotalSize = _resumedFrom + static_cast<int64_t>(contentLength);
  if (EventDownTotalSize) EventDownTotalSize(_key, DownTotalSize);
  if (EventDownSize) EventDownSize(_key, static_cast<int64_t>(contentLength));
}

bool DownloadHandler::ReceiveData(const uint8_t* data, int32_t length) {
  if (!_runFlag) return false;
  if (!data || length <= 0) {
    if (EventDownFinish) EventDownFinish(_key, false);
    return false;
  }
  _bufferWritten = true;
  if (!_sink->Write(data, static_cast<size_t>(length))) throw std::runtime_error("cannot write " + _tempPath);
  Account(length);
  return true;
}

bool DownloadHandler::ReceiveWritten(int32_t length) {
  if (!_runFlag) return false;
  if (length > 0) Account(length);
  return true;
}

void DownloadHandler::Account(int32_t length) {
  DownloadedSize += length;
  DownPercent = static_cast<double>(DownloadedSize) / static_cast<double>(DownTotalSize);
  // The manager may end this attempt from the event: nothing of this object is used after it.
  if (EventDownPercent) EventDownPercent(_key, DownPercent, length);
}

void DownloadHandler::CompleteContent() {
  if (!_runFlag) return;
  // Without a transfer of its own (data handed in directly) the check runs here.
  if (!_sink->finished())
    _sink->Finish(true, request ? request->responseCode() : 200,
                  DownTotalSize > _resumedFrom ? static_cast<uint64_t>(DownTotalSize - _resumedFrom) : 0);
  const bool ok = _sink->moved();
  if (EventDownFinish) EventDownFinish(_key, ok);
}

DownloadTask::DownloadTask(const TaskInfo& info, const std::string& docPath)
    : SaveName(info.saveName),
      BundleName(info.bundleName),
      _resUrl(info.resUrl),
      _savePath(docPath + info.saveName),
      _tempPath(docPath + DownloadManager::DOWNLOAD_TMEP + info.saveName),
      _md5(info.md5),
      _totalSize(info.totalSize),
      _errorCount(info.errorCount),
      _callback(info.callback),
      _process(info.process) {}

DownloadTask::~DownloadTask() { Dispose(); }

void DownloadTask::Enable(DownloadManager& manager, Buffer buffer) {
  if (!buffer) throw std::logic_error("no receive buffer: SetTaskCore first");
  if (!_uriParsed) {
    if (_resUrl.find("://") == std::string::npos) throw std::invalid_argument("not an absolute URL: " + _resUrl);
    _uriParsed = true;
  }
  const int64_t resumeFrom = ResumeOffset();
  _interrupted = false;
  DropRequest();
  _buffIntPtr = std::move(buffer);
  _buffWritten = false;
  _downloadHandler = std::make_unique<DownloadHandler>(SaveName, _tempPath, _savePath, _md5, _totalSize,
                                                       std::span<uint8_t>(*_buffIntPtr));
  _www = WebRequest::Get(_resUrl);
  _downloadHandler->request = _www.get();
  _downloadHandler->Start(resumeFrom);
  if (resumeFrom > 0) {
    _www->SetRequestHeader("Range", "bytes=" + std::to_string(resumeFrom) + "-");
    _www->SetRequestHeader("If-Range", _validator);
  }
  _www->SetReceiver(_downloadHandler.get());
  const std::shared_ptr<DownloadManager> owner = manager.shared_from_this();
  _downloadHandler->EventDownFinish = [owner](const std::string& key, bool ok) { owner->OnComplete(key, ok); };
  _downloadHandler->EventDownPercent = [owner](const std::string& key, double percent, int32_t bytes) {
    owner->OnProcess(key, percent, bytes);
  };
  IsDowning = true;
  _disposed = false;
  _www->Send();
}

bool DownloadTask::Complete(bool success) {
  --_errorCount;
  if (_errorCount == 0 || success) {
    // A copy: the callback may dispose this task, which drops _callback.
    if (_callback) (void)CallOut(NoOwner{}, "download result callback", _callback, success);
    return true;
  }
  return false;
}

void DownloadTask::ReportProgress(double percent) {
  if (_process) (void)CallOut(NoOwner{}, "download progress callback", _process, BundleName, percent);
}

bool DownloadTask::RequestFailed() {
  if (!_www) return false;
  bool failed = !_www->error().empty() || _www->responseCode() > 299 || _www->isDone();
  // Cut off by the connection (no HTTP error): what arrived may be kept.
  if (failed) {
    _interrupted = _www->result() == WebRequest::Result::ConnectionError && _www->responseCode() < 300;
    _validator.clear();
    if (_interrupted) {
      const std::string etag = _www->responseHeader("ETag");
      _validator = !etag.empty() && !etag.starts_with("W/") ? etag : _www->responseHeader("Last-Modified");
    }
  }
  return failed;
}

int64_t DownloadTask::ResumeOffset() const {
  if (!_interrupted || _totalSize <= 0 || _validator.empty()) return 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(_tempPath, ec);
  if (ec || size == 0 || static_cast<int64_t>(size) >= _totalSize) return 0;
  return static_cast<int64_t>(size);
}

float DownloadTask::Progress() const { return _www ? _www->downloadProgress() : 0.0f; }

void DownloadTask::DropRequest() {
  if (_downloadHandler) _buffWritten = _buffWritten || _downloadHandler->bufferWritten();
  if (_www) _www->Dispose();
  if (_downloadHandler) _downloadHandler->Dispose();
  // This may run inside a callback of the request or its receiver: both go at the next frame.
  if (Engine* e = Engine::Current(); e && (_www || _downloadHandler)) {
    e->Post([w = std::shared_ptr<WebRequest>(std::move(_www)),
             h = std::shared_ptr<DownloadHandler>(std::move(_downloadHandler))] {});
  }
  _www.reset();
  _downloadHandler.reset();
}

void DownloadTask::Abort() {
  DropRequest();
  IsDowning = false;
}

void DownloadTask::Dispose() {
  DropRequest();
  IsDowning = false;
  _disposed = true;
  _resUrl.clear();
  SaveName.clear();
  _md5.clear();
  _callback = nullptr;
  _process = nullptr;
  _buffIntPtr.reset();
}

}  // namespace shell::GameEngine::Download
