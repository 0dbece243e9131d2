-- Modules and assets of the sample content packed by lumora-pack, as scripts meet them.
local Init = require "Init"
assert(Init.title == "Lumora sample", "module of group main")
assert(Init.Start() == 5, "module requiring another module")
local Network = require "Net/Network"
assert(Network.connected == false, "module of group net")
local ok = pcall(require, "Missing/Module")
assert(not ok, "a module in no bundle is not found")

local mgr = ResMgr.Instance
assert(ResMgr.GetBundleName("Tex/loading.png") == "tex/loading")
assert(ResMgr.GetAssetName("Prefabs/Hero.prefab") == "hero")

local tex = mgr:GetTexture2D("Tex/loading.png")
assert(tex and tex.width == 16 and tex.height == 8, "texture")
assert(mgr:GetText("Text/tips.txt"):find("drag the map"), "text asset")

local hero = mgr:GetPrefab("Prefabs/Hero.prefab")
assert(hero and hero.name == "hero", "object template")
local obj = mgr:Instantiate("Prefabs/Hero.prefab")
assert(obj.name == "Hero" and obj:Find("Body") and not obj:Find("Shadow").activeSelf, "instance")
assert(obj:Find("Body"):GetComponent(ComponentData).type == "Renderer", "component data")

local mat = mgr:GetMaterial("Materials/hero.mat")
assert(mat.shaderName == "Sprites/Default", "material")
assert(mat:GetTexture("_MainTex") == tex, "material texture from its dependency bundle")

local btn = mgr:GetSprite("Atlas/ui_common", "btn")
assert(btn and btn.width == 24 and btn.height == 12, "atlas sprite")
assert(mgr:GetSprite("Atlas/ui_common", "btn") == btn, "registered sprite")
assert(mgr:GetAudioClip("Audio/click.wav").samples == 400, "audio clip")

local dyn = mgr:GetTexture2D("DynamicRes/hero/portrait.png")
assert(dyn and dyn.width == 8, "dynamic bundle")

-- Script-visible helpers around the pack rules and the registry.
assert(ResMgr.pathToAbName("Prefabs/Hero.prefab") == "hero")
local rule = ResMgr.GetBundlePackStrategy("tex/loading")
assert(rule.Compression == BundleCompression.Lz4 and #rule.Ignores == 0, "build-time fields with their defaults")
assert(type(mgr.urlTextureList) == "table" and next(mgr.urlTextureList) == nil, "no downloaded images")
local copy = Util.GetNewMat(mat)
assert(copy ~= mat and copy.shaderName == mat.shaderName and copy:GetTexture("_MainTex") == tex, "material copy")
local part = Util.SpriteCreate(tex, {x = 0, y = 0, width = 4, height = 2}, {x = 0.5, y = 0.5})
assert(part.texture == tex and part.width == 4, "sprite over a texture")
assert(not pcall(Util.SpriteCreate, tex, {x = 10, y = 0, width = 10, height = 2}, {x = 0, y = 0}), "outside the texture")

-- RetainBundle records the asset it is given with the bundle: closing that bundle
-- unregisters and unloads it, wherever it came from.
ResMgr.RetainBundle("text", dyn)
ResMgr.UnloadBundle("text")
assert(SceneObject.IsDestroyed(dyn), "the recorded asset went with the bundle")
assert(not pcall(ResMgr.RetainBundle, "text", copy), "an object the registry does not hold is refused")

-- The in-app area, packaged as a directory or as a zip package, answers HasScript.
assert(LuaModule.Instance:HasScript("config.json"), "a packaged file")
assert(not LuaModule.Instance:HasScript("nothing.lua"))
assert(not LuaModule.Instance:HasScript("/etc/passwd") and not LuaModule.Instance:HasScript("../app/config.json"),
       "only relative paths inside the area")

-- Release walks: two loads, two releases close the bundle.
assert(mgr:Release(hero) and mgr:Release(hero), "template released twice")
assert(SceneObject.IsDestroyed(hero), "closed with its bundle")
assert(not ResMgr.GetRelPathBundleLoaded("prefabs"), "bundle closed")

mgr:SetLanguage("en")
ResMgr.DisposeAll()
assert(next(ResMgr.GetLoadedBundlesDic()) == nil, "everything forgotten")
assert(require("Net/Network") == Network, "loaded modules stay loaded")
Application.Quit(0)
