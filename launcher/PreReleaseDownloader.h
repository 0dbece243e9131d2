#pragma once
// Fetches, while the game plays, the files of a resource version the gate announced ahead
// of its release into "PreReleaseUpdate" in the document area; when that version is later
// released as a hot update they are moved into the live bundle directory first. Main
// thread only; the tasks run on the launcher component.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/Version.h"
#include "launcher/FileVersion.h"
#include "launcher/FileVersionList.h"
#include "platform/scene/Task.h"
#include "resources/ResourcePath.h"

namespace shell {

class PreReleaseDownloader {
 public:
  static constexpr const char* DirName = "PreReleaseUpdate";
  static constexpr int32_t CheckPerFrame = 40;
  static std::string DirPath();

  // Reads the pre-release version file from the disk and starts reading its list and the
  // package's on a worker; `remoteVersion` is the announced version text (none: the zero
  // version).
  explicit PreReleaseDownloader(const std::optional<std::string>& remoteVersion);

  ResourcePath VersionFilePath{std::string(DirName) + "/version.txt"};
  ResourcePath VersionListPath{std::string(DirName) + "/version_list"};
  Version RemoteVersion;
  Version LocalVersion;
  // The pre-release list on disk (when complete) and the package's list; the first use waits
  // for the worker that parses them (DownloadPreRelease waits in its frames instead).
  const std::optional<FileVersionMap>& Local() const;
  const FileVersionMap& InApp() const;
  FileVersionMap Remote;
  std::string RemoteVersionListContent;
  std::vector<FileVersion> NeedDownloadFiles;

  bool IsCurrentVersionFinished() const { return Local().has_value(); }
  bool NeedDownloadPreRelease(const Version& localVersion) const;
  bool NeedTransfer(const Version& version, const Version& remoteVersion) const {
    return LocalVersion > version && LocalVersion <= remoteVersion;
  }
  Task DownloadPreRelease();
  Task DoTransfer();
  void DelOldData(const Version& version);
  static void ClearCacheDir();
  std::string VersionHostUrl() const;
  std::string VersionListUrl() const;
  void SetLocalVersion(const std::string& text);
  void SetLocalVersionList(const std::string& text);
  std::vector<std::string> GetAllFilesToTransfer() const;

 private:
  Task syncRemote(bool& ok);
  Task genDownloadList();
  // Moves the parsed lists into local_ and inApp_, waiting for the worker if it still runs.
  void TakeLists() const;
  Task AwaitLists();
  mutable std::shared_ptr<FileVersionList::ListJob> localJob_, inAppJob_;
  mutable std::optional<FileVersionMap> local_;
  mutable FileVersionMap inApp_;
};

}  // namespace shell
