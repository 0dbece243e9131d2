-- The companion modules of "pb" as protocol scripts require them: buffer and slice
-- (also without an object), conv, io and unsafe.
local check = require "pb.helpers.check"
local eq, raises = check.eq, check.raises

local pb = require "pb"
local buffer, slice = require "pb.buffer", require "pb.slice"
local conv, pbio, unsafe = require "pb.conv", require "pb.io", require "pb.unsafe"
assert(require "pbBuffer" == buffer and pb.buffer == buffer and pb.slice == slice, "one buffer module under every name")
assert(pb.load(check.fixture("game2.pb")))

-- Buffer functions called on the module work on data instead of a buffer.
for _, c in ipairs {
  { "pack", buffer.pack("vvv", 1, 2, 3), "\1\2\3" },
  { "pack fixed32", buffer.tohex(buffer.pack("d", 4294967295)), "FF FF FF FF" },
  { "pack nested", buffer.pack("(v(s))", 1, "ab"), "\5\1\3\2ab" },
  { "pack a length", buffer.pack("vv#", 1, 2, 1), "\1\1\2" },
  { "pack the whole length", buffer.pack("vv#", 1, 2, 0), "\2\1\2" },
  { "result range", buffer.result("abcdef", 2, 3), "bc" },
  { "tohex tail", buffer.tohex("\1\2\3", -2), "02 03" },
  { "as before on a buffer", buffer.new():pack("v", 300):tohex(), "AC 02" },
} do
  eq(c[2], c[3], c[1])
