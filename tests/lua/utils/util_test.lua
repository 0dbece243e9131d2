-- The script utility library as scripts use it.
assert(Util.Int(2.5) == 2 and Util.Int(3.5) == 4 and Util.Int("42") == 42, "Int rounds to even and parses text")
assert(not pcall(Util.Int, "3.5"), "Int refuses a decimal text")
assert(Util.Uid("1001_2002_3003") == "3003" and Util.Uid("42") == "42")
assert(Util.GetBaseVersion("1.0.1009008000") == "1.0")

assert(Util.GetGBLength("中文字ab") == 8, "GBK length")
assert(Util.GetStringByLimit("中文", 3) == "中?", "a cut double-byte character becomes the substitute")
assert(Util.ClearEmoji("a\u{1F600}b") == "ab", "emoji removed")
local parts = Util.SinglePattern("{name:a|b}")
assert(#parts == 3 and parts[1] == "name" and parts[2] == "a" and parts[3] == "b")
assert(Util.SinglePattern("no braces") == nil)

assert(Util.md5("") == "d41d8cd98f00b204e9800998ecf8427e")
assert(Util.md5str("abc") == Util.md5("abc") and Util.md5bytes(nil) == "")
local packed = Util.Zip("hello gzip")
assert(packed:byte(1) == 0x1f and packed:byte(2) == 0x8b, "gzip member")
assert(Util.Unzip(packed) == "hello gzip")
assert(Util.Strip(Util.Escape("payload")) == "payload", "escape and strip undo each other")
assert(Util.FromBase64String("aGk=") == "hi")

Util.SetPlayerData("SDK_LANGUAGE", "zh")
assert(Util.GetLanguageCode() == "zh", "a substring of a known code is used as it is")
Util.SetPlayerData("SDK_LANGUAGE", "")

-- The language table is live: scripts add, change and remove entries, and pairs() walks it
-- in insertion order.
local langs = Util.languages
assert(langs.French == "fr" and langs.Nowhere == nil)
langs.Klingon = "tlh"
assert(Util.languages.Klingon == "tlh", "a written entry is seen by the next read")
Util.SetPlayerData("SDK_LANGUAGE", "tlh")
assert(Util.GetLanguageCode() == "tlh", "native code sees the script's entry")
Util.SetPlayerData("SDK_LANGUAGE", "")
langs.German = "de"
local names = {}
for name, code in pairs(Util.languages) do names[#names + 1] = name .. "=" .. code end
assert(names[1] == "Chinese=zh-cn" and names[6] == "German=de" and names[#names] == "Klingon=tlh", table.concat(names, " "))
langs.Klingon = nil
assert(Util.languages.Klingon == nil)
assert(not pcall(function() langs.Bad = {} end), "codes are strings")
local saved = {}
for name, code in pairs(langs) do saved[name] = code end
Util.languages = {English = "en"}
assert(Util.languages.English == "en" and Util.languages.French == nil, "assigning a table replaces the map")
Util.languages = saved
assert(Util.languages.French == "fr")
Util.languages = Util.languages  -- a view assigned to itself keeps every entry
assert(Util.languages.German == "de")
langs.German = "gr"

-- MonoGc collects the environment this script runs in.
collectgarbage("stop")
do local junk = {} for i = 1, 20000 do junk[i] = {i} end end
local before = collectgarbage("count")
Util.MonoGc()
assert(collectgarbage("count") < before / 2, "MonoGc frees the script's garbage")
collectgarbage("restart")

-- The raw native transformations take a length and hand back bytes and their count.
local wrapped, n = Util.escape("bundle bytes", 12)
assert(type(wrapped) == "string" and n == #wrapped and wrapped == Util.Escape("bundle bytes"))
local back, m = Util.strip(wrapped, n)
assert(back == "bundle bytes" and m == 12, "strip undoes escape")
assert(not pcall(Util.escape, "abc", 4), "a length beyond the content is refused")
assert(Util.LocalizationReg == "{.*?:.*?\\|.*?}")

-- Click is a slot: what a script stores it reads back.
assert(Util.Click == nil)
local clicked = function() end
Util.Click = clicked
assert(Util.Click == clicked)
Util.Click = nil
assert(Util.Click == nil and not pcall(function() Util.Click = 5 end))

assert(Util.IsAndroid() and not Util.IsIos() and not Util.IsWin() and not Util.IsEditor())
assert(Util.GetPlatformStr() == "ANDROID" and Util.GetDeviceOS() == "Android")
assert(tonumber(Util.GetDeviceMemory()) > 0 and Util.GetProcessorCount() >= 1)
assert(type(Util.GetLocalIP(0)) == "string")

local root = SceneObject("root")
local a = SceneObject("a")
local b = SceneObject("b")
a.transform:SetParent(root.transform)
b.transform:SetParent(a.transform)
assert(Util.Child(root, "a/b") == b and Util.Child(root.transform, "a/b") == b.transform)
assert(Util.Peer(b, "b") == b and Util.Child(root, "missing") == nil)
assert(Util.ParticleSystemLength(root.transform) == 0, "no particle systems")

local startFrame = Time.frameCount
Util.ClearChild(root)
function OnUpdate()
  if Time.frameCount - startFrame >= 1 then
    assert(SceneObject.IsDestroyed(a) and SceneObject.IsDestroyed(b), "children destroyed at the end of the frame")
    Application.Quit(0)
  end
end
