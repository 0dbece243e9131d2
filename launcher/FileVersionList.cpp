#include "launcher/FileVersionList.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "config/GameVersion.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "config/GateConfig.h"
#include "launcher/BoundedBody.h"
#include "launcher/DigestIndex.h"
#include "launcher/DocumentArea.h"
#include "launcher/HULoading.h"
#include "launcher/ListSignature.h"
#include "launcher/PatchFetch.h"
#include "launcher/SpaceCheck.h"
#include "launcher/VersionListParser.h"
#include "platform/base/Format.h"
#include "platform/base/Settings.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "telemetry/AnalyzeReport.h"
#include "telemetry/LossTrack.h"

namespace shell {
namespace fs = std::filesystem;

namespace {

// Bodies of the remote lists: limits of the gzip bytes and of the text they inflate to.
constexpr int kDefaultListBytes = 16 << 20;
constexpr int kDefaultListTextBytes = 64 << 20;
size_t ListLimit(const char* setting, int fallback) {
  return static_cast<size_t>(std::max(1, Settings::GetInt(setting, fallback)));
}

void LogInvalidLines(const std::vector<std::string>& invalid, size_t invalidCount, const std::string& logPrefix) {
  for (const auto& first : invalid) Log::Info(logPrefix + "Invalid file info: " + first);
  if (invalidCount > invalid.size())
    Log::Info(logPrefix + "Invalid file info: and {0} more invalid lines", static_cast<int64_t>(invalidCount - invalid.size()));
}

std::string BodyText(std::span<const uint8_t> bytes, std::string& why) {
  auto text = VersionListParser::Gunzip(bytes, ListLimit(FileVersionList::kListTextLimitSetting, kDefaultListTextBytes), why);
  return text ? std::move(*text) : std::string();
}

}  // namespace

FileVersionList::FileVersionList(std::string dir, bool compareHotUpdatedFiles, bool isBack)
    : CompareHotUpdatedFiles(compareHotUpdatedFiles), downloadDir(std::move(dir)), isBackground(isBack) {}

std::string FileVersionList::VersionListPath() { return KResourceModule::BundlesPathRelative + "version_list"; }
std::string FileVersionList::DynVersionListPath() {
  return KResourceModule::BundlesPathRelative + "dynamicres_version_list";
}

FileVersionList::~FileVersionList() {
  constexpr size_t kFreeHereBelow = 2000;
  if (Remote.size() + InApp.size() + NeedDownloadFiles.size() + AllDownloadFiles.size() < kFreeHereBelow) return;
  struct Lists {
    FileVersionMap remote, inApp;
    std::vector<FileVersion> need, all;
    std::string text;
  };
  auto lists = std::make_shared<Lists>(Lists{std::move(Remote), std::move(InApp), std::move(NeedDownloadFiles),
                                             std::move(AllDownloadFiles), std::move(RemoteVersionListContent)});
  // The job holds the only reference: the lists go with it, on the worker.
  WorkerPool::Submit([lists = std::move(lists)]() mutable { lists.reset(); });
}
std::string FileVersionList::localDynVerListPath() { return KResourceModule::DocumentPath() + "dynamicres_version_list"; }

std::string FileVersionList::DocumentFileMD5(const std::string& fullPath) const {
  if (batch_)
    if (const std::string* md5 = batch_->Find(fullPath)) return *md5;
  return DigestIndex::MD5(fullPath);
}

std::string FileVersionList::BundlesUrl(const std::string& hostUrl) {
  return hostUrl + "/" + KResourceModule::BundlesPathRelative;
}

FileVersionList::ParsedList FileVersionList::Build(const std::string& base, std::string_view content) {
  VersionListParser::Result parsed = VersionListParser::Parse(content);
  ParsedList out;
  out.invalid = std::move(parsed.invalid);
  out.invalidCount = parsed.invalidCount;
  for (auto& e : parsed.entries) {
    FileVersion f;
    f.Url.reserve(base.size() + e.name.size() + 1 + e.md5.size());
    f.Url.append(base).append(e.name).append(".").append(e.md5);
    f.Name = std::move(e.name);
    f.MD5 = std::move(e.md5);
    f.Size = e.size;
    out.map.Add(std::move(f));
  }
  return out;
}

void FileVersionList::LogInvalid(const ParsedList& parsed, const std::string& logPrefix) {
  LogInvalidLines(parsed.invalid, parsed.invalidCount, logPrefix);
}

FileVersionMap FileVersionList::parse(const std::string& hostUrl, const std::string& content,
                                      const std::string& logPrefix) {
  ParsedList parsed = Build(BundlesUrl(hostUrl), content);
  LogInvalid(parsed, logPrefix);
  return std::move(parsed.map);
}

std::shared_ptr<FileVersionList::ListJob> FileVersionList::ParseOnWorker(std::string hostUrl, Bytes gzipBytes) {
  return ReadAndParseOnWorker(std::move(hostUrl), [bytes = std::move(gzipBytes)]() mutable { return std::move(bytes); });
}

std::shared_ptr<FileVersionList::ListJob> FileVersionList::ParseInAppOnWorker(std::string hostUrl) {
  // Asked here, so that the package's reader is open (and its host class found on this
  // thread) before the worker reads through it. A large list takes a frame's time to read
  // through the Java host.
  if (!KResourceModule::IsStreamingAssetsExists(VersionListPath()))
    throw std::runtime_error("Not exist StreamingAssets path: " + VersionListPath());
  return ReadAndParseOnWorker(std::move(hostUrl),
                              [path = VersionListPath()] { return ResMgr::LoadInAppFileBytes(path); });
}

std::shared_ptr<FileVersionList::ListJob> FileVersionList::ReadAndParseOnWorker(std::string hostUrl,
                                                                                std::function<Bytes()> read) {
  const size_t limit = ListLimit(kListTextLimitSetting, kDefaultListTextBytes);
  // Everything the worker needs of the main thread's state is taken here.
  return ListJob::Run([base = BundlesUrl(hostUrl), read = std::move(read), limit] {
    const Bytes bytes = read();
    std::string why;
    auto text = VersionListParser::Gunzip(bytes, limit, why);
    if (!text) throw std::runtime_error(why);
    return Build(base, *text);
  });
}

namespace {

// "512 B", "3.4 KiB", "209.7 MiB".
std::string ByteText(double bytes) {
  char text[32];
  if (bytes < 1024) std::snprintf(text, sizeof text, "%.0f B", bytes);
  else if (bytes < 1024.0 * 1024) std::snprintf(text, sizeof text, "%.1f KiB", bytes / 1024);
  else if (bytes < 1024.0 * 1024 * 1024) std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024.0 * 1024));
  else std::snprintf(text, sizeof text, "%.2f GiB", bytes / (1024.0 * 1024 * 1024));
  return text;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string RateText(double bytes, double seconds) { return ByteText(seconds > 0 ? bytes / seconds : 0) + "/s"; }

// The remote list once fetched: signature (when `key` is set), inflation within the limits
// and parse. Any thread (a worker runs it).
FileVersionList::RemoteList CheckList(const std::string& url, const std::string& version, const std::string& key,
                                      const std::string& bundlesUrl, size_t textLimit, const BoundedBody::Result& list,
                                      const BoundedBody::Result& sig) {
  FileVersionList::RemoteList out;
  if (!list.ok) {
    out.error = list.error;
    return out;
  }
  if (!key.empty()) {
    if (!sig.ok) {
      out.error = "version list signature missing: " + url + ".sig (" + sig.error + ")";
      return out;
    }
    const std::string rejected = ListSignature::Check(key, ListSignature::kMainList, version, list.body, sig.body);
    if (!rejected.empty()) {
      out.error = "version list signature rejected: " + rejected;
      return out;
    }
  }
  std::string why;
  auto text = VersionListParser::Gunzip(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(list.body.data()), list.body.size()), textLimit, why);
  if (!text) {
    out.error = "version list is not usable: " + why;
    return out;
  }
  out.list = FileVersionList::Build(bundlesUrl, *text);
  out.text = std::move(*text);
  out.ok = true;
  return out;
}

}  // namespace

