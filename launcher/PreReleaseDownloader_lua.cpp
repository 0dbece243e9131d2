/*
 * Exposes the pre-release downloader to Lua scripts. Version fields are handed out as views into
 * the downloader, while lists and files are copied into fresh tables, so edits to those do not
 * reach it. The two long operations are not awaited in the script's call: OnLauncher starts them
 * as tasks of the launcher component and returns a handle. The remaining methods are bound
 * directly and finish within the call.
 */
#include "config/Version.h"
#include "engine/TaskHosts.h"
#include "launcher/PreReleaseDownloader.h"
#include "platform/lua/Lua.h"
#include "platform/scene/HostedTask.h"

namespace shell {
namespace {

using P = PreReleaseDownloader;

// Version fields as views of the downloader's own numbers: a script that keeps one keeps
// the downloader alive.
std::shared_ptr<Version> View(const std::shared_ptr<P>& self, Version P::*field) {
  // The aliasing constructor shares ownership with self but points at the member, so nothing is
  // copied and a change made through the view changes the downloader.
  return std::shared_ptr<Version>(self, &(self.get()->*field));
}

// The downloader's tasks run on the launcher, as the update check starts them, on a copy of
// the script's handle.
HostedTask OnLauncher(const std::shared_ptr<P>& self, Task (P::*operation)()) {
  Component* host = TaskHosts::Launcher();
  if (!host) throw std::runtime_error("PreReleaseDownloader: no launcher component");
  // The lambda captures nothing and takes the handle and the operation as parameters: a coroutine
  // copies its parameters into its frame, whereas captures would stay in the lambda object, which
  // is gone when this statement ends while the task may still be running.
  return HostedTask::Start(
      host, [](std::shared_ptr<P> d, Task (P::*op)()) -> Task { co_await ((*d).*op)(); }(self, operation));
}

// The pop takes off what lua_newtable pushed, leaving the stack as high as before the call.
lua::LuaTable Table(lua_State* L) {
  lua_newtable(L);
  lua::LuaTable t = lua::LuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  return t;
}

// name -> a copy of the entry
lua::LuaTable MapTable(lua_State* L, const FileVersionMap& map) {
  // The whole table is built on each call, so a script that needs several entries does better to
  // keep the result than to read the property again.
  lua::LuaTable t = Table(L);
  for (const auto& f : map.entries()) t.Set(f.Name, std::make_shared<FileVersion>(f));
  return t;
}

}  // namespace

// clang-format off: one line per script-visible member
LUMORA_LUA_BINDING(PreReleaseDownloader) {
  // Local, InApp and IsCurrentVersionFinished go through TakeLists, so reading them early blocks
  // until the worker has parsed the lists. Assigning RemoteVersion also changes what
  // VersionHostUrl and VersionListUrl return, since both are built from it on each call.
  lua::Class<P>("PreReleaseDownloader", "Fetches an announced version's files ahead of its release")
      .Constructor([](std::optional<std::string> remoteVersion) { return std::make_shared<P>(remoteVersion); },
                   "(remoteVersion?) Reads the pre-release state from the disk")
      .Constant("DirName", std::string(P::DirName))
      .Constant("CheckPerFrame", P::CheckPerFrame)
      .StaticProperty(
          "DirPath", [] { return P::DirPath(); }, "The pre-release directory in the document area")
      .Property(
          "RemoteVersion", [](const std::shared_ptr<P>& d) { return View(d, &P::RemoteVersion); },
          [](P& d, const Version& v) { d.RemoteVersion = v; }, "The announced version")
      .Property(
          "LocalVersion", [](const std::shared_ptr<P>& d) { return View(d, &P::LocalVersion); },
          [](P& d, const Version& v) { d.LocalVersion = v; }, "The version on disk")
      .Property(
          "Local", [](const P& d, lua_State* L) { return d.Local() ? MapTable(L, *d.Local()) : lua::LuaTable(); },
          "The complete pre-release list on disk (copies), or nil")
      .Property(
          "InApp", [](const P& d, lua_State* L) { return MapTable(L, d.InApp()); }, "The package's list (copies)")
      .Property(
          "Remote", [](const P& d, lua_State* L) { return MapTable(L, d.Remote); }, "The announced list (copies)")
      .Field("RemoteVersionListContent", &P::RemoteVersionListContent)
      .Property(
          "NeedDownloadFiles",
          [](const P& d, lua_State* L) {
            lua::LuaTable t = Table(L);
            int64_t i = 0;
            // The index is incremented before use, so the first file lands at 1, where Lua
            // sequences start.
            for (const auto& f : d.NeedDownloadFiles) t.Set(++i, std::make_shared<FileVersion>(f));
            return t;
          },
          "Files to fetch (copies)")
      .Property("IsCurrentVersionFinished", &P::IsCurrentVersionFinished)
      .Method("NeedDownloadPreRelease", &P::NeedDownloadPreRelease, "(localVersion)")
      .Method("NeedTransfer", &P::NeedTransfer, "(version, remoteVersion)")
      .Method(
          "DownloadPreRelease", [](const std::shared_ptr<P>& d) { return OnLauncher(d, &P::DownloadPreRelease); },
          "Fetches the announced files as a task of the launcher")
      .Method(
          "DoTransfer", [](const std::shared_ptr<P>& d) { return OnLauncher(d, &P::DoTransfer); },
          "Moves the fetched files into the live bundle directory as a task of the launcher")
      .Method("DelOldData", &P::DelOldData, "(version) Clears the directory when its version is not newer")
      .Static("ClearCacheDir", &P::ClearCacheDir, "Deletes the pre-release directory")
      .Method("VersionHostUrl", &P::VersionHostUrl)
      .Method("VersionListUrl", &P::VersionListUrl)
      .Method("SetLocalVersion", &P::SetLocalVersion, "(text)")
      .Method("SetLocalVersionList", &P::SetLocalVersionList, "(text) Writes the gzip of the list text")
      .Method("GetAllFilesToTransfer", &P::GetAllFilesToTransfer, "Full paths of the fetched files");
}
// clang-format on

}  // namespace shell
