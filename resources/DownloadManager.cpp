#include "resources/DownloadManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "engine/XLuaEvent.h"
#include "platform/base/Format.h"
#include "platform/scene/Engine.h"
#include "platform/web/Reachability.h"
#include "resources/ResMgr.h"

namespace shell::GameEngine::Download {
namespace {

template <class List>
auto FindIn(List& list, const std::string& name) {
  return std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.first == name; });
}

double EngineSeconds() {
  Engine* e = Engine::Current();
  return e ? e->realtimeSinceStartup() : 0.0;
}

// Every manager alive (main thread). Never destroyed: a manager may still go at exit.
std::vector<DownloadManager*>& Live() {
  static auto* live = new std::vector<DownloadManager*>();
  return *live;
}

}  // namespace

DownloadManager::DownloadManager() { Live().push_back(this); }

DownloadManager::~DownloadManager() {
  Dispose();
  std::erase(Live(), this);
}

void DownloadManager::DisposeAll() {
  // A manager that InitDownTask replaced keeps itself alive through its running downloads;
  // disposing it drops them and with them the last references.
  std::vector<std::weak_ptr<DownloadManager>> managers;
  for (DownloadManager* m : Live())
    if (auto self = m->weak_from_this().lock()) managers.push_back(self);
  for (const auto& weak : managers)
    if (auto m = weak.lock()) m->Dispose();
}

size_t DownloadManager::LiveCount() { return Live().size(); }

void DownloadManager::SetTaskCore(int core, int kbs) {
  _maxDownCore = std::min(core, 8);
  Max_Buff_Size = kbs * _maxDownCore * CONST_BYTES;
  _buffMap = std::make_unique<std::vector<std::pair<Buffer, bool>>>();
  _buffMap->reserve(static_cast<size_t>(std::max(core, 0)));
}

void DownloadManager::Enqueue(const TaskInfo& taskInfo) {
  if (FindIn(_taskMap, taskInfo.saveName) != _taskMap.end()) return;
  _taskMap.emplace_back(taskInfo.saveName, std::make_shared<DownloadTask>(taskInfo, ResMgr::GetDocPath()));
}

const DownloadTask* DownloadManager::FindTask(const std::string& saveName) const {
  auto it = std::find_if(_taskMap.begin(), _taskMap.end(), [&](const auto& e) { return e.first == saveName; });
  return it == _taskMap.end() ? nullptr : it->second.get();
}

std::vector<std::string> DownloadManager::DowningNames() const {
  std::vector<std::string> out;
  for (const auto& t : _downingTask) out.push_back(t->SaveName);
  return out;
}

void DownloadManager::TaskUpDateOrder(const std::string& saveName, double timestamp, bool manualFirst) {
  auto it = FindIn(_taskMap, saveName);
  if (it == _taskMap.end()) return;
  std::shared_ptr<DownloadTask> task = it->second;
  task->DownOrder = timestamp;
  if (!manualFirst) return;
  bool running = std::any_of(_downingTask.begin(), _downingTask.end(),
                             [&](const auto& t) { return t->SaveName == saveName; });
  if (running) return;
  Log::Debug(FormatText("TaskUpDateOrder manual first {0} order {1}", saveName, timestamp));
  if (auto m = FindIn(_manualFirstTasks, saveName); m != _manualFirstTasks.end())
    m->second = task;
  else
    _manualFirstTasks.emplace_back(saveName, task);
  ManualFirstStep();
}

void DownloadManager::ManualFirstStep() {
  int running = static_cast<int>(_downingTask.size());
  if (_maxDownCore - running > 0) {
    StartNextTask(_manualFirstTasks);
    Log::Debug("manual first task started in a free slot");
    return;
  }
  if (running == 0) return;
  Log::Debug(FormatText("manual first task waits: {0} running", running));
  std::stable_sort(_downingTask.begin(), _downingTask.end(), [](const auto& a, const auto& b) {
    float pa = a->Progress(), pb = b->Progress();
    return pa != pb ? pa < pb : a->DownOrder < b->DownOrder;
  });
  std::shared_ptr<DownloadTask> first = _downingTask.front();
  if (first->Progress() >= 0.8f) return;
  Log::Debug(FormatText("manual first task preempts {0} order {1}", first->BundleName, first->DownOrder));
  AbortRunning(first);
  StartNextTask(_manualFirstTasks);
  Log::Debug("manual first task started in the preempted slot");
}

