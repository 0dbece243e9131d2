-- Script windows, the script-aware loader, emoji and the UI helpers, as game scripts use them.
KResourceModule.Instance()
local root = UiRoot.Instance()
UiPackage.AddPackageFromDir("tests/lua/ui/fixtures/Main")

-- A window for package Main and name Panels/Bag: module UI/Main/Panels/Bag, component Bag.
local Bag = require "UI/Main/Panels/Bag"
local win = FUIController("Main", "Panels/Bag", true)
local inst = win._luaTable
assert(inst and inst.window == win and Bag.created[1] == inst, "the module's New made the instance with the window")
assert(#Bag.steps == 0, "nothing runs before the first show")
win.key, win.uiType = "bag", 3
assert(win.key == "bag" and win.uiType == 3)

win:Show()
assert(win.isShowing and root:GetChildIndex(win) == root.numChildren - 1)
local s = Bag.steps
assert(s[1].name == "OnInit" and s[1].args[1] == inst, "OnInit with the instance")
assert(s[2].name == "DoOpenAnim" and s[2].n == 0 and s[3].name == "OnOpen" and s[3].n == 0,
       "shown without SetArgs: OnOpen gets no arguments")
assert(inst._btnClose and inst._btnClose.name == "_btnClose" and inst._slot and inst.title == nil,
       "only children named _... are copied into the instance")
assert(win.width == root.width and win.height == root.height, "full screen")

win:Hide()
assert(not win.isShowing and root:GetChildIndex(win) == -1)
assert(s[4].name == "DoCloseAnim" and s[5].name == "OnClose" and s[5].args[1] == inst)
local closed = 0
win:add_onClosed(function() closed = closed + 1 end)
win:SetArgs(7, "x", nil, true)
win:Show()
assert(#s == 7 and s[6].name == "DoOpenAnim" and s[7].name == "OnOpen", "OnInit runs once")
assert(s[7].n == 5 and s[7].args[1] == inst and s[7].args[2] == 7 and s[7].args[3] == "x" and s[7].args[4] == nil and s[7].args[5] == true)
win:HideImmediately()
assert(closed == 1, "the close notification follows OnClose")
win:Dispose()
assert(SceneObject.IsDestroyed(win))

-- The script-aware loader: two loaders of one external URL, two requests, one answer.
CustomGLoader.Register()  -- as the launcher does at start
local DynamicRes = require "HotUpdate/DynamicRes/DynamicRes"
local slot1 = UiPackage.CreateObject("Main", "Slot")
local slot2 = UiPackage.CreateObject("Main", "Slot")
local l1, l2 = slot1:GetChild("icon"), slot2:GetChild("icon")
l1.url = "dyn/hero_1"
l2.url = "dyn/hero_1"
assert(#DynamicRes.requests == 2 and DynamicRes.requests[2] == "dyn/hero_1", "each waiting loader asks")
assert(#CustomGLoader.callbacks["dyn/hero_1"] == 2)
local tex = ResMgr.Instance:GetTexture2D("Tex/loading.png")
CustomGLoader.OnGetTexutre2D("dyn/hero_1", tex)
assert(l1.hasTexture and l2.hasTexture and l1.textureWidth == 16, "one answer completes both")
assert(CustomGLoader.callbacks["dyn/hero_1"] == nil and CustomGLoader.cached["dyn/hero_1"])
local l3 = UiPackage.CreateObject("Main", "Slot"):GetChild("icon")
l3.url = "dyn/hero_1"
assert(l3.hasTexture and #DynamicRes.requests == 2, "a cached URL answers at once")
-- The views are live: a texture a script caches answers the next loader of its URL.
CustomGLoader.cached["dyn/preset"] = CustomGLoader.cached["dyn/hero_1"]
local l4 = UiPackage.CreateObject("Main", "Slot"):GetChild("icon")
l4.url = "dyn/preset"
assert(l4.hasTexture and #DynamicRes.requests == 2, "cached by the script")
CustomGLoader.cached["dyn/preset"] = nil
local seen = {}
for url in pairs(CustomGLoader.cached) do seen[#seen + 1] = url end
assert(#seen == 1 and seen[1] == "dyn/hero_1", "walked as the native map")

-- A failed answer fails the waiting loaders and caches nothing; a loader whose URL
-- changed meanwhile is skipped.
l1.url = "dyn/missing"
l2.url = "dyn/missing"
l2.url = "dyn/other"
CustomGLoader.OnGetTexutre2D("dyn/missing", nil)
assert(l1.loadFailed and not l1.hasTexture and not l2.loadFailed and CustomGLoader.cached["dyn/missing"] == nil)
CustomGLoader.OnGetTexutre2D("dyn/never-asked", tex)  -- nobody waits: nothing happens
assert(CustomGLoader.cached["dyn/never-asked"] == nil)
l1.url = "null"
assert(#DynamicRes.requests == 5, "\"null\" asks nothing")

CustomGLoader.DisposeTextureByBundleName("hero")
assert(CustomGLoader.cached["dyn/hero_1"] == nil)
CustomGLoader.DisposeLuaTable()
assert(CustomGLoader._texLoader == nil)
-- A provider without LuaGetTexture2D fails the request with an error to the caller.
package.loaded["HotUpdate/DynamicRes/DynamicRes"] = {}
local ok, err = pcall(function() l1.url = "dyn/after-restart" end)
assert(not ok and tostring(err):find("no function LuaGetTexture2D"), tostring(err))
package.loaded["HotUpdate/DynamicRes/DynamicRes"] = DynamicRes
l2.url = "dyn/after-restart"
assert(#DynamicRes.requests == 6 and CustomGLoader._texLoader ~= nil, "the provider is fetched again after a restart")
CustomGLoader.DisposeLuaTable()

-- Emoji: by code point, once per key, drawn by rich text.
local emoji = EmojiMgr.getInstance()
emoji:ClearAll()
emoji:AddEmoji(0x1f600, "Main", "unused")
emoji:AddEmoji(0x1f601, "Main", "unused")  -- no such item: nothing
assert(emoji:GetEmoji().Count == 1 and emoji:GetEmoji():GetUrl(0x1f600) == "ui://m41ne1")
ok, err = pcall(emoji.AddEmoji, emoji, 0x1f600, "Main", "x")
assert(not ok and tostring(err):find("already been added"), "a key is added once")
assert(EmojiMgr.GetEmojiByResName("1f600") == "\u{1f600}" and EmojiMgr.EmojiTo16String("\u{1f600}ab") == "1f600")
assert(EmojiMgr.EmojiTo16String("\xed\xa0\xbd\xed\xb8\x80") == "1f600", "a surrogate pair counts as one")
assert(not pcall(EmojiMgr.GetEmojiByResName, "zz"))
-- The same on the instance, as scripts call them through getInstance().
assert(emoji:GetEmojiByResName("1f600") == "\u{1f600}" and emoji:EmojiTo16String("\u{1f601}") == "1f601")
assert(not pcall(emoji.GetEmojiByResName, emoji, "zz"))
local bag = UiPackage.CreateObject("Main", "Bag")
local input = bag:GetChild("_input")
input.text = "hi!"
input:SetSelection(2, 1)
EmojiMgr.TextInputAddEmoji(input, "1f600")
assert(input.text == "hi\u{1f600}" and input.selectionStart == 3)
EmojiMgr.getInstance():TextInputAddEmoji(input, "1f601")
assert(input.text == "hi\u{1f600}\u{1f601}", input.text)
local chat = bag:GetChild("_chat")
chat.emojies = emoji:GetEmoji()
chat.text = "a\u{1f600}b"
assert(chat.lineCount == 1)
emoji:ClearAll()
assert(emoji:GetEmoji().Count == 0)

-- Extensions: items of a URL made by a table's Extend, with the returned peer table.
local Ext = {seen = {}}
function Ext.Extend(obj, url)
  table.insert(Ext.seen, url)
  return {kind = "slot", obj = obj}
end
FUIUtils.SetExtension(UiPackage.GetItemURL("Main", "Slot"), "UiButton", Ext)
local made = UiPackage.CreateObject("Main", "Slot")
assert(Ext.seen[1] == "ui://m41ns1" and made.peerTable.kind == "slot" and made.peerTable.obj == made)
assert(made.title == "" and made.selected == false, "made as the base type")
assert(not pcall(FUIUtils.SetExtension, "ui://x", "Nope", Ext))

-- Text fitting on fields, labels and buttons; fonts by name.
local title = bag:GetChild("title")
title:SetFont("Missing Font", true)
assert(title.font == "Missing Font" and title.bold)
title.autoSize = UiAutoSize.None
title:SetSize(300, 40)
title.text = string.rep("long text ", 40)
title:SetFitMaxHeight()
assert(title.autoSize == UiAutoSize.Shrink and title.height == 40)
bag:GetChild("_btnClose"):SetFitMaxHeight(UiAutoSize.Height)
FUIUtils.ReplaceFont("Arvo", "DejaVuSans-Bold")
assert(FontManager.HasFont("Arvo") and FontManager.HasFont("DejaVuSans-Bold"))
assert(not pcall(FUIUtils.ReplaceFont, "Arvo", "no-such-font"))
assert(FontManager.HasFont("Arvo"), "a font that cannot be loaded leaves the old registration")

-- Log console: newest first, at most 100 lines.
FUIUtils.StartLogConsole()
for i = 1, 130 do Log.Info("line " .. i) end
local console = FUIUtils.GetConsole()
assert(#console == 100 and console[1]:find("line 130") and console[100]:find("line 31"), console[1])
assert(#FUIUtils.linkList == 100 and FUIUtils.logMaxCount == 100)

bag:Dispose()
slot1:Dispose()
slot2:Dispose()
made:Dispose()
Application.Quit(0)
