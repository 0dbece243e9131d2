#include "engine/Log.h"
#include "engine/TaskHosts.h"
#include "launcher/Downloader.h"
#include "platform/lua/Lua.h"
#include "platform/scene/HostedTask.h"

namespace shell {
namespace {

// The component that runs a script's download: the one the script names, else the game
// root, else the launcher (the hosts whose tasks a soft restart stops).
Component* TaskHost(Component* given) {
  if (given) return given;
  if (Component* root = TaskHosts::GameRoot()) return root;
  if (Component* launcher = TaskHosts::Launcher()) return launcher;
  throw std::runtime_error("DownloadTask.Start: no task host (game root or launcher)");
}

// A script callback of a download: its errors are logged, never thrown into the downloader
// (whose count of files in flight would stay up).
template <class F>
void Guarded(const char* what, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error("Downloader.{0} callback: {1}", what, e.what());
  }
}

// The task runs on a copy of the script's handle, so a script that drops the task (or
// stops it) from inside its progress callback leaves nothing dangling; a failing callback is
// logged and the download goes on.
HostedTask StartTask(const std::shared_ptr<DownloadTask>& task, std::function<void(int64_t)> progress, Component* host) {
  if (task->running()) throw std::runtime_error("DownloadTask.Start: the task is running");
  auto guarded = [progress = std::move(progress)](int64_t increment) {
    if (progress) Guarded("DownloadTask progress", [&] { progress(increment); });
  };
  return HostedTask::Start(TaskHost(host), [](std::shared_ptr<DownloadTask> t, std::function<void(int64_t)> p) -> Task {
    co_await t->Start(std::move(p));
  }(task, std::move(guarded)));
}

lua::LuaTable FilesTable(const Downloader& d, lua_State* L) {
  lua_newtable(L);
  lua::LuaTable t = lua::LuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  int i = 0;
  for (const auto& f : d.Files) t.Set(++i, std::make_shared<FileVersion>(f));
  return t;
}

void SetFiles(Downloader& d, lua_State* L, const lua::LuaTable& files) {
  std::deque<FileVersion> replaced;
  for (size_t i = 1; i <= files.Length(); ++i) {
    files.Get(static_cast<int64_t>(i)).Push(L);
    const FileVersion* f = nullptr;
    try {
      f = lua::detail::GetObject<FileVersion>(L, -1, false);
    } catch (...) {
    }
    lua_pop(L, 1);
    if (!f) throw std::invalid_argument("Downloader.Files: element " + std::to_string(i) + " is not a FileVersion");
    replaced.push_back(*f);
  }
  d.Files = std::move(replaced);
}

}  // namespace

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
      .Method("OnFileDowloaded", [](Downloader& d, std::function<void(std::string)> cb) {
        d.OnFileDowloaded([cb](const std::string& name) { Guarded("OnFileDowloaded", [&] { cb(name); }); });
      }, "(callback(name)) Called with each file's name once it has arrived")
      .Method("OnFileProgress", [](Downloader& d, std::function<void(std::string, float)> cb) {
        d.OnFileProgress([cb](const std::string& name, float f) { Guarded("OnFileProgress", [&] { cb(name, f); }); });
      }, "(callback(name, fraction)) Called as a file arrives, with the part of it received")
      .Method("AddTask", [](Downloader& d, const FileVersion& f) { d.AddTask(f); }, "(fileVersion)")
      .Method("SetMaxDownload", &Downloader::SetMaxDownload, "(n)")
      .Method("Start", [](Downloader& d, bool isDaemon) {
        Component* host = TaskHosts::Launcher();
        if (!host) throw std::runtime_error("Downloader.Start: no launcher component");
        host->StartTask(d.Start(isDaemon));
      }, "(isDaemon) Starts the passes on the launcher component")
      .Field("MaxDownload", &Downloader::MaxDownload)
      .Property("Files", &FilesTable, &SetFiles, "Files still to start, in start order (copies; assign a list to replace them)")
      .Field("WritePrefix", &Downloader::WritePrefix)
      .Field("TotalCount", &Downloader::TotalCount)
      .Field("FinishedCount", &Downloader::FinishedCount)
      .Field("TotalSize", &Downloader::TotalSize)
      .Field("FinishedSize", &Downloader::FinishedSize);
  lua::Class<DownloadTask>("DownloadTask", "The fetch of one file")
      .Constructor([](const FileVersion& remoteFile, std::string writeTo) {
        return std::make_shared<DownloadTask>(remoteFile, std::move(writeTo));
      }, "(remoteFile, writeTo) The fetch of remoteFile into the full path writeTo")
      .Method("Start", [](const std::shared_ptr<DownloadTask>& t, std::function<void(int64_t)> progress) {
        return StartTask(t, std::move(progress), nullptr);
      }, "(progress(increment)) Fetches the file as a task of the game's task host; poll IsDone")
      .Method("Start", [](const std::shared_ptr<DownloadTask>& t, std::function<void(int64_t)> progress, Component* host) {
        return StartTask(t, std::move(progress), host);
      }, "(progress(increment), host) Fetches the file as a task of the caller's component")
      .Static("WriteFile", [](const std::string& writeTo, std::span<const uint8_t> data, const std::string& md5) {
        return DownloadTask::WriteFile(writeTo, data, md5);
      }, "(writeTo, data, md5) Writes and checks the digest")
      .Static("CheckFile", [](const std::string& writeTo, const std::string& md5) {
        return DownloadTask::CheckFile(writeTo, md5);
      }, "(writeTo, md5) The file exists with this digest")
      .Property("RemoteFile",
                [](const std::shared_ptr<DownloadTask>& t) { return std::shared_ptr<FileVersion>(t, &t->RemoteFile); },
                [](DownloadTask& t, const FileVersion& f) { t.RemoteFile = f; }, "What to fetch (the task's own entry)")
      .Field("WriteTo", &DownloadTask::WriteTo)
      .Field("DownloadedSize", &DownloadTask::DownloadedSize)
      .Field("Success", &DownloadTask::Success)
      .Field("Error", &DownloadTask::Error);
}

}  // namespace shell
