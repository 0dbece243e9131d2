#pragma once
// The version list of one update run: downloads the remote list, compares it with the files
// present in the document area and the package, and downloads what is missing or different.
// Also keeps the dynamic-resource lists before and after an update. Main thread only; lists
// are inflated and parsed on the launcher's workers (Prepare) and handed over whole.
#include <cstdint>
#include <functional>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Util.h"
#include "launcher/DigestIndex.h"
#include "launcher/Downloader.h"
#include "launcher/FileVersion.h"
#include "engine/WorkerPool.h"
#include "launcher/PatchIndex.h"
#include "launcher/PatchPlan.h"
#include "platform/scene/Task.h"

namespace shell {

class FileVersionList {
 public:
  static constexpr int32_t CheckPerFrame = 40;
  // Limits of a remote list's body (gzip bytes) and of the text it inflates to.
  static constexpr const char* kListLimitSetting = "launcher.list_max_bytes";
  static constexpr const char* kListTextLimitSetting = "launcher.list_max_text_bytes";

  // ("", false, false): the hot update; ("PreHotUpdate", true, background): staging.
  FileVersionList(std::string downloadDir, bool compareHotUpdatedFiles, bool isBack);
  // Big lists are freed on a worker: hundreds of thousands of entries are no work for a frame.
  ~FileVersionList();
  FileVersionList(const FileVersionList&) = delete;
  FileVersionList& operator=(const FileVersionList&) = delete;

  FileVersionMap InApp;
  FileVersionMap Remote;
  std::string RemoteVersionListContent;
  std::vector<FileVersion> NeedDownloadFiles;
  std::vector<FileVersion> AllDownloadFiles;
  bool CompareHotUpdatedFiles = false;
  std::string downloadDir;
  bool isBackground = false;
  // Files of the last Download brought up to date by applying a patch rather than fetching
  // them whole (none until delta updates exist); the summary line counts them.
  int32_t PatchedFiles = 0;

  static inline std::optional<std::map<std::string, std::string>> OldDyn;
  static inline std::optional<std::map<std::string, std::string>> NewDyn;
  static inline bool IsDynChanged = false;

  // initLocal (its parse on a worker, meanwhile the remote list is fetched), SyncRemote,
  // GenDownloadList.
  Task Prepare();
  // Fetches NeedDownloadFiles; logs the progress at each quarter of the bytes (bytes,
  // percent, rate) and one summary line at the end (files, bytes, time, rate, and the files
  // brought up to date by a patch against those fetched whole once there are any).
  Task Download(Downloader::ProgressCallback onProgress, std::function<void()> onFinish, int32_t maxDownloadTasks);
  void initLocal();
  Task SyncRemote();
  Task GenDownloadList();
  // Parses list text; malformed lines are skipped with "<logPrefix>Invalid file info: "
  // (the first few, then their number).
  static FileVersionMap parse(const std::string& hostUrl, const std::string& content,
                              const std::string& logPrefix = "");

  // List text parsed into entries whose URLs lie below `hostUrl`, with the malformed lines
  // kept for the log. Any thread (the workers parse lists); LogInvalid logs them on the main
  // thread.
  struct ParsedList {
    FileVersionMap map;
    std::vector<std::string> invalid;  // excerpts of the first malformed lines
    size_t invalidCount = 0;           // every malformed line with a first field
  };
  // The entries of a list's text; `base` is BundlesUrl(host), taken on the main thread (a
  // worker reads no shared state).
  static ParsedList Build(const std::string& base, std::string_view content);
  static std::string BundlesUrl(const std::string& hostUrl);
  static void LogInvalid(const ParsedList& parsed, const std::string& logPrefix);
  // Inflates (within the text limit) and parses gzip list bytes on a worker. The job's
  // error() says why the bytes are not a list.
  using ListJob = WorkerJob<ParsedList>;
  static std::shared_ptr<ListJob> ParseOnWorker(std::string hostUrl, Bytes gzipBytes);
  // The package's list, read on the worker too (throws here when the package has none).
  static std::shared_ptr<ListJob> ParseInAppOnWorker(std::string hostUrl);

  struct RemoteList {
    bool ok = false;
    std::string text;   // the inflated list
    ParsedList list;    // its entries, with URLs below the host URL that FetchList was given
    std::string error;  // why it cannot be used
  };
  // Fetches the remote list at `url` within the list limits; on a worker, checks its
  // signature for `version` when a key is configured, inflates it within the text limit and
  // parses it with `hostUrl`.
  static Task FetchList(std::string url, std::string version, std::string hostUrl, RemoteList& out);
  bool checkFileMD5(const std::string& relpath, const FileVersion& remoteFile);
  void addNewFile(const FileVersion& remoteFile);

  static Task ReadOldDyn();
  static void ReadNewDyn();
  static std::map<std::string, std::string> ParseDyn(const std::string& content, bool isNew);
  static void CleanDynDic();
  // The inflated dynamic-resource list: the installed one, or the package's (bounded; throws
  // when it cannot be read).
  static std::string ReadDynList(bool installed);

  static std::string VersionListPath();
  static std::string DynVersionListPath();
  static std::string localDynVerListPath();

  // Digest of a document file: from the comparison's current batch, else through the
  // digest index; "" when absent.
  std::string DocumentFileMD5(const std::string& fullPath) const;

 private:
  // Takes the package's list parsed by `job` into InApp (once the job is done).
  Task TakeInApp(std::shared_ptr<ListJob> job);
  static std::shared_ptr<ListJob> ReadAndParseOnWorker(std::string hostUrl, std::function<Bytes()> read);
  // A file to download whose local copy (document copy at `basePath`, or the package's at
  // `inAppPath`) has digest `localMD5`: planned as a patch when the index has one.
  void PlanPatch(const FileVersion& remoteFile, const std::string& localMD5, std::string basePath,
                 std::string inAppPath);
  // The remote version's patch index (fetched with the list; empty without one) and the files
  // the comparison planned to come as patches.
  PatchIndex patchIndex_;
  std::shared_ptr<PatchPlan> patchPlan_ = std::make_shared<PatchPlan>();
  bool remoteFetched_ = false;
  const DigestBatch* batch_ = nullptr;
};

}  // namespace shell
