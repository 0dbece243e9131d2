#include "launcher/UpdateFlow.h"

#include "config/GameVersion.h"

#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "config/GateConfig.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "launcher/AtomicFile.h"
#include "launcher/FileVersionList.h"
#include "launcher/HULoading.h"
#include "launcher/Main.h"
#include "launcher/PreReleaseDownloader.h"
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
  const std::string text = Util::GetFileText(path);
  Log::Info("CheckDelOldRes inAppVersion: {0}, installedVersion: {1}", GameVersion::InAppVersion->String, text);
  if (Trim(text) == Trim(GameVersion::InAppVersion->String)) return;
  CleanHotUpdateRes(Version("1.0.1000000001") > Version(Trim(text)));
}

void saveVersionInfo(const std::string& versionList) {
  // The list first, the version last: a crash in between leaves the area claiming the old
  // version, whose check then finds the new files and converges.
  UpdateFlow::SetLocalVersionList(versionList);
  const std::string src = Doc() + FileVersionList::DynVersionListPath();
  if (auto bytes = Lumora::Utils::FileTool::ReadFile(src))
    AtomicFile::Write(FileVersionList::localDynVerListPath(), *bytes);
  else
    Log::Info("saveVersionInfo: no downloaded dynamic list at {0}", src);
  UpdateFlow::SetLocalVersion(GameVersion::RemoteVersion->String);
}

void finishUpdate() {
  FileVersionList::ReadNewDyn();
  FileVersionList::CleanDynDic();
  Main::Instance->FinishHotUpdate();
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

Task transferPreHotUpdateFiles(std::string versionList, std::vector<FileVersion> files) {
  Log::Info("GameVersionList.TransferPreHotUpdateFiles");
  LossTrack::Add(LossReason::transfer_pre_hotupdate_resource_file_begin, "1");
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
  if (failed.empty()) {
    LossTrack::Add(LossReason::transfer_pre_hotupdate_resource_file_end, "1");
    std::error_code ec;
    fs::remove_all(Doc() + "PreHotUpdate", ec);
    saveVersionInfo(versionList);
    finishUpdate();
    co_return;
  }
  Log::Warning("transfer files failed files: {0}", static_cast<int64_t>(failed.size()));
  co_await WaitSeconds(1);
  co_await transferPreHotUpdateFiles(versionList, failed);
  UpdateFlow::CleanHotUpdateStatus();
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
  auto onFinish = [&list] {
    KiroSdkTool::AFEvent("resource_update_end", "", "");
    NetStep("resource_update_end");
    HULoading::SetLoadingTip("save_version");
    saveVersionInfo(list.RemoteVersionListContent);
    finishUpdate();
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

// Parses the gate's answer; "" on success, else the failure text.
std::string ApplyAnswer(const std::string& text) {
  nlohmann::json j = BoundedJson::ParseOrDiscarded(text);
  auto bad = [&] {
    Log::Error("Json Deserialize Failed {0}", text);
    return std::string("Json Deserialize Failed");
  };
  if (!j.is_object()) return bad();
  for (auto& [k, v] : j.items())
    if (!v.is_string()) return bad();
  for (const char* key : {"isWhiteDevice", "updateType", "target"})
    if (!j.contains(key)) return bad();
  const std::string typeText = j["updateType"].get<std::string>();
  int64_t type = 0;
  if (!typeText.empty()) {
    size_t used = 0;
    try {
      type = std::stoll(typeText, &used);
    } catch (const std::exception&) {
      return bad();
    }
    if (used != typeText.size()) return bad();
  }
  auto str = [&](const char* key) -> std::optional<std::string> {
    if (!j.contains(key)) return std::nullopt;
    return j[key].get<std::string>();
  };
  GameVersion::IsWhiteDevice = j["isWhiteDevice"].get<std::string>() == "true";
  GameVersion::UpdateType = static_cast<shell::UpdateType>(type);
  GameVersion::RemoteVersion = std::make_shared<Version>(j["target"].get<std::string>());
  GameVersion::FormalServer = str("server").value_or("formal");
  auto pre = str("preDownload");
  GameVersion::PreReleaseVersion = pre ? std::make_shared<Version>(*pre) : Version::NullVersion();
  GameVersion::PreDownloader = std::make_shared<PreReleaseDownloader>(pre);
  if (auto country = str("country"); country && !country->empty()) {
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
  switch (GameVersion::UpdateType) {
    case UpdateType::NoUpdate:
      Log::Warning("不需要更新");
      HULoading::SetLoadingTipUp("enter game");
      firstCheckEnd(true);
      AnalyzeReport::TrackLoss(static_cast<int32_t>(UserEventKey::CHECK_UPDATE_END));
      processPreReleaseUpdateCheck();
      Main::Instance->GotoGame();
      break;
    case UpdateType::ForceUpdate:
      Log::Warning("强制更包");
      HULoading::SetLoadingTipUp("update app");
      firstCheckEnd(false);
      AnalyzeReport::TrackLoss(static_cast<int32_t>(UserEventKey::CHECK_UPDATE_END));
      HULoading::AlertUpdateApp();
      break;
    case UpdateType::PreHotUpdate:
      Log::Warning("静默下载");
      HULoading::SetLoadingTipUp("Download extra pack");
      firstCheckEnd(true);
      AnalyzeReport::TrackLoss(static_cast<int32_t>(UserEventKey::CHECK_UPDATE_END));
      Host()->StartTask(SilenceUpdate(false));
      break;
    case UpdateType::HotUpdate:
      Log::Warning("正常热更");
      HULoading::SetLoadingTipUp("Begin downloading");
      firstCheckEnd(true);
      AnalyzeReport::TrackLoss(static_cast<int32_t>(UserEventKey::CHECK_UPDATE_END));
      Host()->StartTask(hotUpdate());
      break;
    default:
      Log::Warning("Invalid UpdateType: {0}", static_cast<int64_t>(GameVersion::UpdateType));
      LossTrack::Add(LossReason::check_update_end, "1");
      AnalyzeReport::TrackLoss(static_cast<int32_t>(UserEventKey::CHECK_UPDATE_END));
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
  const std::string json = body.dump();
  Log::Info("GateUrl: {0}", url);
  Log::Debug("request.data= " + json);
  // The same request as the network manager's JSON post (its component is not up yet).
  auto request = WebRequest::Post(url, json, "application/json;charset=utf-8");
  request->SetTimeout(4);
  request->Send();
  co_await WaitUntil([r = request.get()] { return r->isDone(); });
  std::string error;
  const std::string text = request->text();
  if (request->result() != WebRequest::Result::Success)
    error = request->error().empty() ? FormatText("http error: {0}", request->responseCode()) : request->error();
  request.reset();
  if (error.empty()) error = ApplyAnswer(text);
  if (!error.empty()) {
    EngineLog::Write(LogType::Log, "checkupdate response: " + text + " error: " + error);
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

void UpdateFlow::SetLocalVersion(const std::string& content) {
  AtomicFile::WriteText(Doc() + Version::VersionFileName, content);
}

void UpdateFlow::SetLocalVersionList(const std::string& content) {
  AtomicFile::WriteGzip(Doc() + FileVersionList::VersionListPath(), content);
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
