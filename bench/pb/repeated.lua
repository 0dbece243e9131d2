-- Decode cost per element of a long repeated field: game.PlayerState with n items
-- (game.Item, about 25 bytes each) for n = 1,000, 10,000 and 100,000, with the collector
-- running and stopped. The ratio column is the cost per item against n = 1,000; a decoder
-- whose work grows with the list length shows it there. Usable with any lua-protobuf
-- compatible module.
local pb = require "pb"
local src = debug.getinfo(1, "S").source
local dir = (arg and arg[0] and arg[0]:match("^(.*)/[^/]*$"))
  or (src:sub(1, 1) == "@" and src:match("^@(.*)/[^/]*$")) or "."
local f = assert(io.open(dir .. "/game.pb", "rb")); local schema = f:read("a"); f:close()
assert(pb.load(schema))

local function message(n)
  local items = {}
  for i = 1, n do
    items[i] = { id = i, count = i * 1000003, kind = (i % 3 == 0) and "KIND_HERO" or "KIND_TROOP",
                 name = "item_" .. i, attrs = { i, i + 1, -i } }
  end
  return pb.encode("game.PlayerState", { player_id = 1, nickname = "Commander", items = items })
end

local clock = os.clock
-- Median seconds per item over `rounds` decodes of bytes holding n items.
local function per_item(bytes, n, rounds)
  local t = {}
  for r = 1, rounds do
    local t0 = clock()
    local back = pb.decode("game.PlayerState", bytes)
    t[r] = (clock() - t0) / n
    assert(#back.items == n and back.items[n].id == n and back.items[n].name == "item_" .. n)
  end
  table.sort(t)
  return t[(rounds + 1) // 2]
end

local sizes = { 1000, 10000, 100000 }
local payload = {}
for _, n in ipairs(sizes) do payload[n] = message(n) end
for _, gc in ipairs({ "running", "stopped" }) do
  local base
  for _, n in ipairs(sizes) do
    collectgarbage("collect")
    if gc == "stopped" then collectgarbage("stop") end
    local rounds = math.max(5, 2000000 // (n * 10))
    per_item(payload[n], n, 2) -- warm
    local s = per_item(payload[n], n, rounds)
    if gc == "stopped" then collectgarbage("restart") end
    base = base or s
    print(string.format("repeated %7d items  gc %-7s  %7.1f ns/item  %5.2fx  (%d bytes, %d rounds)", n, gc, s * 1e9,
                        s / base, #payload[n], rounds))
  end
end