end
local big = string.rep("\1\2\3\4", 1 << 18)  -- 1 MiB
local packed = buffer.pack("vsv", 1, big, 2)
eq(#packed, #big + 5)
eq({ slice.unpack(packed, "vsv") }, { 1, big, 2 }, "a megabyte through pack and unpack on the modules")
raises("invalid formater: 'z'", buffer.pack, "z", 1)
raises("integer format error: 'x'", buffer.pack, "v", "x")

-- Reading past the end of a view gives nil for every value format; a cut value still raises.
local s = slice.new(buffer.pack("vs", 7, "x"))
eq({ s:unpack("vs") }, { 7, "x" })
for f in ("vdqsbfFijuxyIJUXYtS"):gmatch(".") do
  eq(select("#", s:unpack(f)), 1, "one result for '" .. f .. "'")
  eq(s:unpack(f), nil, "'" .. f .. "' at the end")
end
eq({ s:unpack("@") }, { 4 }, "the cursor stays at the end")
eq({ slice.new("\1"):unpack("vv") }, { 1, nil })
raises("invalid varint value at offset 1", function() return slice.new("\128"):unpack("v") end)
raises("invalid fixed32 value at offset 1", function() return slice.new("\1\2"):unpack("d") end)
eq({ slice.unpack("\8\150\1", "vv") }, { 8, 150 }, "unpack on the module reads a string")

-- conv: the integers the wire carries, checked against what the buffer writes.
for _, c in ipairs {
  { "encode_int32", 4294967295, -1 },  { "decode_int32", 4294967295, -1 },
  { "encode_uint32", -1, 4294967295 }, { "decode_uint32", 4294967296 + 5, 5 },
  { "encode_sint32", -1, 1 },          { "encode_sint32", 1, 2 },
  { "decode_sint32", 3, -2 },          { "decode_sint32", 4294967295, -2147483648 },
  { "encode_sint64", -(1 << 40), (1 << 41) - 1 }, { "decode_sint64", (1 << 41) - 1, -(1 << 40) },
  { "decode_sint64", "#3", -2 },
  { "encode_float", 1.0, 0x3F800000 }, { "decode_float", 0x3F800000, 1.0 },
  { "encode_double", -2.0, math.tointeger(-0x4000000000000000) }, { "decode_double", 0x3FF0000000000000, 1.0 },
} do
  eq(conv[c[1]](c[2]), c[3], c[1] .. "(" .. tostring(c[2]) .. ")")
end
for _, v in ipairs { 0, -1, 1, 2147483647, -2147483648 } do
  eq(buffer.pack("j", v), buffer.pack("v", conv.encode_sint32(v)), "sint32 " .. v)
  eq(slice.unpack(buffer.pack("j", v), "v"), conv.encode_sint32(v))
  eq(buffer.pack("f", v), buffer.pack("d", conv.encode_float(v)), "float " .. v)
end
eq(buffer.pack("J", math.mininteger), buffer.pack("v", conv.encode_sint64(math.mininteger)))
raises("number/string expected, got table", conv.encode_uint32, {})
raises("integer format error: '@x'", conv.encode_sint64, "@x")
eq(conv.encode_sint32("---1"), 1, "integer text: each '-' negates")
pb.option "int64_as_string"
eq(conv.encode_int32(-1), "#18446744073709551615", "encode_int32 gives the 64-bit wire integer")
pb.option "int64_as_number"

-- pb.io: binary data to and from files.
local path = os.tmpname()
assert(pbio.dump(path, "a\0b", buffer.pack("v", 300), 7))
eq(pbio.read(path), "a\0b\172\2" .. "7")
assert(pbio.dump(path, big, big))
eq(pbio.read(path) == big .. big, true, "two megabytes")
assert(pbio.dump(path))
eq(pbio.read(path), "", "dump with no data empties the file")
os.remove(path)
local none, err = pbio.read(path)
assert(none == nil and err:find("cannot open", 1, true), err)
assert(pbio.write("") == true)

-- unsafe: address arguments are checked; "global" uses the last schema loaded in the process.
for _, c in ipairs {
  { "bad argument #1 to 'pb.unsafe.load' (userdata expected, got boolean)", unsafe.load, true },
  { "bad argument #2 to 'pb.unsafe.decode' (userdata expected, got boolean)", unsafe.decode, "lt.Simple", true },
  { "userdata expected, got no value", unsafe.load },
  { "type 'lt.Nope' does not exists", unsafe.decode, "lt.Nope", unsafe.touserdata("") },
  { "userdata expected, got userdata", unsafe.slice, unsafe.touserdata(io.stdout) },
  { "invalid option 'shared'", unsafe.use, "shared" },
} do
  raises(c[1], table.unpack(c, 2))
end
local own = pb.state(nil)
eq(pb.type("lt.Simple"), nil, "a fresh state")
eq(unsafe.use("global"), true)
eq(pb.type("lt.Simple"), ".lt.Simple", "the shared schema")
eq(pb.decode("lt.Simple", pb.encode("lt.Simple", { name = "n", age = 3 })), { name = "n", age = 3 })
eq(unsafe.use("local"), true)
eq(pb.type("lt.Simple"), nil, "back to this state's own")
pb.state(own)
eq(pb.type("lt.Simple"), ".lt.Simple")

-- typefmt names the format that reads each field's wire value back (scalar types) or the
-- kind of a loaded type.
local value = {
  f_double = 0.25, f_float = -1.5, f_int64 = -(1 << 40), f_uint64 = 1 << 50, f_int32 = -7, f_fixed64 = 1 << 33,
  f_fixed32 = 4000000000, f_bool = true, f_string = "str", f_message = { name = "m" }, f_bytes = "\0\1",
  f_uint32 = 4294967295, f_enum = "BLUE", f_sfixed32 = -9, f_sfixed64 = -(1 << 35), f_sint32 = -11, f_sint64 = -(1 << 45),
}
local r = slice.new(pb.encode("lt.Scalars", value))
for name, number, ftype in pb.fields "lt.Scalars" do
  local n = r:unpack("v") >> 3
  eq(n, number, "fields are written in number order")
  -- a loaded type gives its kind: its values read as bytes (message) or a varint (enum)
  local fmt = pb.typefmt(ftype)
  if fmt == "message" then fmt = "S" elseif fmt == "enum" then fmt = "v" end
  local got = r:unpack(fmt)
  local want = value[name]
  if ftype == ".lt.Simple" then want = pb.encode(ftype, want)
  elseif ftype == ".lt.Color" then want = pb.enum(ftype, want) end
  eq(got, want, name .. " read back with '" .. tostring(fmt) .. "'")
end
eq(#r, 0)
eq({ pb.typefmt("message"), pb.typefmt("group"), pb.typefmt("F"), pb.typefmt("j"), pb.typefmt("nope") },
   { "S", "g", "double", "sint32", "!" })
-- unsafe.touserdata and unsafe.slice: the bytes of a string read in place
local bytes = pb.encode("lt.Simple", { name = "n", age = 3 })
local addr, len = unsafe.touserdata(bytes)
eq(len, #bytes)
eq(pb.decode("lt.Simple", unsafe.slice(addr, len)), { name = "n", age = 3 })
eq(unsafe.decode("lt.Simple", addr, len), { name = "n", age = 3 })

Application.Quit(0)
