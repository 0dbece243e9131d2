-- The sample's lobby window (UI package "Lobby", component "Main"): a title that greets the
-- player once logged in, a start button, and the notice board (an in-app page shown over
-- the game by the in-game web view).
local Lobby = {}
Lobby.__index = Lobby

function Lobby.New(window)
  return setmetatable({ window = window }, Lobby)
end

function Lobby.OnInit(self)
  self._start.title = "Start"
  self._start:add_onClick(function()
    Log.Info("sample: Start pressed")
    require("Game/Showcase").ButtonSound()
  end)
end

function Lobby.OnOpen(self, greeting)
  self._title.text = greeting or "Lumora sample"
  Log.Info("sample: window Lobby/Main shown: {0}", self._title.text)
  -- The restart soak keeps its window without the page (a browser page per restart).
  local soak = package.loaded["Game/Soak"]
  if not (soak and soak.active) then Lobby.ShowNotice() end
end

-- The notice page help/notice.html of the in-app area, below an 80 px top bar and above a
-- 120 px bottom bar; the web view's lines ("CallFromJS[...]" and the others) are debug lines.
function Lobby.ShowNotice()
  if not Lobby.notice or SceneObject.IsDestroyed(Lobby.notice) then
    Lobby.notice = SceneObject("LobbyNotice"):AddComponent(Lumora.InGameWebView)
  end
  Lobby.notice:SetUrl("help/notice.html")
  Lobby.notice:OpenUrl(false)
  Log.Info("sample: notice page help/notice.html opened")
end

function Lobby.OnClose() end
function Lobby.DoOpenAnim() end
function Lobby.DoCloseAnim() end

return Lobby
