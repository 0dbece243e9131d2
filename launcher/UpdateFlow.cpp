#include "launcher/UpdateFlow.h"

#include "config/GameVersion.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "launcher/AtomicFile.h"
#include "launcher/BoundedBody.h"
#include "launcher/FileVersionList.h"
#include "launcher/GateAnswer.h"
#include "launcher/HULoading.h"
#include "launcher/Main.h"
#include "launcher/PreReleaseDownloader.h"
#include "launcher/VersionListParser.h"
#include "engine/WorkerPool.h"
#include "platform/base/BoundedJson.h"
#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/web/WebRequest.h"
#include "resources/FileTool.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "sdk/InitSdk.h"
#include "sdk/KiroSdkTool.h"
#include "telemetry/AnalyzeReport.h"
#include "telemetry/DeviceInfo.h"
#include "telemetry/LossTrack.h"
#include "platform/base/Text.h"

namespace shell {
namespace fs = std::filesystem;
using Lumora::SDK::KiroSdkTool;

namespace {

const std::string& B() { return KResourceModule::BundlesPathRelative; }
std::string Doc() { return KResourceModule::DocumentPath(); }

void NetStep(const char* name) { AnalyzeReport::TrackNetState(name, "", "", -1, ""); }

Component* Host() { return Main::Instance; }

using text::Trim;

void initVars() {
  GameVersion::LocalVersion = Version::GetLocalVersion();
  GameVersion::InAppVersion = Version::GetInAppVersion();
  GameVersion::RemoteVersion = nullptr;
  GameVersion::PreDownloader = nullptr;
  GameVersion::IsWhiteDevice = false;
  GameVersion::UpdateType = UpdateType::NoUpdate;
  Lumora::InitSdk::LocalVersion = GameVersion::LocalVersion->String;
  if (Lumora::InitSdk::PkgVersion.empty()) Lumora::InitSdk::PkgVersion = GameVersion::InAppVersion->String;
}

void setTransferVersion() {
  std::string text;
  try {
    Bytes bytes = ResMgr::LoadInAppFileBytes(Version::VersionFileName);
    text.assign(bytes.begin(), bytes.end());
  } catch (const std::exception& e) {
    Log::Error("setTransferVersion: {0}", e.what());
  }
  AtomicFile::WriteText(Doc() + Version::TransferedVersionFileName, Trim(text));
  UpdateFlow::SetLocalVersion(text);
}

void CleanHotUpdateRes(bool needDelDynRes) {
  std::error_code ec;
  const std::string dynInBundles = Doc() + B() + "dynamicres";
  const std::string dynAside = Doc() + "dynamicres";
  bool moved = false;
  if (needDelDynRes) {
    Log::Warning("Engine Update Clean All Res");
  } else if (fs::is_directory(dynInBundles, ec)) {
    fs::remove_all(dynAside, ec);
    fs::rename(dynInBundles, dynAside, ec);
    moved = !ec;
  }
  fs::remove_all(Doc() + "Bundles", ec);
  fs::remove_all(Doc() + "PreHotUpdate", ec);
  PreReleaseDownloader::ClearCacheDir();
  if (moved) {
    fs::create_directories(fs::path(dynInBundles).parent_path(), ec);
    fs::rename(dynAside, dynInBundles, ec);
  }
  setTransferVersion();
  initVars();
}

void checkDelOldRes() {
  const std::string path = Doc() + Version::TransferedVersionFileName;
  std::error_code ec;
  // A crash between the version-file writes of an earlier reconciliation can leave the
  // temporary file; the renamed file is the one that counts.
  if (!fs::exists(path, ec)) {
    setTransferVersion();
    return;
  }
  std::string text;
  try {
    text = Util::GetFileText(path);
  } catch (const std::exception& e) {
    // Unreadable: as after an installation, the area is reconciled with the package again.
    Log::Error("CheckDelOldRes: {0}", e.what());
    setTransferVersion();
    return;
  }
  Log::Info("CheckDelOldRes inAppVersion: {0}, installedVersion: {1}", GameVersion::InAppVersion->String,
            VersionListParser::Excerpt(text));
  if (Trim(text) == Trim(GameVersion::InAppVersion->String)) return;
  CleanHotUpdateRes(Version("1.0.1000000001") > Version(Trim(text)));
}

// Where a completed update writes its state.
struct SavePlan {
  std::string listPath, dynSource, dynTarget, versionPath, version;
};

// Writes the version list, the installed dynamic list and the version, in this order; the
// version moves only once the lists are safely written. "" when all were, else what failed.
// Any thread (a worker runs it: it compresses the list and waits for the disk).
std::string saveVersionInfo(const SavePlan& plan, const std::string& versionList) {
  // The list first, the version last: a crash in between leaves the area claiming the old
  // version, whose check then finds the new files and converges.
  if (!AtomicFile::WriteGzip(plan.listPath, versionList)) return "cannot save the version list";
  if (auto bytes = Lumora::Utils::FileTool::ReadFile(plan.dynSource)) {
    if (!AtomicFile::Write(plan.dynTarget, *bytes)) return "cannot save the version list of the dynamic resources";
  } else {
    Log::Info("saveVersionInfo: no downloaded dynamic list at {0}", plan.dynSource);
  }
  if (!AtomicFile::WriteText(plan.versionPath, plan.version)) return "cannot save the version file";
  return {};
}

void finishUpdate() {
  FileVersionList::ReadNewDyn();
  FileVersionList::CleanDynDic();
  Main::Instance->FinishHotUpdate();
}

// One attempt at saving, on a worker; `problem` is what failed ("" when all was written).
Task SaveOnWorker(SavePlan plan, std::shared_ptr<const std::string> versionList, std::string& problem) {
  auto job = WorkerJob<std::string>::Run([plan, versionList] { return saveVersionInfo(plan, *versionList); });
  co_await WorkerJob<std::string>::Await(job);
  std::string error = job->Result() ? *job->Result() : job->error();
  if (!error.empty()) Log::Error("saveVersionInfo: {0}; trying again", error);
  problem = error.empty() ? error : error + "; free some storage space and retry";
}

// Saves the version files, retrying (with the retry dialog in front) until they are written,
// then finishes the update.
Task saveAndFinish(std::string versionList) {
  const SavePlan plan{Doc() + FileVersionList::VersionListPath(), Doc() + FileVersionList::DynVersionListPath(),
                      FileVersionList::localDynVerListPath(), Doc() + Version::VersionFileName,
                      GameVersion::RemoteVersion->String};
  auto text = std::make_shared<const std::string>(std::move(versionList));
  const std::function<Task(std::string&)> save = [plan, text](std::string& problem) {
    return SaveOnWorker(plan, text, problem);
  };
  co_await HULoading::AlertRetryUntil(save);
  finishUpdate();
}

void processUpdateCheck(bool isBackground);

void processPreReleaseUpdateCheck() {
  if (!GameVersion::PreDownloader || !GameVersion::PreDownloader->NeedDownloadPreRelease(*GameVersion::LocalVersion)) {
    Log::Info("PreReleaseVersion is up to date");
    return;
  }
  auto downloader = GameVersion::PreDownloader;
  Host()->StartTask(
      [](std::shared_ptr<PreReleaseDownloader> d) -> Task { co_await d->DownloadPreRelease(); }(downloader));
}

// Moves the staged files in, retrying the failed ones a second later for as long as any
// fails, then saves the version files. A retried transfer that completes keeps the update
// (the area is not reset to the package version afterwards): the transfer ends only by
// completing or by the launcher's tasks being stopped, when nothing of it runs any more.
Task transferPreHotUpdateFiles(std::string versionList, std::vector<FileVersion> files) {
  Log::Info("GameVersionList.TransferPreHotUpdateFiles");
  LossTrack::Add(LossReason::transfer_pre_hotupdate_resource_file_begin, "1");
  while (true) {
    const int64_t total = static_cast<int64_t>(files.size());
    int64_t transferred = 0;
    std::vector<FileVersion> failed;
    for (const auto& f : files) {
      const std::string staged = "PreHotUpdate/" + B() + f.Name;
      std::optional<Bytes> data;
      try {
        data = ResMgr::LoadFileBytes(staged, true);
      } catch (const std::exception& e) {
        Log::Warning("transfer: cannot read {0}: {1}", staged, e.what());
      }
      // Written beside the target and renamed once its digest matched.
      const std::string target = Doc() + B() + f.Name;
      bool ok = data && DownloadTask::WriteFile(target + ".part", *data, f.MD5);
      if (ok) {
        std::error_code ec;
        fs::rename(target + ".part", target, ec);
        ok = !ec;
      }
      if (ok)
        transferred += 1;
      else
        failed.push_back(f);
      HULoading::SetTransferPercent(transferred, total);
      if (ok && transferred % 10 == 0) co_await WaitFrame();
    }
    if (failed.empty()) break;
    Log::Warning("transfer files failed files: {0}", static_cast<int64_t>(failed.size()));
    co_await WaitSeconds(1);
    files = std::move(failed);
  }
  LossTrack::Add(LossReason::transfer_pre_hotupdate_resource_file_end, "1");
  std::error_code ec;
  fs::remove_all(Doc() + "PreHotUpdate", ec);
  co_await saveAndFinish(versionList);
}

Task SilenceUpdate(bool isBackground) {
  auto list = std::make_shared<FileVersionList>("PreHotUpdate", true, isBackground);
  co_await list->Prepare();
  if (list->NeedDownloadFiles.empty()) {
    if (!isBackground) {
      co_await FileVersionList::ReadOldDyn();
      EngineLog::Write(LogType::Log, "需要转移");
      Host()->StartTask(transferPreHotUpdateFiles(list->RemoteVersionListContent, list->AllDownloadFiles));
    } else {
      GameVersion::BackgroundPreVersion = GameVersion::RemoteVersion;
      EngineLog::Write(LogType::Log, "需要转移.后台下载");
      Host()->StartTask(
          [](std::shared_ptr<FileVersionList> l) -> Task { co_await l->Download(nullptr, nullptr, 5); }(list));
    }
    co_return;
  }
  Host()->StartTask(
      [](std::shared_ptr<FileVersionList> l) -> Task { co_await l->Download(nullptr, nullptr, 5); }(list));
  if (!isBackground) {
    processPreReleaseUpdateCheck();
    Main::Instance->GotoGame();
  }
}

Task hotUpdate() {
  HULoading::SetLoadingTip("check_trans");
  co_await FileVersionList::ReadOldDyn();
  auto pre = GameVersion::PreDownloader;
  if (pre && pre->NeedTransfer(*GameVersion::LocalVersion, *GameVersion::RemoteVersion)) {
    LossTrack::Add(LossReason::transfer_pre_release_resource_begin, "1");
    HULoading::SetLoadingTip("start_pre_trans");
    co_await pre->DoTransfer();
    LossTrack::Add(LossReason::transfer_pre_release_resource_end, "1");
  }
  HULoading::SetLoadingTip("start_hotupdate");
  KiroSdkTool::AFEvent("resource_update_begin", "", "");
  NetStep("resource_update_begin");
  FileVersionList list("", false, false);
  co_await list.Prepare();
  bool finished = false;
  auto onFinish = [&finished] {
    KiroSdkTool::AFEvent("resource_update_end", "", "");
    NetStep("resource_update_end");
    HULoading::SetLoadingTip("save_version");
    finished = true;
  };
  if (!list.NeedDownloadFiles.empty()) {
    Log::Info("download_files" + std::to_string(list.NeedDownloadFiles.size()));
    co_await list.Download(
        [](Downloader& d) {
          HULoading::SetLoadingPercent(d.TotalSize > 0 ? double(d.FinishedSize) / double(d.TotalSize) : 0.0,
                                       double(d.FinishedSize), double(d.TotalSize));
        },
        onFinish, 5);
  } else {
    Log::Info("download_files is up to date");
    onFinish();
  }
  if (finished) co_await saveAndFinish(list.RemoteVersionListContent);
}

Task RetryCheck() {
  co_await WaitSeconds(1);
  UpdateFlow::CheckUpdate();
}

void OnCheckFailure(bool isBackground, const std::string& error) {
  if (!isBackground) {
    NetStep("check_update_fail");
    HULoading::SetLoadingTipUp("retry check version");
  }
  GateConfig::CleanCountryInfo();
  GameVersion::Country.clear();
  GateConfig::UseNextHost();
  if (GameVersion::retryCount < 3) {
    GameVersion::retryCount += 1;
    if (!isBackground)
      Host()->StartTask(RetryCheck());
    else
      UpdateFlow::BackCheckVersion();
    return;
  }
  if (!isBackground) {
    GameVersion::retryCount = 0;
    HULoading::AlertLoginFailed(error);
  }
}

// Takes the gate's answer; "" on success, else the failure text.
std::string ApplyAnswer(const std::string& text) {
  std::string why;
  std::optional<GateAnswer> answer = GateAnswer::Parse(text, why);
  if (!answer) {
    Log::Error("Json Deserialize Failed {0}", VersionListParser::Excerpt(text, 200) + " (" + why + ")");
    return "Json Deserialize Failed";
  }
  if (!answer->warning.empty()) Log::Warning("checkupdate: {0}", answer->warning);
  GameVersion::IsWhiteDevice = answer->isWhiteDevice;
  GameVersion::UpdateType = static_cast<shell::UpdateType>(answer->updateType);
  GameVersion::RemoteVersion = std::make_shared<Version>(answer->target);
  GameVersion::FormalServer = answer->server.value_or("formal");
  const auto& pre = answer->preDownload;
  GameVersion::PreReleaseVersion = pre ? std::make_shared<Version>(*pre) : Version::NullVersion();
  GameVersion::PreDownloader = std::make_shared<PreReleaseDownloader>(pre);
  if (const auto& country = answer->country; country && !country->empty()) {
    GameVersion::Country = *country;
    Log::Debug("SetCountry: " + *country);
    GateConfig::SetCountry(*country);
  }
  return {};
}

void OnCheckSuccess(bool isBackground) {
  KiroSdkTool::AFEvent("check_update_end", "", "");
  NetStep("check_update_end");
  LossTrack::AddEvent("connect_gate", GateConfig::GateHost(), "");
  GameVersion::retryCount = 0;
  if (ResMgr::IsReadDirect()) {
    Main::Instance->GotoGame();
    return;
  }
  if (isBackground) {
    if (GameVersion::UpdateType == UpdateType::PreHotUpdate &&
        !(GameVersion::BackgroundPreVersion && *GameVersion::BackgroundPreVersion == *GameVersion::RemoteVersion))
      Host()->StartTask(SilenceUpdate(true));
    return;
  }
  auto firstCheckEnd = [](bool clearFlag) {
    if (GameVersion::IsFirstCheck) LossTrack::Add(LossReason::check_update_end, "1");
    if (clearFlag) GameVersion::IsFirstCheck = false;
  };
  // Reported once the decision's action has run.
  auto checkEnd = [] { AnalyzeReport::TrackLoss(static_cast<int32_t>(UserEventKey::CHECK_UPDATE_END)); };
  switch (GameVersion::UpdateType) {
    case UpdateType::NoUpdate:
      Log::Warning("不需要更新");
      HULoading::SetLoadingTipUp("enter game");
      firstCheckEnd(true);
      processPreReleaseUpdateCheck();
      Main::Instance->GotoGame();
      checkEnd();
      break;
    case UpdateType::ForceUpdate:
      Log::Warning("强制更包");
      HULoading::SetLoadingTipUp("update app");
      firstCheckEnd(false);
      HULoading::AlertUpdateApp();
      checkEnd();
      break;
    case UpdateType::PreHotUpdate:
      Log::Warning("静默下载");
      HULoading::SetLoadingTipUp("Download extra pack");
      firstCheckEnd(true);
      Host()->StartTask(SilenceUpdate(false));
      checkEnd();
      break;
    case UpdateType::HotUpdate:
      Log::Warning("正常热更");
      HULoading::SetLoadingTipUp("Begin downloading");
      firstCheckEnd(true);
      Host()->StartTask(hotUpdate());
      checkEnd();
      break;
    default:
      Log::Warning("Invalid UpdateType: {0}", static_cast<int64_t>(GameVersion::UpdateType));
      LossTrack::Add(LossReason::check_update_end, "1");
      checkEnd();
      break;
  }
}

Task GateRequest(bool isBackground) {
  nlohmann::ordered_json body;
  body["device_id"] = DeviceInfo::GetUdid();
  body["device_os"] = Util::GetDeviceOS();
  body["version"] = GameVersion::LocalVersion->String;
  body["pkg_version"] = GameVersion::InAppVersion->String;
  body["identifier"] = Settings::Get("app.identifier");
  const std::string url = GateConfig::GateUrl() + "/auth/checkupdate";
  const std::string json = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  Log::Info("GateUrl: {0}", url);
  Log::Debug("request.data= " + json);
  // The same request as the network manager's JSON post (its component is not up yet),
  // with the answer kept to what an answer may be.
  auto request = WebRequest::Post(url, json, "application/json;charset=utf-8");
  request->SetTimeout(4);
  BoundedBody answer(GateAnswer::kMaxBytes);
  request->SetReceiver(&answer);
  request->Send();
  co_await WaitUntil([r = request.get()] { return r->isDone(); });
  std::string error;
  if (answer.exceeded() || request->result() != WebRequest::Result::Success) {
    const int64_t status = request->responseCode();
    error = answer.exceeded()           ? "the answer exceeds " + std::to_string(GateAnswer::kMaxBytes) + " bytes"
            : !request->error().empty() ? request->error()
                                        : FormatText("http error: {0}", status);
    Log::Info("NetworkManager post err, url: {0}, code: {1}, err: {2}, network error {3}", url, status, error,
              request->result() == WebRequest::Result::ConnectionError);
  }
  const std::string text = answer.Take();
  request.reset();
  if (error.empty()) error = ApplyAnswer(text);
  if (!error.empty()) {
    EngineLog::Write(LogType::Log, "checkupdate response: " + VersionListParser::Excerpt(text, 200) + " error: " + error);
    OnCheckFailure(isBackground, error);
  } else {
    OnCheckSuccess(isBackground);
  }
}

void processUpdateCheck(bool isBackground) {
  if (ResMgr::IsReadDirect()) {
    GameVersion::retryCount = 0;
    Main::Instance->GotoGame();
    return;
  }
  if (!isBackground) {
    HULoading::SetLoadingTipUp("check version");
    HULoading::SetLoadingTip("check_version");
    if (GameVersion::IsFirstCheck) {
      LossTrack::Add(LossReason::check_update_begin, "1");
      KiroSdkTool::AFEvent("check_update_begin", "", "");
      NetStep("check_update_begin");
    }
  }
  Host()->StartTask(GateRequest(isBackground));
}

}  // namespace

void UpdateFlow::CheckUpdate() {
  if (!Main::Instance) {
    Log::Error("CheckUpdate: no launcher component");
    return;
  }
  HULoading::Open();
  initVars();
  checkDelOldRes();
  processUpdateCheck(false);
}

void UpdateFlow::BackCheckVersion() {
  if (!Main::Instance) return;
  if (!GameVersion::LocalVersion) initVars();
  Main::Instance->StartTask([]() -> Task {
    processUpdateCheck(true);
    co_return;
  }());
}

bool UpdateFlow::IsDynChanged() { return FileVersionList::IsDynChanged; }

bool UpdateFlow::SetLocalVersion(const std::string& content) {
  return AtomicFile::WriteText(Doc() + Version::VersionFileName, content);
}

bool UpdateFlow::SetLocalVersionList(const std::string& content) {
  return AtomicFile::WriteGzip(Doc() + FileVersionList::VersionListPath(), content);
}

void UpdateFlow::CleanHotUpdateStatus() {
  setTransferVersion();
  std::error_code ec;
  fs::remove(Doc() + FileVersionList::VersionListPath(), ec);
  fs::remove(Doc() + FileVersionList::DynVersionListPath(), ec);
}

void UpdateFlow::ReInitVars() {
  GameVersion::LocalVersion = Version::GetLocalVersion();
  GameVersion::InAppVersion = Version::GetInAppVersion();
}

}  // namespace shell
