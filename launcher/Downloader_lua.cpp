#include "engine/TaskHosts.h"
#include "launcher/Downloader.h"
#include "platform/lua/Lua.h"

namespace shell {

LUMORA_LUA_BINDING(Downloader) {
  lua::Class<FileVersion>("FileVersion", "One version-list entry")
      .Constructor([] { return std::make_shared<FileVersion>(); }, "An empty entry")
      .Field("Name", &FileVersion::Name)
      .Field("Url", &FileVersion::Url)
      .Field("MD5", &FileVersion::MD5)
      .Field("Size", &FileVersion::Size)
      .Field("Priority", &FileVersion::Priority)
      .Field("IsDyn", &FileVersion::IsDyn);
  lua::Class<Downloader>("Downloader", "Fetches version-list files into the document area")
      .Constructor([](int32_t maxDownload, std::string writePrefix) {
        return std::make_shared<Downloader>(maxDownload, std::move(writePrefix));
      }, "(maxDownload, writePrefix) An empty downloader")
      .Field("MaxDownload", &Downloader::MaxDownload)
      .Field("WritePrefix", &Downloader::WritePrefix)
      .Field("TotalCount", &Downloader::TotalCount)
      .Field("FinishedCount", &Downloader::FinishedCount)
      .Field("TotalSize", &Downloader::TotalSize)
      .Field("FinishedSize", &Downloader::FinishedSize)
      .Method("AddTask", [](Downloader& d, const FileVersion& f) { d.AddTask(f); }, "(fileVersion)")
      .Method("SetMaxDownload", &Downloader::SetMaxDownload, "(n)")
      .Method("OnFileDowloaded", [](Downloader& d, std::function<void(std::string)> cb) {
        d.OnFileDowloaded([cb](const std::string& name) { cb(name); });
      }, "(callback(name)) Called with each file's name once it has arrived")
      .Method("OnFileProgress", [](Downloader& d, std::function<void(std::string, float)> cb) {
        d.OnFileProgress([cb](const std::string& name, float f) { cb(name, f); });
      }, "(callback(name, fraction)) Called as a file arrives, with the part of it received")
      .Method("Start", [](Downloader& d, bool isDaemon) {
        Component* host = TaskHosts::Launcher();
        if (!host) throw std::runtime_error("Downloader.Start: no launcher component");
        host->StartTask(d.Start(isDaemon));
      }, "(isDaemon) Starts the passes on the launcher component");
  lua::Class<DownloadTask>("DownloadTask", "The fetch of one file")
      .Static("CheckFile", [](const std::string& writeTo, const std::string& md5) {
        return DownloadTask::CheckFile(writeTo, md5);
      }, "(writeTo, md5) The file exists with this digest")
      .Static("WriteFile", [](const std::string& writeTo, std::span<const uint8_t> data, const std::string& md5) {
        return DownloadTask::WriteFile(writeTo, data, md5);
      }, "(writeTo, data, md5) Writes and checks the digest");
}

}  // namespace shell
