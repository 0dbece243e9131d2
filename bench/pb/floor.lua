-- The cost of only building the decoded tables: pb.decode's result for the bench
-- message is rebuilt through the Lua C API (same table sizes, interned keys, value
-- strings pushed again) by `build_tables`, which bench_PbBench provides. A decoder
-- working through the C API cannot beat this; the figure uses bench.lua's units.
if not build_tables then
  print("floor.lua needs bench_PbBench (it provides build_tables)")
  return
end
local pb = require "pb"
local dir = (arg and arg[0] and arg[0]:match("^(.*)/[^/]*$")) or "."
local f = assert(io.open(dir .. "/game.pb", "rb")); local schema = f:read("a"); f:close()
assert(pb.load(schema))

-- The message of bench.lua.
local function make_state()
  local items, heroes = {}, {}
  for i = 1, 100 do
    items[i] = { id = i, count = i * 1000003, kind = (i % 3 == 0) and "KIND_HERO" or "KIND_TROOP",
                 name = "item_" .. i, attrs = { i, i + 1, -i } }
  end
  for h = 1, 8 do
    local eq = {}
    for k = 1, 4 do eq[k] = { id = h * 10 + k, count = k, kind = 2, name = "eq" .. k, attrs = { k } } end
    heroes[h] = { uid = 9000000000 + h, name = "hero_" .. h, level = h * 3, power = h * 1.5, exp = h * 12345.678,
                  equips = eq, stats = { atk = h * 10, def = h * 7, hp = h * 100 }, marching = h,
                  pos = { x = -h, y = h }, locked = (h % 2 == 0), created = 1700000000 + h, delta = -h,
                  blob = string.rep("\1\2\3", h) }
  end
  local flags = {}
  for i = 1, 20 do flags[i] = "flag" .. i end
  local unlocked = {}
  for i = 1, 50 do unlocked[i] = i * 7 end
  return { player_id = 123456789012, nickname = "Commander", server_id = 17, base_level = 25,
           items = items, heroes = heroes, flags = flags, unlocked = unlocked, city = { x = 512, y = -300 },
           alliance = "Northern Wolves", gold = 99999999, food = 123456, wood = 654321, stone = 111111,
           vip = 7, tags = { "a", "bb", "ccc" } }
end

local bytes = pb.encode("game.PlayerState", make_state())
local decoded = pb.decode("game.PlayerState", bytes)
local n = 20000
local secs = build_tables(decoded, n)
print(string.format("%-8s %7d iters  %8.1f us/op  %8.1f MB/s  (tables only, no decoding)", "build", n,
                    secs / n * 1e6, #bytes * n / secs / 1e6))
