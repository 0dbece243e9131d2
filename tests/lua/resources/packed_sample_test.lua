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

-- Release walks: two loads, two releases close the bundle.
assert(mgr:Release(hero) and mgr:Release(hero), "template released twice")
assert(SceneObject.IsDestroyed(hero), "closed with its bundle")
assert(not ResMgr.GetRelPathBundleLoaded("prefabs"), "bundle closed")

mgr:SetLanguage("en")
ResMgr.DisposeAll()
assert(next(ResMgr.GetLoadedBundlesDic()) == nil, "everything forgotten")
assert(require("Net/Network") == Network, "loaded modules stay loaded")
Application.Quit(0)
