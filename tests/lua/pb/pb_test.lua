-- "pb" and "pbBuffer" as scripts meet them in the shell: the bench schema, a round
-- trip of a game message, and the buffer module reached both ways.
local pb = require("pb")
local pbBuffer = require("pbBuffer")
assert(pb.buffer == pbBuffer, "pb.buffer is the pbBuffer module")

local f = assert(io.open("bench/pb/game.pb", "rb"))
assert(pb.load(f:read("a")))
f:close()

local state = {
  player_id = 123456789012, nickname = "Commander",
  items = { { id = 1, count = 5, kind = "KIND_HERO", name = "sword", attrs = { 1, -2 } } },
  heroes = { { uid = 9000000001, name = "h", stats = { atk = 10 }, marching = 3, pos = { x = -1, y = 2 } } },
  flags = { [7] = "seven" }, unlocked = { 14, 21 },
}
local back = pb.decode("game.PlayerState", pb.encode("game.PlayerState", state))
assert(back.player_id == 123456789012 and back.nickname == "Commander", "scalars")
assert(back.items[1].kind == "KIND_HERO" and back.items[1].attrs[2] == -2, "repeated messages")
assert(back.heroes[1].stats.atk == 10 and back.heroes[1].state == "marching", "map and oneof")
assert(back.flags[7] == "seven" and #back.unlocked == 2 and back.gold == 0, "proto3 defaults")

local b = pbBuffer.new()
pb.encode("game.Vec2", { x = -1, y = 1 }, b)
assert(b:tohex() == "08 01 10 02", b:tohex())
local s = pb.slice.new(b:result())
assert(s:unpack("v") == 8 and s:unpack("j") == -1, "slice")

local ok, err = pcall(pb.decode, "game.PlayerState", "\8")
assert(not ok and err:find("invalid varint value at offset 2", 1, true), err)

Application.Quit(0)
