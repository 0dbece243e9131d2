-- Starts tools/lumora-netdev next to the running shell and reads its ports.
local M = {}

function M.Start(seconds)
  local exe = io.popen('readlink /proc/$PPID/exe'):read('l')
  local build = assert(exe and exe:match('^(.*)/app/[^/]*$'), 'cannot locate the build folder from ' .. tostring(exe))
  local tool = build .. '/tools/lumora-netdev/lumora-netdev'
  local process = assert(io.popen("'" .. tool .. "' --seconds " .. (seconds or 30)))
  local game = tonumber((process:read('l') or ''):match('^game (%d+)$'))
  local http = tonumber((process:read('l') or ''):match('^http (%d+)$'))
  assert(game and http, 'lumora-netdev did not start: ' .. tool)
  return { game = game, http = http, process = process }
end

-- Gives the frame some real time (the runner's frames are unpaced).
function M.Pause(seconds)
  local t = os.clock()
  while os.clock() - t < seconds do end
end

return M
