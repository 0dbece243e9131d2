/*
 * Downloads the files of an announced version into a directory of their own and later moves them
 * into the live area. The constructor reads the stored version and starts parsing two lists on
 * workers; TakeLists collects the results, at first access or after AwaitLists. DownloadPreRelease
 * runs syncRemote, AwaitLists and genDownloadList in that order, then writes the version file,
 * fetches the files and writes the list last. NeedDownloadPreRelease reads version and list
 * together to tell whether a download has to run, and DoTransfer moves the files and clears the
 * directory.
 */
#include "launcher/PreReleaseDownloader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "config/GameVersion.h"
#include "engine/Log.h"
#include "engine/Util.h"
#include "launcher/AtomicFile.h"
#include "launcher/DigestIndex.h"
#include "launcher/DocumentArea.h"
#include "launcher/Downloader.h"
#include "launcher/FileVersionList.h"
#include "launcher/HULoading.h"
#include "resources/KResourceModule.h"
#include "resources/ResMgr.h"
#include "telemetry/LossTrack.h"

namespace shell {
namespace fs = std::filesystem;

std::string PreReleaseDownloader::DirPath() {
  // Follows the document area (tests and the desktop host may move it between runs).
  return KResourceModule::DocumentPath() + DirName;
}

// RemoteVersion is set in the initialiser list because both parse jobs are given VersionHostUrl(),
// which is built from it. A list that cannot be read is logged and leaves its job null, so
// construction goes on: Local() is then empty or InApp() has no entries.
PreReleaseDownloader::PreReleaseDownloader(const std::optional<std::string>& remoteVersion)
    : RemoteVersion(remoteVersion ? Version(*remoteVersion) : Version()) {
  if (auto text = VersionFilePath.DocumentContent()) LocalVersion = Version(*text);
  // The files are read here; inflating and parsing them (long for big lists) is the workers'.
  std::error_code ec;
  if (auto path = VersionListPath.PathInDocument(); path && fs::exists(*path, ec)) {
    try {
      auto bytes = ResMgr::LoadFileBytes(VersionListPath.RelativePath, false);
      if (!bytes) throw std::runtime_error("LoadAndUnzipFile: not found: " + VersionListPath.RelativePath);
      localJob_ = FileVersionList::ParseOnWorker(VersionHostUrl(), std::move(*bytes));
    } catch (const std::exception& e) {
      Log::Error("preRelease version list unreadable: {0}", e.what());
    }
  }
  try {
    inAppJob_ = FileVersionList::ParseInAppOnWorker(VersionHostUrl());
  } catch (const std::exception& e) {
    Log::Error("preRelease: in-app version list unreadable: {0}", e.what());
  }
}

// Each job is reset once its result is taken, so later calls return at once. Wait() blocks the
// calling thread until the worker is done; a failed parse is logged and leaves local_ or inApp_ as
// it was. The members are mutable because the const accessors Local() and InApp() come through
// here.
void PreReleaseDownloader::TakeLists() const {
  if (localJob_) {
    localJob_->Wait();
    if (auto& parsed = localJob_->Result()) {
      FileVersionList::LogInvalid(*parsed, "preRelease ");
      local_ = std::move(parsed->map);
    } else {
      Log::Error("preRelease version list unreadable: {0}", localJob_->error());
    }
    localJob_.reset();
  }
  if (inAppJob_) {
    inAppJob_->Wait();
    if (auto& parsed = inAppJob_->Result()) {
      FileVersionList::LogInvalid(*parsed, "preRelease ");
      inApp_ = std::move(parsed->map);
    } else {
      Log::Error("preRelease: in-app version list unreadable: {0}", inAppJob_->error());
    }
    inAppJob_.reset();
  }
}

// Waits across frames so that the closing TakeLists() has nothing left to block on. Local() or
// InApp() may be called during a wait and take the results first; the copied handle then still
// keeps the job alive.
Task PreReleaseDownloader::AwaitLists() {
  // Copies: TakeLists resets the members.
  if (auto job = localJob_) co_await FileVersionList::ListJob::Await(job);
  if (auto job = inAppJob_) co_await FileVersionList::ListJob::Await(job);
  TakeLists();
}

const std::optional<FileVersionMap>& PreReleaseDownloader::Local() const {
  TakeLists();
  return local_;
}

const FileVersionMap& PreReleaseDownloader::InApp() const {
  TakeLists();
  return inApp_;
}

// With the game at 5 and 7 announced, a directory holding 6 is out of date and gives true, and one
// holding 8 gives false. If it holds 7, the list decides: the version file is written before the
// files are fetched and the list after them, so a missing list marks a download that did not get
// to its end.
bool PreReleaseDownloader::NeedDownloadPreRelease(const Version& localVersion) const {
  if (RemoteVersion <= localVersion) return false;
  if (RemoteVersion > LocalVersion) return true;
  if (RemoteVersion < LocalVersion) return false;
  return !RemoteVersion.isZero() && !Local();
}

std::string PreReleaseDownloader::VersionHostUrl() const {
  return GameVersion::VersionHost() + "/" + GameVersion::MajorDir(RemoteVersion.String);
}

std::string PreReleaseDownloader::VersionListUrl() const {
  return VersionHostUrl() + "/" + KResourceModule::BundlesPathRelative + "version_list." + RemoteVersion.String;
}

// Writes the file alone; the LocalVersion member keeps its value, and DownloadPreRelease sets it
// after the list is written.
void PreReleaseDownloader::SetLocalVersion(const std::string& text) {
  AtomicFile::WriteText(VersionFilePath.UnsafePathInDocument(), text);
}

void PreReleaseDownloader::SetLocalVersionList(const std::string& text) {
  AtomicFile::WriteGzip(VersionListPath.UnsafePathInDocument(), text);
}

void PreReleaseDownloader::ClearCacheDir() {
  std::error_code ec;
  if (fs::exists(DirPath(), ec)) fs::remove_all(DirPath(), ec);
}

void PreReleaseDownloader::DelOldData(const Version& version) {
  if (LocalVersion <= version) ClearCacheDir();
}

// The list is complete before DoTransfer moves the first file, so its renames do not disturb the
// directory walk. An error while walking ends it with the files found so far.
std::vector<std::string> PreReleaseDownloader::GetAllFilesToTransfer() const {
  std::vector<std::string> files;
  std::error_code ec;
  if (!fs::is_directory(DirPath(), ec)) return files;
  for (auto it = fs::recursive_directory_iterator(DirPath(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (name == "version.txt" || name == "version_list" || name.ends_with(".part") || name.ends_with(".tmp")) continue;
    files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

Task PreReleaseDownloader::syncRemote(bool& ok) {
  ok = false;
  LossTrack::Add(LossReason::download_pre_release_version_list, "1");
  const std::string url = VersionListUrl();
  const std::string hostUrl = VersionHostUrl();
  FileVersionList::RemoteList fetched;
  co_await FileVersionList::FetchList(url, RemoteVersion.String, hostUrl, fetched);
  if (!fetched.ok) {
    Log::Info("Get remote version list failed: {0} {1}", url, fetched.error);
    co_return;
  }
  LossTrack::Add(LossReason::parse_pre_release_version_list, "1");
  FileVersionList::LogInvalid(fetched.list, "preRelease ");
  Remote = std::move(fetched.list.map);
  // An empty list counts as a failure: otherwise nothing would seem to need fetching and the
  // version would be recorded as finished.
  if (Remote.empty()) {
    Log::Info("Get remote version list failed: {0} {1}", url, "version list has no valid entry");
    co_return;
  }
  RemoteVersionListContent = std::move(fetched.text);
  ok = true;
}

// Keeps an entry only if none of three places has its MD5: the pre-release directory, the live
// bundle directory and the package's list. With 100 entries, batches start at 0, 40 and 80, the
// last with 20 entries; each queues two paths per entry and waits at least one frame.
Task PreReleaseDownloader::genDownloadList() {
  LossTrack::Add(LossReason::generate_pre_release_download_list, "1");
  const std::string doc = KResourceModule::DocumentPath();
  const std::string& B = KResourceModule::BundlesPathRelative;
  const auto& entries = Remote.entries();
  DigestBatch batch;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i % CheckPerFrame == 0) {
      batch.Clear();
      for (size_t j = i; j < std::min(entries.size(), i + CheckPerFrame); ++j) {
        batch.Add(doc + DirName + "/" + B + entries[j].Name);
        batch.Add(doc + B + entries[j].Name);
      }
      batch.Start();
      co_await WaitFrame();
      // Hashing runs on the pool meanwhile; large files may need further frames.
      if (!batch.Done()) co_await WaitUntil([&batch] { return batch.Done(); });
    }
    const FileVersion& f = entries[i];
    auto md5 = [&batch](const std::string& path) {
      const std::string* found = batch.Find(path);
      return found ? *found : DigestIndex::MD5(path);
    };
    if (md5(doc + DirName + "/" + B + f.Name) == f.MD5) continue;
    if (md5(doc + B + f.Name) == f.MD5) continue;
    // Read directly rather than through InApp(): DownloadPreRelease has run AwaitLists, which
    // fills it, before this task.
    const FileVersion* p = inApp_.Find(f.Name);
    if (p && p->MD5 == f.MD5) continue;
    NeedDownloadFiles.push_back(f);
  }
}

Task PreReleaseDownloader::DownloadPreRelease() {
  bool ok = false;
  co_await syncRemote(ok);
  if (!ok) co_return;
  co_await AwaitLists();
  co_await genDownloadList();
  Log::Info("GameVersionList.DownloadPreRelease" + std::to_string(NeedDownloadFiles.size()));
  if (!NeedDownloadFiles.empty()) {
    SetLocalVersion(RemoteVersion.String);
    LossTrack::Add(LossReason::pre_release_resource_update_begin, "1");
    HULoading::SetLoadingTip("download_files");
    auto downloader = std::make_shared<Downloader>(5, NeedDownloadFiles, nullptr, DirName);
    co_await downloader->Start(false);
    LossTrack::Add(LossReason::pre_release_resource_update_end, "1");
  } else {
    // The version file names what the list belongs to, also when nothing had to be fetched.
    SetLocalVersion(RemoteVersion.String);
  }
  // Compressed and written on a worker: a big list is no work for a frame.
  const std::string path = VersionListPath.UnsafePathInDocument();
  // The worker shares ownership of its own copy of the text, so the write does not depend on this
  // object's member.
  auto text = std::make_shared<const std::string>(RemoteVersionListContent);
  auto written = WorkerJob<bool>::Run([path, text] { return AtomicFile::WriteGzip(path, *text); });
  co_await WorkerJob<bool>::Await(written);
  LocalVersion = RemoteVersion;
  // Taken first so that no pending job can later overwrite local_ with the older list.
  TakeLists();
  local_ = Remote;
}

Task PreReleaseDownloader::DoTransfer() {
  auto files = GetAllFilesToTransfer();
  const std::string root = DirPath();
  // One more than the root, for the slash: with the document area "/d/", "/d/PreReleaseUpdate/b/x"
  // is cut at 20 to "b/x" and goes to "/d/b/x".
  const size_t rootLength = root.size() + 1;
  Log::Info("GameVersionList.TransferPreReleaseFiles {0}", static_cast<int64_t>(files.size()));
  int64_t transferred = 0;
  const int64_t total = static_cast<int64_t>(files.size());
  for (const auto& src : files) {
    const std::string dst = KResourceModule::DocumentPath() + src.substr(rootLength);
    Log::Info(src + " " + dst);
    if (!DocumentArea::Check(dst, "TransferPreReleaseFiles")) continue;
    std::error_code ec;
    fs::create_directories(fs::path(dst).parent_path(), ec);
    // Rename where possible (same file system): the file moves whole, never half-copied.
    fs::rename(src, dst, ec);
    if (ec) {
      ec.clear();
      // The copy goes to a temporary name beside the target and is renamed from there, so the
      // target is not seen half-written; the source stays until ClearCacheDir().
      fs::copy_file(src, dst + ".tmp", fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::rename(dst + ".tmp", dst, ec);
      if (ec) Log::Warning("pre-release transfer of {0} failed: {1}", src, ec.message());
    }
    transferred += 1;
    HULoading::SetTransferPercent(transferred, total);
    if (transferred % 10 == 0) co_await WaitFrame();
  }
  // Also removes version.txt and version_list, which GetAllFilesToTransfer leaves out.
  ClearCacheDir();
}

}  // namespace shell
