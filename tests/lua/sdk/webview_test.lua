-- shell-options: --data @DATA@ --app tests/lua/sdk/fixtures/webview --log-level Debug --frames 40000
-- The in-game web view as a game script drives it: its script-visible members and their
-- argument errors, the local page copied from the in-app area and opened (its own message
-- and the "ua=" answer reach the debug log, which the script reads back from the log file),
-- full screen against margins, Close and OpenUrl on the same web view, a web view whose
-- object the script destroyed, and a component destroyed while its page loads.
Log.IsLogFile = true
local InGameWebView = Lumora.InGameWebView

local view = SceneObject("Notice"):AddComponent(InGameWebView)
assert(InGameWebView.Instance == nil, "Instance is set when the component starts")
assert(view.Url == "", view.Url)
view.Url = 42
assert(view.Url == "42", "a number becomes text")
assert(not pcall(function() view.Url = {} end), "a table is no address")
view:SetUrl("help/notice.html")
assert(view.Url == "help/notice.html")
local ok, err = pcall(view.OpenUrl, view)
assert(not ok and err:find("boolean"), err)
ok, err = pcall(view.OpenUrl, view, "yes")
assert(not ok and err:find("boolean"), err)

-- What this run wrote to the day's log file (earlier runs may have written to it too).
local function wholeLog()
  local f = io.open(Log.GetLogPath(), "rb")
  if not f then return "" end
  local text = f:read("a")
  f:close()
  return text
end
local before = #wholeLog()
local function logText() return wholeLog():sub(before + 1) end
local function count(text, part)
  local n, at = 0, 1
  while true do
    local s, e = text:find(part, at, true)
    if not s then return n end
    n, at = n + 1, e + 1
  end
end
local function readFile(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local text = f:read("a")
  f:close()
  return text
end

local doc = Application.persistentDataPath .. "/"
local steps = {}
local step = 1
local started = Time.realtimeSinceStartup
local webObject

steps[1] = function()
  if InGameWebView.Instance == nil then return false end
  assert(InGameWebView.Instance == view, "the component that started last")
  webObject = SceneObject.Find("LumoraWebView")
  assert(webObject, "the web view's object")
  view:OpenUrl(false)
  return true
end
steps[2] = function()
  local text = logText()
  if count(text, "CallFromJS[ua=") < 1 then return false end
  assert(count(text, "CallFromJS[notice 1280x520 banner 480x160]") == 1, "the page with margins")
  assert(count(text, "CallOnLoaded[file://" .. doc .. "help/notice.html]") == 1)
  for _, ext in ipairs({ ".jpg", ".js", ".html" }) do
    local copy = readFile(doc .. "help/notice" .. ext)
    assert(copy and copy == readFile(Application.streamingAssetsPath .. "/help/notice" .. ext), "copied " .. ext)
  end
  view:Close()
  view:OpenUrl(true)
  return true
end
steps[3] = function()
  local text = logText()
  if count(text, "CallFromJS[ua=") < 2 then return false end
  assert(count(text, "CallFromJS[notice 1280x720 banner 480x160]") == 1, "the page full screen")
  assert(SceneObject.Find("LumoraWebView") == webObject, "the same web view")
  SceneObject.Destroy(webObject)
  return true
end
steps[4] = function()
  assert(SceneObject.IsDestroyed(webObject))
  view:OpenUrl(false)
  local again = SceneObject.Find("LumoraWebView")
  assert(again and again ~= webObject, "a new web view")
  webObject = again
  return true
end
steps[5] = function()
  if count(logText(), "CallFromJS[ua=") < 3 then return false end
  -- Destroyed while its next page loads: the load stops with it, and its members refuse.
  view:OpenUrl(true)
  SceneObject.Destroy(view.sceneObject)
  return true
end
steps[6] = function()
  assert(SceneObject.IsDestroyed(view))
  assert(InGameWebView.Instance == nil)
  local ok2, err2 = pcall(function() view:OpenUrl(false) end)
  assert(not ok2 and err2:find("destroyed"), err2)
  assert(count(logText(), "CallOnError[") == 0, "no errors")
  Application.Quit(0)
  return true
end

function OnUpdate()
  if Time.realtimeSinceStartup - started > 30 then error("step " .. step .. " not done within 30 s") end
  if steps[step] and steps[step]() then step = step + 1 end
  -- Frames run unpaced: each lasts a millisecond at least, so the frame limit bounds real time.
  local t = os.clock()
  while os.clock() - t < 0.001 do end
end
