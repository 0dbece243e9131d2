-- The sample's lobby window (UI package "Lobby", component "Main"): a title that greets the
-- player once logged in, and a start button.
local Lobby = {}
Lobby.__index = Lobby

function Lobby.New(window)
  return setmetatable({ window = window }, Lobby)
end

function Lobby.OnInit(self)
  self._start.title = "Start"
end

function Lobby.OnOpen(self, greeting)
  self._title.text = greeting or "Lumora sample"
  Log.Info("sample: window Lobby/Main shown: {0}", self._title.text)
end

function Lobby.OnClose() end
function Lobby.DoOpenAnim() end
function Lobby.DoCloseAnim() end

return Lobby
