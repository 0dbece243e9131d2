#pragma once
// Background downloads of further resource files while the game runs: a table of tasks keyed
// by the saved file's name, at most _maxDownCore requests at once in priority order (larger
// DownOrder first; a script may push one task ahead of running ones), progress throttled to
// one script call per 15 chunks, the overall speed as the bus event "DownSpeedEvent" at most
// once a second, retries within each task's attempt budget. The scheduling loop is a task on
// the launcher's component. Transfers run on the web-request layer's transfer thread; all of
// this runs on the main thread.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/CallOut.h"
#include "platform/scene/Component.h"
#include "platform/scene/Object.h"
#include "platform/scene/Task.h"
#include "resources/DownloadTask.h"

namespace shell::GameEngine::Download {

class DownloadManager : public std::enable_shared_from_this<DownloadManager> {
 public:
  static constexpr const char* DOWN_SPEED_EVENT = "DownSpeedEvent";
  static constexpr const char* DOWNLOAD_TMEP = "DownloadTemp/";
  static constexpr int CONST_BYTES = 1024;

  // The script function DownLoadResByLua hands a resource path to, with the caller's callback
  // as the caller gave it (`cb`: a script's function, or a native callable) and a native
  // function of one string that calls it (`done`).
  using LoadResFun = std::function<void(const std::string& resPath, const std::any& cb,
                                        const std::function<void(const std::string&)>& done)>;

  DownloadManager();
  ~DownloadManager();

  // Disposes every manager still alive, the current one and those that InitDownTask replaced
  // while their downloads ran (end of the session, before the transfer service stops).
  static void DisposeAll();
  // Managers alive now (diagnostics, tests).
  static size_t LiveCount();

  void SetTaskCore(int core, int kbs);
  // Queues a task; a name already queued keeps its first record. Nothing starts here.
  void Enqueue(const TaskInfo& taskInfo);
  void TaskUpDateOrder(const std::string& saveName, double timestamp, bool manualFirst);
  void ReStartDown();
  void StopDown();
  void Dispose();
  void LoadResByLua(const std::string& resPath, const std::any& cb, const std::function<void(const std::string&)>& done);

  // Receiver events of the running tasks. Each may call a script that clears, replaces or
  // disposes this manager; nothing of it is touched after that.
  void OnProcess(const std::string& name, double percent, int32_t chunkBytes);
  void OnComplete(const std::string& name, bool success);
  // Whether Dispose ran.
  bool Disposed() const { return _disposed; }

  int Max_Buff_Size = 0;
  int _percentCall = 15;
  int _percentFrame = 0;
  int _maxDownCore = 4;
  LoadResFun _loadResJionLuaDynamicLoad;

  // State views for diagnostics and tests.
  bool Running() const { return static_cast<bool>(_loop); }
  bool RunFlag() const { return _runFlag; }
  size_t TaskCount() const { return _taskMap.size(); }
  size_t DowningCount() const { return _downingTask.size(); }
  const DownloadTask* FindTask(const std::string& saveName) const;
  std::vector<std::string> DowningNames() const;
  size_t BufferCount() const { return _buffMap ? _buffMap->size() : 0; }

 private:
  using TaskList = std::vector<std::pair<std::string, std::shared_ptr<DownloadTask>>>;
  static Task Loop(std::shared_ptr<DownloadManager> self);
  void StartStep();
  void StatusStep();
  void StartNextTask(TaskList& table);
  void ManualFirstStep();
  Buffer TakeBuffer();
  // Fills the buffer with zeros and marks it free; one that no request wrote into is still
  // all zeros and is not filled again.
  void ReturnBuffer(Buffer& buffer, bool written = true);
  void AbortRunning(const std::shared_ptr<DownloadTask>& task);
  double WatchMs() const;

  // Ends with Dispose or destruction: what a script callback did shows in it.
  LifeToken _life;
  bool _disposed = false;
  int64_t _downSpeed = 0;
  double _watchStart = -1;  // engine real time (s) the speed window began; negative: stopped
  bool _runFlag = true;
  Ref<Component> _loopHost;
  TaskHandle _loop;
  TaskList _taskMap;
  TaskList _manualFirstTasks;
  std::vector<std::shared_ptr<DownloadTask>> _downingTask;
  std::unique_ptr<std::vector<std::pair<Buffer, bool>>> _buffMap;
};

}  // namespace shell::GameEngine::Download
