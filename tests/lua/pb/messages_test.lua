-- Messages as lua-protobuf scripts expect them: default values under every option,
-- enums as fields, extensions, types loaded late, strict map keys, state objects and
-- the error texts scripts match on.
local check = require "pb.helpers.check"
local eq, raises = check.eq, check.raises

local pb = require "pb"
assert(pb.load(check.fixture("game2.pb")))
assert(pb.load(check.fixture("game3.pb")))

-- Default values: what an absent field becomes, by option, for proto2 and proto3.
local p2 = pb.encode("lt.Player", { id = 1 })
local p3 = pb.encode("lt3.Hero", { uid = 0, name = "" })
eq(p3, "", "proto3 zero values are not sent")
local declared = { level = 1, title = "recruit", color = "GREEN", ratio = 0.5 }
for _, c in ipairs {
  { "auto_default_values", { id = 1 }, { uid = 0, name = "", skills = {} } },
  { "no_default_values", { id = 1 }, {} },
  { "use_default_values", { id = 1, level = 1, title = "recruit", color = "GREEN", ratio = 0.5, packs = {}, bag = {} },
    { uid = 0, name = "", skills = {} } },
  { "use_default_metatable", { id = 1, packs = {}, bag = {} }, { skills = {} }, declared, { uid = 0, name = "" } },
  { "no_default_values decode_default_array", { id = 1, packs = {}, bag = {} }, { skills = {} } },
  { "auto_default_values decode_default_message", { id = 1 }, { uid = 0, name = "", skills = {}, pos = { x = 0 } } },
} do
  for o in c[1]:gmatch("%S+") do pb.option(o) end
  local d2, d3 = pb.decode("lt.Player", p2), pb.decode("lt3.Hero", p3)
  eq(d2, c[2], c[1] .. ": proto2")
  eq(d3, c[3], c[1] .. ": proto3")
  if c[4] then
    eq(getmetatable(d2), pb.defaults("lt.Player"), "the default table is the metatable")
    for k, v in pairs(c[4]) do eq(d2[k], v, "proto2 " .. k .. " through the metatable") end
    for k, v in pairs(c[5]) do eq(d3[k], v, "proto3 " .. k .. " through the metatable") end
    eq(d2.name, nil, "no default declared, none given")
  else
    eq(getmetatable(d2), nil)
  end
  pb.option "auto_default_values" pb.option "no_decode_default_array" pb.option "no_decode_default_message"
end
-- A default table is its own __index, to serve as a metatable.
local function fields(t)
  local out = {}
  for k, v in pairs(t) do if k ~= "__index" then out[k] = v end end
  return out
end
eq(fields(pb.defaults("lt.Player")), declared, "proto2 default table: declared defaults only")
eq(fields(pb.defaults("lt3.Hero")), { uid = 0, name = "" }, "proto3 default table: zero values")
pb.option "encode_default_values"
eq(pb.encode("lt3.Hero", { uid = 0, name = "" }), "\8\0\18\0", "zero values sent when asked")
pb.option "no_encode_default_values"

-- unpack gives every field in number order. An absent field gives what the default options
-- say: nothing for proto2 unless asked; a scalar's default, or an empty element of a message
-- field's type, or an empty table for repeated scalars.
eq(select("#", pb.unpack("lt.Simple", "")), 6)
eq({ pb.unpack("lt.Simple", "") }, {})
eq({ pb.unpack(pb.pack("lt.Simple", "n"), "lt.Simple") }, { "n" }, "data first works too")
eq({ pb.unpack("lt3.Hero", "") }, { 0, "", {}, { x = 0 } })
pb.option "use_default_values"
eq({ pb.unpack("lt.Simple", "") }, { nil, nil, nil, nil, { list = {} }, {} })
eq({ pb.unpack("lt.Player", "") }, { nil, nil, 1, "recruit", nil, "GREEN", nil, {}, {}, 0.5,
                                     { level = 1, title = "recruit", color = "GREEN", ratio = 0.5, packs = {}, bag = {} } })
pb.option "auto_default_values"
eq({ pb.unpack("lt.Simple", pb.pack("lt.Simple", "n", 5, true, "BLUE", { age = 2 }, { 4, 5 })) },
   { "n", 5, true, "BLUE", { age = 2 }, { 4, 5 } })

