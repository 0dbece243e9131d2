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

local make_state = dofile(dir .. "/message.lua")
local bytes = pb.encode("game.PlayerState", make_state())
local decoded = pb.decode("game.PlayerState", bytes)
local n = 20000
local secs = build_tables(decoded, n)
print(string.format("%-8s %7d iters  %8.1f us/op  %8.1f MB/s  (tables only, no decoding)", "build", n,
                    secs / n * 1e6, #bytes * n / secs / 1e6))