void DownloadManager::AbortRunning(const std::shared_ptr<DownloadTask>& task) {
  ReturnBuffer(task->_buffIntPtr, task->BufferWritten());
  task->Abort();
  auto it = std::find(_downingTask.begin(), _downingTask.end(), task);
  if (it != _downingTask.end()) _downingTask.erase(it);
}

void DownloadManager::ReStartDown() {
  if (_loop) return;
  Component* host = TaskHosts::Launcher();
  if (!host || !host->CanStartTasks()) {
    Log::Error("ReStartDown: no launcher component hosts the download loop");
    return;
  }
  _runFlag = true;
  _watchStart = EngineSeconds();
  _loopHost = host;
  _loop = host->StartTask(Loop(shared_from_this()));
}

void DownloadManager::StopDown() {
  if (!_loop) return;
  _runFlag = false;
  _watchStart = -1;
  if (Component* host = _loopHost.Get()) host->StopTask(_loop);
  _loop = {};
  _loopHost = nullptr;
}

Task DownloadManager::Loop(std::shared_ptr<DownloadManager> self) {
  for (;;) {
    if (!self->_runFlag) co_return;
    self->StartStep();
    co_await WaitEndOfFrame();
    self->StatusStep();
    co_await WaitEndOfFrame();
  }
}

void DownloadManager::StartStep() {
  if (_taskMap.empty() || Reachability::internetReachability() == NetworkReachability::NotReachable) return;
  int running = static_cast<int>(_downingTask.size());
  if (_manualFirstTasks.empty()) {
    int n = std::min(_maxDownCore - running, static_cast<int>(_taskMap.size()));
    for (int i = 0; i < n; ++i) StartNextTask(_taskMap);
    return;
  }
  int free = _maxDownCore - running;
  int waiting = static_cast<int>(std::count_if(_manualFirstTasks.begin(), _manualFirstTasks.end(),
                                               [](const auto& e) { return !e.second->IsDowning; }));
  if (free > 0 && waiting > 0) {
    for (int i = 0, n = std::min(free, waiting); i < n; ++i) StartNextTask(_manualFirstTasks);
    Log::Debug(FormatText("manual first tasks started: {0} free, {1} waiting", free, waiting));
  }
}

void DownloadManager::StartNextTask(TaskList& table) {
  if (!_runFlag) return;
  std::shared_ptr<DownloadTask> best;
  for (const auto& [name, task] : table)
    if (!task->IsDowning && task->DownOrder > 0 && (!best || task->DownOrder > best->DownOrder)) best = task;
  if (!best) return;
  Log::Debug("start download " + best->BundleName);
  _downingTask.push_back(best);
  best->Enable(*this, TakeBuffer());
}

void DownloadManager::StatusStep() {
  const LifeToken::Watch alive = _life.watch();
  for (size_t i = _downingTask.size(); i-- > 0;) {
    if (i >= _downingTask.size()) continue;
    std::shared_ptr<DownloadTask> task = _downingTask[i];
    if (!task->RequestFailed()) continue;
    task->Complete(false);
    if (!alive) return;  // the failure callback disposed or dropped this manager
    AbortRunning(task);
  }
}

double DownloadManager::WatchMs() const { return _watchStart < 0 ? 0 : (EngineSeconds() - _watchStart) * 1000.0; }