-- An enum type's fields are its values.
local values = {}
for name, number in pb.fields "lt.Color" do values[#values + 1] = { name, number } end
eq(values, { { "RED", 1 }, { "GREEN", 2 }, { "BLUE", 3 } })
eq({ pb.field("lt.Color", "BLUE") }, { "BLUE", 3 })
eq({ pb.field("lt.Color", 2) }, { "GREEN", 2 })
eq(pb.field("lt.Color", "PINK"), nil)

-- Extensions round-trip under their names whichever file was loaded first, and after reloads.
local ext = { id = 10, ext_name = "foo", guild_rank = 3 }
local function roundtrip() return pb.decode("lt.Player", pb.encode("lt.Player", ext)) end
for _, order in ipairs {
  { "ext2_all.pb" },
  { "game2.pb", "ext2.pb" },
  { "ext2.pb", "game2.pb" },
  { "game2.pb", "ext2.pb", "game2.pb" },
} do
  pb.clear()
  for _, file in ipairs(order) do assert(pb.load(check.fixture(file))) end
  eq(roundtrip(), ext, table.concat(order, " then "))
end
eq({ pb.field("lt.Player", "guild_rank") }, { "guild_rank", 101, "int32", nil, "optional" }, "a scoped extension")

-- A field of a message type not loaded yet is an empty message, until the type arrives.
assert(pb.load(check.fixture("holder.pb")))
local holder = { dep1 = { id = 1, name = "foo" }, other = 2, deps = { { id = 2 }, { id = 3 } } }
eq(pb.decode("lt.Holder", pb.encode("lt.Holder", holder)), { dep1 = {}, other = 2, deps = { {}, {} } })
eq(pb.tohex(pb.encode("lt.Holder", { dep1 = { id = 1 } })), "0A 00")
for _, o in ipairs { "use_default_metatable", "use_default_values" } do
  pb.option(o)
  eq(pb.decode("lt.Holder", pb.encode("lt.Holder", holder)), { dep1 = {}, other = 2, deps = { {}, {} } }, o)
end
pb.option "auto_default_values"
assert(pb.load(check.fixture("dep.pb")))
eq(pb.decode("lt.Holder", pb.encode("lt.Holder", holder)), holder, "whole once loaded")

-- State objects: methods work on their own state; pb.state(s) swaps states.
local first = pb.state()
assert(tostring(first):find("^pb.State: "))
for _, m in ipairs { "setdefault", "load", "encode", "decode", "type", "fields", "defaults", "hook", "clear" } do
  assert(type(first[m]) == "function", "state method " .. m)
end
eq(pb.state(nil), first)
eq(pb.type("lt.Simple"), nil, "a fresh state")
eq(first:type("lt.Simple"), ".lt.Simple", "a method uses its own state")
eq(first:decode("lt.Simple", first:encode("lt.Simple", { age = 4 })), { age = 4 })
local names = {}
for name in first:fields("lt.Simple") do names[#names + 1] = name end
eq(names, { "name", "age", "ok", "color", "next", "list" }, "an iterator keeps its state")
local types = 0
for _ in first:types() do types = types + 1 end
assert(types > 5, "types of the method's state")
raises("type 'lt.Simple' does not exists", pb.encode, "lt.Simple", {})
local fresh = pb.state(first)
assert(fresh and fresh ~= first)
eq(pb.state(), first, "swapped back")
eq(fresh:type("lt.Simple"), nil)
eq(fresh:setdefault(), first, "setdefault returns the state it replaces")
eq(pb.state(), fresh)
first:setdefault()
raises("bad argument #1", first.type, "not a state", "lt.Simple")

-- Error texts scripts match on.
for _, c in ipairs {
  { "type not found", pb.hook, "lt.Nope", print },
  { "type not found", pb.encode_hook, "lt.Nope", print },
  { "type '' does not exists", pb.type, "" },
  { "type '' does not exists", pb.encode, "", {} },
  { "type 'lt.Nope' does not exists", pb.decode, "lt.Nope", "" },
  { "table expected at field 'packs', got boolean", pb.encode, "lt.Player", { packs = true } },
  { "string expected for field 'key', got number", pb.encode, "lt.Player", { bag = { [1] = 2 } } },
  { "table expected at field 'mentor', got string", pb.encode, "lt.Player", { mentor = "x" } },
  { "bad argument #3 to 'pb.pack' (number/'#number' expected for field 'age', got string)", pb.pack, "lt.Simple", nil, "x" },
  { "string expected for field 'name', got number", pb.encode, "lt.Simple", { name = 1 } },
} do
  raises(c[1], table.unpack(c, 2))
end
eq(pb.type("lt.Nope"), nil, "an unknown name is no error for pb.type")
eq(pb.decode("lt.Player", pb.encode("lt.Player", { bag = { ["1"] = 2 } })).bag, { ["1"] = 2 })

Application.Quit(0)
