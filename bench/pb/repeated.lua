-- Decode cost per element of a long repeated field: game.PlayerState with n items
-- (game.Item, about 40 bytes each) for n = 1,000, 10,000 and 100,000. Each figure is
-- the time of a loop of back-to-back decodes divided by the items decoded, so the
-- collector's work on the results counts wherever it happens to run; the median of 5
-- loops is reported. The ratio column is the cost per item against n = 1,000: a
-- decoder whose work per item grows with the length of the list shows it there.
-- Two series: every item with a name of its own ("item_17"), as in a real list, and
-- every item with the same name. Lua interns every short string in one table, so new
-- names cost more once that table outgrows the processor's caches; the second series
-- shows the cost without it. Usable with any lua-protobuf compatible module.
local pb = require "pb"
local src = debug.getinfo(1, "S").source
local dir = (arg and arg[0] and arg[0]:match("^(.*)/[^/]*$"))
  or (src:sub(1, 1) == "@" and src:match("^@(.*)/[^/]*$")) or "."
local f = assert(io.open(dir .. "/game.pb", "rb")); local schema = f:read("a"); f:close()
assert(pb.load(schema))

local function name_of(i, shared) return shared and "item" or "item_" .. i end

local function message(n, shared)
  local items = {}
  for i = 1, n do
    items[i] = { id = i, count = i * 1000003, kind = (i % 3 == 0) and "KIND_HERO" or "KIND_TROOP",
                 name = name_of(i, shared), attrs = { i, i + 1, -i } }
  end
  return pb.encode("game.PlayerState", { player_id = 1, nickname = "Commander", items = items })
end

local clock = os.clock
-- Seconds per item of a loop of `rounds` decodes; checks what the last one gave.
local function loop(bytes, n, rounds, shared)
  local back
  local t0 = clock()
  for _ = 1, rounds do back = pb.decode("game.PlayerState", bytes) end
  local t = (clock() - t0) / (rounds * n)
  assert(#back.items == n and back.items[n].id == n and back.items[n].name == name_of(n, shared)
         and back.items[n].attrs[3] == -n, "decoded items")
  return t
end

for _, shared in ipairs { false, true } do
  local base
  for _, n in ipairs { 1000, 10000, 100000 } do
    local bytes = message(n, shared)
    collectgarbage("collect")
    local rounds = math.max(4, 1000000 // n)
    loop(bytes, n, 2, shared) -- warm
    local t = {}
    for r = 1, 5 do t[r] = loop(bytes, n, rounds, shared) end
    table.sort(t)
    base = base or t[3]
    print(string.format("repeated %7d items  %-8s names  %7.1f ns/item  %5.2fx  (%d bytes, %d decodes per loop)", n,
                        shared and "shared" or "distinct", t[3] * 1e9, t[3] / base, #bytes, rounds))
  end
end