void DownloadManager::OnProcess(const std::string& name, double percent, int32_t chunkBytes) {
  if (!_runFlag) return;
  _downSpeed += chunkBytes;
  if (_watchStart >= 0) {
    double ms = WatchMs();
    if (ms >= 1000) {
      double kbs = (static_cast<double>(_downSpeed) / CONST_BYTES) / (ms / 1000.0);
      const LifeToken::Watch alive = _life.watch();
      // A script handler's error stays out of the transfer; the handler may dispose this manager.
      if (!CallOut(alive, DOWN_SPEED_EVENT, [kbs] { XLuaEvent::Raise(DOWN_SPEED_EVENT, FormatText("{0:F1}K/s", kbs)); }))
        return;
      _watchStart = EngineSeconds();
      _downSpeed = 0;
    }
  }
  auto it = FindIn(_taskMap, name);
  if (it == _taskMap.end()) return;
  std::shared_ptr<DownloadTask> task = it->second;
  bool call = false;
  if (percent >= 1) {
    Log::Debug(FormatText("download {0} at {1}", name, percent));
    call = true;
  } else {
    if (_percentFrame >= _percentCall) {
      call = true;
      _percentFrame = 0;
    }
    ++_percentFrame;
  }
  if (call) task->ReportProgress(percent);
}

void DownloadManager::OnComplete(const std::string& name, bool success) {
  if (!_runFlag) return;
  if (!success) Log::Error("hot update error :" + name);
  auto it = FindIn(_taskMap, name);
  if (it == _taskMap.end()) return;
  std::shared_ptr<DownloadTask> task = it->second;
  const LifeToken::Watch alive = _life.watch();
  const bool finished = task->Complete(success);
  if (!alive || !finished) return;  // the result callback may clear, replace or dispose this manager
  if (auto d = std::find(_downingTask.begin(), _downingTask.end(), task); d != _downingTask.end()) _downingTask.erase(d);
  if (auto m = FindIn(_manualFirstTasks, name); m != _manualFirstTasks.end()) _manualFirstTasks.erase(m);
  ReturnBuffer(task->_buffIntPtr, task->BufferWritten());
  if (auto t = FindIn(_taskMap, name); t != _taskMap.end()) _taskMap.erase(t);
  task->Dispose();
  // The freed slot is refilled now rather than at the next start step, so that the frame
  // rate does not bound the number of files per second. Not without a running loop: before
  // ReStartDown only manual-first requests start.
  if (_loop && _manualFirstTasks.empty() && !_taskMap.empty() &&
      Reachability::internetReachability() != NetworkReachability::NotReachable)
    StartNextTask(_taskMap);
}

Buffer DownloadManager::TakeBuffer() {
  if (!_buffMap) throw std::logic_error("DownloadManager: no receive-buffer pool (SetTaskCore first)");
  for (auto& [buffer, used] : *_buffMap) {
    if (!used) {
      used = true;
      return buffer;
    }
  }
  auto buffer = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(std::max(Max_Buff_Size, 1)), uint8_t{0});
  _buffMap->emplace_back(buffer, true);
  return buffer;
}

void DownloadManager::ReturnBuffer(Buffer& buffer, bool written) {
  if (!buffer) return;
  if (written) std::fill(buffer->begin(), buffer->end(), uint8_t{0});
  if (_buffMap) {
    auto it = std::find_if(_buffMap->begin(), _buffMap->end(), [&](const auto& e) { return e.first == buffer; });
    if (it != _buffMap->end())
      it->second = false;
    else
      _buffMap->emplace_back(buffer, false);
  }
  buffer.reset();
}

void DownloadManager::LoadResByLua(const std::string& resPath, const std::any& cb,
                                   const std::function<void(const std::string&)>& done) {
  // A copy: the stored function may replace itself or clear this manager.
  if (const LoadResFun load = _loadResJionLuaDynamicLoad) load(resPath, cb, done);
}

void DownloadManager::Dispose() {
  _life.End();
  _disposed = true;
  _runFlag = false;
  for (auto& [name, task] : _taskMap) task->Dispose();
  StopDown();
  _runFlag = false;
  _manualFirstTasks.clear();
  _taskMap.clear();
  _downingTask.clear();
  _buffMap.reset();
}

}  // namespace shell::GameEngine::Download
