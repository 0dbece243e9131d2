// ResMgr's forwarders to the background download manager.
#include <stdexcept>

#include "platform/scene/Services.h"
#include "resources/ResMgr.h"

namespace shell {
namespace {

GameEngine::Download::DownloadManager& Mgr() {
  if (!ResMgr::_donwMgr) throw std::logic_error("no download manager: call ResMgr.InitDownTask first");
  return *ResMgr::_donwMgr;
}

}  // namespace

// The manager it replaces is not disposed: it finishes the downloads it runs (each keeps it
// alive), and the session's end disposes whatever managers are left.
void ResMgr::InitDownTask() {
  _donwMgr = std::make_shared<GameEngine::Download::DownloadManager>();
  Services::Register("download managers", [] {
    GameEngine::Download::DownloadManager::DisposeAll();
    _donwMgr.reset();
  });
}
void ResMgr::SetTaskCore(int core, int kbs) { Mgr().SetTaskCore(core, kbs); }
void ResMgr::TaskEnqueue(const GameEngine::Download::TaskInfo& taskInfo) { Mgr().Enqueue(taskInfo); }
void ResMgr::TaskUpdateOrder(const std::string& resUrl, double timestamp, bool manualFirst) {
  Mgr().TaskUpDateOrder(resUrl, timestamp, manualFirst);
}
void ResMgr::ReStartDown() { Mgr().ReStartDown(); }
void ResMgr::StopDown() { Mgr().StopDown(); }
void ResMgr::SetLuaLoadResFun(GameEngine::Download::DownloadManager::LoadResFun dynamicLoad) {
  Mgr()._loadResJionLuaDynamicLoad = std::move(dynamicLoad);
}
void ResMgr::DownLoadResByLua(const std::string& resPath, const std::function<void(const std::string&)>& cb) {
  DownLoadResByLua(resPath, std::any(cb), cb);
}
void ResMgr::DownLoadResByLua(const std::string& resPath, const std::any& cb,
                              const std::function<void(const std::string&)>& done) {
  if (_donwMgr) _donwMgr->LoadResByLua(resPath, cb, done);
}
void ResMgr::ClearDownloadMgr() {
  if (_donwMgr) _donwMgr->Dispose();
  _donwMgr.reset();
}

}  // namespace shell