Task FileVersionList::FetchList(std::string url, std::string version, std::string hostUrl, RemoteList& out) {
  out = {};
  auto list = std::make_shared<BoundedBody::Result>(), sig = std::make_shared<BoundedBody::Result>();
  co_await BoundedBody::Get(url, 10, ListLimit(kListLimitSetting, kDefaultListBytes), "the version list", *list);
  // With a configured key only a list the release signed for this version may be used.
  const std::string key = ListSignature::PublicKey();
  const std::string sigUrl = url + ".sig";
  if (list->ok && !key.empty())
    co_await BoundedBody::Get(sigUrl, 10, ListSignature::kMaxSignatureBytes, "the signature", *sig);
  // Checked, inflated and parsed on a worker: a list of many entries costs the main thread
  // no long frame.
  const size_t textLimit = ListLimit(kListTextLimitSetting, kDefaultListTextBytes);
  auto job = WorkerJob<RemoteList>::Run([url, version, key, base = BundlesUrl(hostUrl), textLimit, list, sig] {
    return CheckList(url, version, key, base, textLimit, *list, *sig);
  });
  co_await WorkerJob<RemoteList>::Await(job);
  if (job->Result()) out = std::move(*job->Result());
  else out.error = "version list is not usable: " + job->error();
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
  // The package's list is parsed on a worker while the remote one is fetched.
  std::shared_ptr<ListJob> local;
  try {
    local = ParseInAppOnWorker(GameVersion::VersionHostUrl());
  } catch (const std::exception& e) {
    Log::Error("initLocal: in-app version list unreadable: {0}", e.what());
    InApp = {};
  }
  co_await SyncRemote();
  if (local) co_await TakeInApp(local);
  co_await GenDownloadList();
}

