-- Typed loads as the first thing a script does: the resource areas are resolved on first
-- use, whether or not anything called KResourceModule.Instance() before.
local mgr = ResMgr.Instance
local mat = mgr:GetMaterial("Materials/hero.mat")
assert(mat and mat.shaderName == "Sprites/Default", "material before the resource module")
ResMgr.PreloadManifest()
assert(ResMgr._sbpAssetBundleManifest, "manifest")
assert(mgr:GetTexture2D("Tex/loading.png").width == 16, "texture")
assert(KResourceModule.BundlesPathRelative == "Bundles/Android/")
Application.Quit(0)
