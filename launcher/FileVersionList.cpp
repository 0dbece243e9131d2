#include "launcher/FileVersionList.h"

#include <filesystem>
#include <system_error>

#include "config/GameVersion.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "launcher/DigestIndex.h"
#include "config/GateConfig.h"
#include "launcher/HULoading.h"
#include "launcher/ListSignature.h"
#include "launcher/SpaceCheck.h"
#include "platform/web/WebRequest.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "telemetry/AnalyzeReport.h"
#include "telemetry/LossTrack.h"

namespace shell {
namespace fs = std::filesystem;

namespace {
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

int64_t ParseSize(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty()) return 0;
  try {
    return std::stoll(std::string(text));
  } catch (const std::exception&) {
    return 0;
  }
}
}  // namespace

FileVersionList::FileVersionList(std::string dir, bool compareHotUpdatedFiles, bool isBack)
    : CompareHotUpdatedFiles(compareHotUpdatedFiles), downloadDir(std::move(dir)), isBackground(isBack) {}

std::string FileVersionList::VersionListPath() { return KResourceModule::BundlesPathRelative + "version_list"; }
std::string FileVersionList::DynVersionListPath() {
  return KResourceModule::BundlesPathRelative + "dynamicres_version_list";
}
std::string FileVersionList::localDynVerListPath() { return KResourceModule::DocumentPath() + "dynamicres_version_list"; }

std::string FileVersionList::DocumentFileMD5(const std::string& fullPath) const {
  if (batch_)
    if (const std::string* md5 = batch_->Find(fullPath)) return *md5;
  return DigestIndex::MD5(fullPath);
}

FileVersionMap FileVersionList::parse(const std::string& hostUrl, const std::string& content,
                                      const std::string& logPrefix) {
  FileVersionMap result;
  for (std::string_view line : Split(content, '\n')) {
    auto fields = Split(line, '|');
    if (fields.size() != 3) {
      if (!fields.empty() && !fields[0].empty()) Log::Info(logPrefix + "Invalid file info: " + std::string(fields[0]));
      continue;
    }
    FileVersion f;
    f.Name = std::string(fields[0]);
    f.MD5 = std::string(fields[1]);
    f.Size = ParseSize(fields[2]);
    f.Url = hostUrl + "/" + KResourceModule::BundlesPathRelative + f.Name + "." + f.MD5;
    result.Add(std::move(f));
  }
  return result;
}

void FileVersionList::initLocal() {
  try {
    InApp = parse(GameVersion::VersionHostUrl(), ResMgr::LoadAndUnzipInAppFile(VersionListPath()));
  } catch (const std::exception& e) {
    Log::Error("initLocal: in-app version list unreadable: {0}", e.what());
    InApp = {};
  }
}

Task FileVersionList::Prepare() {
  initLocal();
  co_await SyncRemote();
  co_await GenDownloadList();
}

