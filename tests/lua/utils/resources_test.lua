-- shell-options: --app tests/lua/utils/fixtures/app --data @DATA@
-- Resource locations, gate configuration and versions over a packaged directory.
KResourceModule.Instance(false)
assert(KResourceModule.BundlesPathRelative == "Bundles/Android/")
assert(KResourceModule.ProductPathWithProtocol:sub(1, 11) == "jar:file://", "in-app URLs are jar: URLs")

-- Clean document area for this run.
Util.DeleteFile(KResourceModule.DocumentPath .. "version.txt")
local t, path = KResourceModule.GetResourceFullPath("version.txt", false, true)
assert(t == GetResourceFullPathType.InApp and path == KResourceModule.ProductPathWithProtocol .. "version.txt")
assert(ResMgr.GetPackageVersion():match("^1%.0%.1009000000"), "in-app version")

ResMgr.WriteDocFile("version.txt", "1.0.1009008000")
t, path = KResourceModule.GetResourceFullPath("version.txt", false, true)
assert(t == GetResourceFullPathType.InDocument and path == KResourceModule.DocumentPath .. "version.txt")
assert(ResMgr.GetLocalVersion() == "1.0.1009008000")
assert(ResMgr.IsBiggerThan(ResMgr.GetLocalVersion(), ResMgr.GetPackageVersion()))
local v = Version.GetLocalVersion()
assert(v.Fix == 1009008000 and Version.GetInAppVersion():op_LessThan(v))

assert(ResMgr.LoadFileBytes("nowhere.txt", true) == nil, "found nowhere: nil")
assert(not pcall(ResMgr.LoadInAppFileBytes, "nowhere.txt"), "in-app read of a missing file raises")
ResMgr.WriteDocFile("../outside.txt", "no")
assert(ResMgr.LoadFileBytes("../outside.txt", true) == nil, "paths leaving the area are refused")

assert(GateConfig.ins == nil, "nothing parsed before the first LoadFromJson")
GateConfig.LoadFromJson()
assert(type(GateConfig.ins.Product) == "table" and GateConfig.ins.Product.Gate, "the parsed config.json")
assert(GateConfig.GetStage() == "Product" and GateConfig.IsProduction())
local urls = {}
for i = 1, 3 do
  GateConfig.UseNextHost()
  urls[#urls + 1] = GateConfig.GateUrl()
end
assert(table.concat(urls, " ") == "https://127.0.0.2:443 http://127.0.0.3:8080 https://127.0.0.1:7000",
       "outside CN the last backup gate is skipped")
GateConfig.UseNextCDN()
assert(GateConfig.HotUpdateUrl() == "http://127.0.0.6/cdn1")

Util.DeleteFile(KResourceModule.DocumentPath .. "version.txt")
Application.Quit(0)