Task FileVersionList::TakeInApp(std::shared_ptr<ListJob> job) {
  co_await ListJob::Await(job);
  if (!job->Result()) {
    Log::Error("initLocal: in-app version list unreadable: {0}", job->error());
    InApp = {};
    co_return;
  }
  LogInvalid(*job->Result(), "");
  InApp = std::move(job->Result()->map);
}

Task FileVersionList::SyncRemote() {
  while (true) {
    HULoading::SetLoadingTip("download_versionlist");
    const std::string url = GameVersion::VersionListUrl();
    // Named: g++ 12 destroys the temporary of a conditional passed to an awaited coroutine twice.
    const std::string version = GameVersion::RemoteVersion ? GameVersion::RemoteVersion->String : std::string();
    const std::string hostUrl = GameVersion::VersionHostUrl();
    RemoteList fetched;
    co_await FetchList(url, version, hostUrl, fetched);
    std::string error = fetched.error;
    if (fetched.ok) {
      if (!CompareHotUpdatedFiles) LossTrack::Add(LossReason::parse_version_list, "1");
      HULoading::SetLoadingTip("gen_versionlist");
      LogInvalid(fetched.list, "");
      // A list without a single entry (an error page, an empty body) is not this version.
      if (!fetched.list.map.empty()) {
        Remote = std::move(fetched.list.map);
        RemoteVersionListContent = std::move(fetched.text);
        remoteFetched_ = true;
        // Beside the list: which changed files may come as patches (none without an index).
        const std::string indexUrl = GameVersion::VersionHostUrl() + "/" + KResourceModule::BundlesPathRelative +
                                     PatchIndex::FileName(version);
        co_await PatchIndex::Fetch(indexUrl, version, patchIndex_);
        co_return;
      }
      error = "version list has no valid entry";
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
  if (md5 != remoteFile.MD5) {
    addNewFile(remoteFile);
    PlanPatch(remoteFile, md5, full, "");
  } else if (relpath.starts_with("PreHotUpdate/")) AllDownloadFiles.push_back(remoteFile);
  return true;
}

void FileVersionList::PlanPatch(const FileVersion& remoteFile, const std::string& localMD5, std::string basePath,
                                std::string inAppPath) {
  if (!patchIndex_.empty())
    patchPlan_->Add(patchIndex_, GameVersion::VersionHostUrl(), remoteFile, localMD5, std::move(basePath),
                    std::move(inAppPath));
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
      if (!(p && p->MD5 == f.MD5)) {
        addNewFile(f);
        if (p) PlanPatch(f, p->MD5, "", KResourceModule::BundlesPathRelative + f.Name);
      }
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
  PatchFetch::SweepStale();
  // A file that comes as a patch also stores the patch until it is applied.
  std::vector<FileVersion> stored = NeedDownloadFiles;
  if (const int64_t patchBytes = patchPlan_->PatchBytes(NeedDownloadFiles); patchBytes > 0)
    stored.push_back(FileVersion{"patches", "", "", patchBytes});
  co_await SpaceCheck::WaitForSpace(stored, downloadDir, !quiet);
  const std::string what = quiet ? "Background update" : "Hot update";
  const auto started = std::chrono::steady_clock::now();
  int64_t totalBytes = 0;
  for (const auto& f : NeedDownloadFiles) totalBytes += f.Size;
  // Three progress lines at most: at a quarter, half and three quarters of the bytes.
  auto quarters = std::make_shared<int>(0);
  Downloader::ProgressCallback progress = [onProgress = std::move(onProgress), quarters, totalBytes, started,
                                           what](Downloader& d) {
    const int reached = totalBytes > 0 ? static_cast<int>(4 * std::min(d.FinishedSize, totalBytes) / totalBytes) : 0;
    while (*quarters < std::min(reached, 3)) {
      ++*quarters;
      const double seconds = SecondsSince(started);
      Log::Info("{0}: {1} % ({2} of {3}), {4}", what, static_cast<int64_t>(25 * *quarters),
                ByteText(static_cast<double>(d.FinishedSize)), ByteText(static_cast<double>(totalBytes)),
                RateText(static_cast<double>(d.FinishedSize), seconds));
    }
    if (onProgress) onProgress(d);
  };
  auto downloader = std::make_shared<Downloader>(maxDownloadTasks, NeedDownloadFiles, std::move(progress), downloadDir);
  downloader->WaitForSpaceShowsDialog = !quiet;
  if (patchPlan_->size() > 0) downloader->Patches = patchPlan_;
  co_await downloader->Start(false);
  PatchedFiles = downloader->PatchedCount;
  if (downloader->PatchedCount > 0)
    Log::Info("download_files: {0} of {1} files came as patches, {2} bytes instead of {3}", downloader->PatchedCount,
              static_cast<int64_t>(NeedDownloadFiles.size()), downloader->PatchedBytes, downloader->PatchedFileBytes);
  const double seconds = SecondsSince(started);
  const int64_t files = static_cast<int64_t>(NeedDownloadFiles.size());
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  std::string summary = FormatText("{0} finished: {1} files, {2} in {3} ({4})", what, files,
                                   ByteText(static_cast<double>(totalBytes)), std::string(time),
                                   RateText(static_cast<double>(totalBytes), seconds));
  if (PatchedFiles > 0)
    summary += FormatText(", {0} by patch and {1} whole", static_cast<int64_t>(PatchedFiles), files - PatchedFiles);
  Log::Info(summary);
  if (!quiet) LossTrack::Add(LossReason::resource_update_end, "1");
  if (onFinish) onFinish();
}

std::string FileVersionList::ReadDynList(bool installed) {
  // The installed list came from the content server as a list entry: its text is bounded too.
  std::optional<Bytes> bytes = installed ? ResMgr::LoadFileBytes("dynamicres_version_list", false)
                                         : ResMgr::LoadInAppFileBytes(DynVersionListPath());
  if (!bytes) throw std::runtime_error("the installed dynamic-resource list is not readable");
  std::string why;
  std::string text = BodyText(*bytes, why);
  if (!why.empty()) throw std::runtime_error(why);
  return text;
}

Task FileVersionList::ReadOldDyn() {
  try {
    std::error_code ec;
    OldDyn = ParseDyn(ReadDynList(fs::exists(localDynVerListPath(), ec)), false);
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
    NewDyn = ParseDyn(ReadDynList(true), true);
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
  VersionListParser::Result parsed = VersionListParser::Parse(content);
  LogInvalidLines(parsed.invalid, parsed.invalidCount, "");
  for (auto& e : parsed.entries) {
    if (!isNew) {
      result[e.name] = e.md5;
      continue;
    }
    auto it = OldDyn->find(e.name);
    if (it == OldDyn->end()) continue;
    const std::string file = dynDir + e.name;
    std::error_code ec;
    if (!fs::exists(file, ec) || !DocumentArea::Check(file, "ParseDyn")) continue;
    if (it->second != e.md5) fs::remove(file, ec);
    else if (verify && Util::md5file(file) != e.md5) fs::remove(file, ec);
  }
  return result;
}

void FileVersionList::CleanDynDic() {
  if (OldDyn) OldDyn->clear();
  if (NewDyn) NewDyn->clear();
}

}  // namespace shell