Task FileVersionList::SyncRemote() {
  while (true) {
    HULoading::SetLoadingTip("download_versionlist");
    const std::string url = GameVersion::VersionListUrl();
    auto request = WebRequest::Get(url);
    request->SetTimeout(10);
    request->Send();
    co_await WaitUntil([r = request.get()] { return r->isDone(); });
    std::string error;
    if (request->result() == WebRequest::Result::Success) {
      std::string body = request->text();
      request.reset();
      std::string text;
      try {
        text = Util::Unzip(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
      } catch (const std::exception& e) {
        error = std::string("version list is not gzip: ") + e.what();
      }
      if (error.empty()) {
        // With a configured key only a list signed by the release may be used.
        if (const std::string key = ListSignature::PublicKey(); !key.empty()) {
          auto sigRequest = WebRequest::Get(url + ".sig");
          sigRequest->SetTimeout(10);
          sigRequest->Send();
          co_await WaitUntil([r = sigRequest.get()] { return r->isDone(); });
          if (sigRequest->result() != WebRequest::Result::Success) {
            error = "version list signature missing: " + url + ".sig (" +
                    (sigRequest->error().empty() ? FormatText("http error: {0}", sigRequest->responseCode())
                                                 : sigRequest->error()) +
                    ")";
          } else if (std::string why = ListSignature::Check(key, body, sigRequest->text()); !why.empty()) {
            error = "version list signature rejected: " + why;
          }
        }
      }
      if (error.empty()) {
        if (!CompareHotUpdatedFiles) LossTrack::Add(LossReason::parse_version_list, "1");
        HULoading::SetLoadingTip("gen_versionlist");
        Remote = parse(GameVersion::VersionHostUrl(), text);
        RemoteVersionListContent = std::move(text);
        remoteFetched_ = true;
        co_return;
      }
    } else {
      error = request->error().empty() ? FormatText("http error: {0}", request->responseCode()) : request->error();
      request.reset();
    }
    Log::Error("Get remote version list failed: {0} {1}", url, error);
    GateConfig::UseNextCDN();
    co_await HULoading::AlertRetryEnumerator("Get remote version list failed: " + url + " " + error,
                                             [this]() -> Task { return SyncRemote(); });
    if (remoteFetched_) co_return;
    // No dialog could ask the player (no screen): never go on without the list; try again.
    co_await WaitRealSeconds(1);
  }
}

bool FileVersionList::checkFileMD5(const std::string& relpath, const FileVersion& remoteFile) {
  const std::string full = KResourceModule::DocumentPath() + relpath;
  std::string md5 = DocumentFileMD5(full);
  if (md5.empty()) return false;
  if (md5 != remoteFile.MD5) addNewFile(remoteFile);
  else if (relpath.starts_with("PreHotUpdate/")) AllDownloadFiles.push_back(remoteFile);
  return true;
}

void FileVersionList::addNewFile(const FileVersion& remoteFile) {
  NeedDownloadFiles.push_back(remoteFile);
  AllDownloadFiles.push_back(remoteFile);
}

Task FileVersionList::GenDownloadList() {
  LossTrack::Add(CompareHotUpdatedFiles ? LossReason::generate_pre_hotupdate_download_list
                                        : LossReason::generate_download_list,
                 "1");
  const auto& entries = Remote.entries();
  const int64_t total = static_cast<int64_t>(entries.size());
  // Digests of the document files are computed on worker threads, a frame's batch ahead;
  // the decisions below stay in list order on this thread.
  DigestBatch batch;
  batch_ = &batch;
  struct Unset {
    const DigestBatch*& p;
    ~Unset() { p = nullptr; }  // also when the task is stopped
  } unset{batch_};
  auto relpathOf = [this](const FileVersion& f) {
    return downloadDir.empty() ? KResourceModule::BundlesPathRelative + f.Name
                               : downloadDir + "/" + KResourceModule::BundlesPathRelative + f.Name;
  };
  for (int64_t checkAmount = 0; checkAmount < total; ++checkAmount) {
    if (checkAmount % CheckPerFrame == 0) {
      batch.Clear();
      const int64_t end = std::min<int64_t>(total, checkAmount + CheckPerFrame);
      for (int64_t i = checkAmount; i < end; ++i) {
        const auto& f = entries[static_cast<size_t>(i)];
        batch.Add(KResourceModule::DocumentPath() + relpathOf(f));
        if (CompareHotUpdatedFiles && !downloadDir.empty())
          batch.Add(KResourceModule::DocumentPath() + KResourceModule::BundlesPathRelative + f.Name);
      }
      batch.Start();
      co_await WaitFrame();
      // Hashing runs on the pool meanwhile; large files may need further frames.
      if (!batch.Done()) co_await WaitUntil([&batch] { return batch.Done(); });
    }
    HULoading::SetFileCheckPercent(checkAmount, total);
    const FileVersion& f = entries[static_cast<size_t>(checkAmount)];
    bool found = checkFileMD5(relpathOf(f), f);
    if (!found && CompareHotUpdatedFiles && !downloadDir.empty())
      found = checkFileMD5(KResourceModule::BundlesPathRelative + f.Name, f);
    if (!found) {
      const FileVersion* p = InApp.Find(f.Name);
      if (!(p && p->MD5 == f.MD5)) addNewFile(f);
    }
  }
}

Task FileVersionList::Download(Downloader::ProgressCallback onProgress, std::function<void()> onFinish,
                               int32_t maxDownloadTasks) {
  const bool quiet = CompareHotUpdatedFiles || isBackground;
  if (!quiet) {
    HULoading::SetLoadingTip("download_files");
    LossTrack::Add(LossReason::resource_update_begin, "1");
    AnalyzeReport::TrackNetState("resource_update_begin", "", "", -1, "");
  }
  co_await SpaceCheck::WaitForSpace(NeedDownloadFiles, downloadDir, !quiet);
  auto downloader = std::make_shared<Downloader>(maxDownloadTasks, NeedDownloadFiles, std::move(onProgress), downloadDir);
  downloader->WaitForSpaceShowsDialog = !quiet;
  co_await downloader->Start(false);
  if (!quiet) LossTrack::Add(LossReason::resource_update_end, "1");
  if (onFinish) onFinish();
}

Task FileVersionList::ReadOldDyn() {
  try {
    std::string text;
    std::error_code ec;
    if (fs::exists(localDynVerListPath(), ec)) text = ResMgr::LoadAndUnzipFile("dynamicres_version_list");
    else text = ResMgr::LoadAndUnzipInAppFile(DynVersionListPath());
    OldDyn = ParseDyn(text, false);
  } catch (const std::exception& e) {
    IsDynChanged = true;
    Log::Error(std::string("ReadOldDynFailed") + e.what());
  }
  co_await WaitFrame();
}

void FileVersionList::ReadNewDyn() {
  std::error_code ec;
  if (!fs::exists(localDynVerListPath(), ec)) return;
  try {
    NewDyn = ParseDyn(ResMgr::LoadAndUnzipFile("dynamicres_version_list"), true);
    if (NewDyn->empty()) IsDynChanged = true;
  } catch (const std::exception& e) {
    Log::Error(std::string("ReadNewDynFailed") + e.what());
    IsDynChanged = true;
  }
}

std::map<std::string, std::string> FileVersionList::ParseDyn(const std::string& content, bool isNew) {
  std::map<std::string, std::string> result;
  if (isNew && !OldDyn) {
    IsDynChanged = true;
    return result;
  }
  const bool verify = GameVersion::LocalVersion && *GameVersion::LocalVersion < Version("1.0.1009008000");
  const std::string dynDir = KResourceModule::DocumentPath() + KResourceModule::BundlesPathRelative + "dynamicres/";
  for (std::string_view line : Split(content, '\n')) {
    auto fields = Split(line, '|');
    if (fields.size() != 3) {
      if (!fields.empty() && !fields[0].empty()) Log::Info("Invalid file info: " + std::string(fields[0]));
      continue;
    }
    std::string name(fields[0]), md5(fields[1]);
    if (!isNew) {
      result[name] = md5;
      continue;
    }
    auto it = OldDyn->find(name);
    if (it == OldDyn->end()) continue;
    const std::string file = dynDir + name;
    std::error_code ec;
    if (!fs::exists(file, ec)) continue;
    if (it->second != md5) fs::remove(file, ec);
    else if (verify && Util::md5file(file) != md5) fs::remove(file, ec);
  }
  return result;
}

void FileVersionList::CleanDynDic() {
  if (OldDyn) OldDyn->clear();
  if (NewDyn) NewDyn->clear();
}

}  // namespace shell
