-- The launcher's script view: the gate decision values, the version helpers scripts use, a
-- downloader built from script, and the version file written from script.
assert(UpdateType.NoUpdate == 0 and UpdateType.ForceUpdate == 1 and UpdateType.PreHotUpdate == 2 and UpdateType.HotUpdate == 3)
assert(Main.Instance == nil, "no launcher outside run")

local d = Downloader(5, "PreHotUpdate")
local f = FileVersion()
f.Name, f.MD5, f.Size, f.Priority = "a.bundle", string.rep("0", 32), 1234, 2
d:AddTask(f)
local g = FileVersion()
g.Name, g.Size, g.Priority = "b.bundle", 10, 1
d:AddTask(g)
assert(d.TotalCount == 2 and d.TotalSize == 1244 and d.WritePrefix == "PreHotUpdate")
d:SetMaxDownload(3)
assert(d.MaxDownload == 3)
assert(#d.Files == 2 and d.Files[1].Name == "b.bundle", "Files in start order, by priority")

-- A file task: its entry is its own, and a target outside the document area is refused.
local task = DownloadTask(f, Application.persistentDataPath .. "/Bundles/Android/a.bundle")
task.RemoteFile.Size = 99
assert(task.RemoteFile.Size == 99 and f.Size == 1234, "the task keeps its own entry")
assert(task.DownloadedSize == 0 and task.Success == false and task.Error == "")

-- Progress deciles are marked in the caller's table.
local marks = {}
HULoading.reportProgress(marks, 0.42)
HULoading.reportProgress(marks, 0.45)
assert(marks[40] == true and next(marks, next(marks)) == nil, "one decile, marked once")

-- The pre-release downloader of the last check, as scripts see it.
assert(GameVersion.PreDownloader == nil)
GameVersion.PreDownloader = PreReleaseDownloader("1.0.1009008009")
assert(GameVersion.PreDownloader.RemoteVersion.String == "1.0.1009008009")
assert(GameVersion.PreDownloader:NeedDownloadPreRelease(Version("1.0.1009008000")))
GameVersion.PreDownloader = nil
local ok, err = pcall(function() d:Start(false) end)
assert(not ok and tostring(err):find("no launcher component"), "starting needs the launcher: " .. tostring(err))

GameVersion.SetLocalVersion("1.0.1009008000")
local file = io.open(Application.persistentDataPath .. "/version.txt", "rb")
assert(file and file:read("a") == "1.0.1009008000", "the version file is written whole")
file:close()
assert(not GameVersion.IsDynChanged())
Application.Quit(0)
