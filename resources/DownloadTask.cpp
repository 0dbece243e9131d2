#include "resources/DownloadTask.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "engine/Util.h"
#include "platform/scene/Engine.h"
#include "resources/DownloadManager.h"
#include "resources/FileTool.h"

namespace shell::GameEngine::Download {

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
  std::error_code ec;
  _resumedFrom = 0;
  if (resumeFrom > 0) {
    std::filesystem::resize_file(_tempPath, static_cast<uintmax_t>(resumeFrom), ec);
    if (!ec) _writeStream = std::fopen(_tempPath.c_str(), "r+b");
    if (_writeStream && std::fseek(_writeStream, 0, SEEK_END) == 0) {
      _resumedFrom = resumeFrom;
    } else if (_writeStream) {
      std::fclose(_writeStream);
      _writeStream = nullptr;
    }
  }
  if (!_writeStream) {
    std::filesystem::remove(_tempPath, ec);
    Util::EnsureHaveDir(_tempPath);
    _writeStream = std::fopen(_tempPath.c_str(), "w+bx");
    if (!_writeStream) throw std::runtime_error("cannot create " + _tempPath);
  }
  DownloadedSize = _resumedFrom;
  _runFlag = true;
}

void DownloadHandler::Dispose() {
  _runFlag = false;
  if (_writeStream) std::fclose(_writeStream);
  _writeStream = nullptr;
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
  DownloadedSize += length;
  DownPercent = static_cast<double>(DownloadedSize) / static_cast<double>(DownTotalSize);
  if (std::fwrite(data, 1, static_cast<size_t>(length), _writeStream) != static_cast<size_t>(length))
    throw std::runtime_error("cannot write " + _tempPath);
  // The manager may end this attempt from the event: nothing of this object is used after it.
  if (EventDownPercent) EventDownPercent(_key, DownPercent, length);
  return true;
}

bool DownloadHandler::Verified() {
  if (DownloadedSize != DownTotalSize) return false;
  if (request && request->responseCode() > 299) return false;
  // A resumed attempt must have been answered with the requested part, not the whole file.
  if (_resumedFrom > 0 && (!request || request->responseCode() != 206)) return false;
  if (_md5Value.empty()) return true;
  std::string actual = Util::md5file(_tempPath);
  return std::equal(actual.begin(), actual.end(), _md5Value.begin(), _md5Value.end(),
                    [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

void DownloadHandler::CompleteContent() {
  if (!_runFlag) return;
  std::fclose(_writeStream);
  _writeStream = nullptr;
  bool ok = Verified();
  if (ok) Lumora::Utils::FileTool::MoveFile(_tempPath, _savePath);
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
  _downloadHandler = std::make_unique<DownloadHandler>(SaveName, _tempPath, _savePath, _md5, _totalSize,
                                                       std::span<uint8_t>(*_buffIntPtr));
  _www = WebRequest::Get(_resUrl);
  _downloadHandler->request = _www.get();
  _downloadHandler->Start(resumeFrom);
  if (resumeFrom > 0) _www->SetRequestHeader("Range", "bytes=" + std::to_string(resumeFrom) + "-");
  _www->SetReceiver(_downloadHandler.get());
  _downloadHandler->EventDownFinish = [&manager](const std::string& key, bool ok) { manager.OnComplete(key, ok); };
  _downloadHandler->EventDownPercent = [&manager](const std::string& key, double percent, int32_t bytes) {
    manager.OnProcess(key, percent, bytes);
  };
  IsDowning = true;
  _disposed = false;
  _www->Send();
}

bool DownloadTask::Complete(bool success) {
  --_errorCount;
  if (_errorCount == 0 || success) {
    if (_callback) _callback(success);
    return true;
  }
  return false;
}

bool DownloadTask::RequestFailed() {
  if (!_www) return false;
  bool failed = !_www->error().empty() || _www->responseCode() > 299 || _www->isDone();
  // Cut off by the connection (no HTTP error): what arrived may be kept.
  if (failed) _interrupted = _www->result() == WebRequest::Result::ConnectionError && _www->responseCode() < 300;
  return failed;
}

int64_t DownloadTask::ResumeOffset() const {
  if (!_interrupted || _totalSize <= 0) return 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(_tempPath, ec);
  if (ec || size == 0 || static_cast<int64_t>(size) >= _totalSize) return 0;
  return static_cast<int64_t>(size);
}

float DownloadTask::Progress() const { return _www ? _www->downloadProgress() : 0.0f; }

void DownloadTask::DropRequest() {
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
