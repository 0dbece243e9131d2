-- Starts the development game server with the sample's protocol, then enters the sample
-- game the way the launcher does: a game root on the launcher's scene object. The game ends
-- the run itself (status 0 when every step is done).
local exe = io.popen('readlink /proc/$PPID/exe'):read('l')
local build = assert(exe and exe:match('^(.*)/app/[^/]*$'), 'cannot locate the build folder from ' .. tostring(exe))
local source = arg[0]:match('^(.*)/tests/game/sample/[^/]*$') or '.'
local tool = build .. '/tools/lumora-netdev/lumora-netdev'
local server = assert(io.popen("'" .. tool .. "' --seconds 60 --schema '" .. source .. "/sample/proto/protocol.pb'"))
local port = tonumber((server:read('l') or ''):match('^game (%d+)$'))
assert(port, 'the development game server did not start')
SampleServer = '127.0.0.1:' .. port
SampleServerProcess = server

-- What the launcher has done before it enters the game: the resource areas are resolved.
KResourceModule.Instance()
local main = SceneObject('Main')
main:AddComponent(KSGame)
assert(KSGame.Instance, 'the game root is up')
