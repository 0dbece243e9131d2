// Encoding and decoding between Lua tables and the wire format: value kinds, proto2
// and proto3 presence rules, maps, oneofs, options, hooks and malformed input.
#include <cstring>
#include <string>
#include <vector>

#include "tests/lualib/pb/PbFixture.h"

namespace shell::test {
namespace {

// Tables are encoded to wire bytes and decoded back under both schemas, with the buffer module
// used to build byte sequences the encoder would not produce itself. SetUp compiles and loads both
// schemas, so the tests can name t3 and t2 types directly. Options and hooks are module settings
// that last beyond one call, so the scripts switch them within a test and usually switch them back
// before it ends. Later tests feed native memory and damaged bytes, separating input that must
// raise from input that is read leniently.
class PbCodecTest : public PbLuaTest {
 protected:
  void SetUp() override {
    PbLuaTest::SetUp();
    SetGlobal("P3", CompileProto("p3.proto"));
    SetGlobal("P2", CompileProto("p2.proto"));
    // Asserting the result of pb.load makes a schema that does not load show up here instead of as
    // missing types in each test.
    Run("assert(pb.load(P3)) assert(pb.load(P2))");
  }
};

// Limits are chosen per kind: u64 and f64 take -1 because Lua integers are signed and -1 has all
// 64 bits set. Strings contain zero bytes, so lengths must be honoured. The nested tables spell
// out zero values such as s = "", since decoding adds them and the final comparison is exact. For
// the same reason choice is added to the expected table after encoding, as the decoder reports the
// oneof member there.
TEST_F(PbCodecTest, Proto3RoundTripKeepsEveryKindAndEdgeValue) {
  Run(R"lua(
    local t = {
      i32 = -2147483648, i64 = math.mininteger, u32 = 4294967295, u64 = -1,
      s32 = -2147483648, s64 = math.mininteger, f32 = 4294967295, f64 = -1,
      sf32 = -2147483648, sf64 = math.maxinteger, fl = 1.5, db = -1e300, b = true,
      str = "h\0llo", by = "\255\0\1", color = "BLUE", inner = { a = -1, s = "x" },
      ri32 = { 1, -1, 300 }, rs64 = { math.mininteger, math.maxinteger, 0 }, rf32 = { 7, 0 },
      rdb = { 0.25, -2.0 }, unpacked = { 5, -5 }, rstr = { "a", "", "c" },
      rinner = { { a = 1, s = "" }, { a = 0, s = "b" } }, rcolor = { "GREEN", "NEG", "RED" },
      m_si = { one = 1, two = 2 }, m_im = { [math.mininteger] = { a = 9, s = "" } },
      m_bc = { [true] = "BLUE", [false] = "RED" },
      c_msg = { a = 4, s = "" }, opt = 0, child = { i32 = 7 },
    }
    local d = pb.decode("t3.All", pb.encode("t3.All", t))
    t.choice = "c_msg"
    -- the decoded child is a full proto3 message: compare the fields that were set
    eq(d.child.i32, 7) eq(d.child.str, "") eq(d.child.ri32, {})
    d.child, t.child = nil, nil
    eq(d, t)
  )lua");
}

// The comparison is exact, so inner, child, opt and the oneof members must be absent, not merely
// zero. Repeated fields and maps become empty tables, and the enum becomes the name of its zero
// value.
TEST_F(PbCodecTest, Proto3MissingFieldsDecodeToZeroValuesExceptMessagesOneofsAndOptionals) {
  Run(R"lua(
    local d = pb.decode("t3.All", "")
    eq(d, { i32 = 0, i64 = 0, u32 = 0, u64 = 0, s32 = 0, s64 = 0, f32 = 0, f64 = 0, sf32 = 0, sf64 = 0,
            fl = 0.0, db = 0.0, b = false, str = "", by = "", color = "RED",
            ri32 = {}, rs64 = {}, rf32 = {}, rdb = {}, unpacked = {}, rstr = {}, rinner = {}, rcolor = {},
            m_si = {}, m_im = {}, m_bc = {} })
    eq(pb.decode("t3.All"), d, "no data gives the defaults")
  )lua");
}

// An empty packed list still writes its key and a zero length: 92 01 is 146, or 18 << 3 | 2. An
// empty rstr writes nothing because strings are sent one by one. Negative zero differs from zero
// only in its sign bit, the 80 in the last byte, so a plain comparison with 0 would drop it. With
// encode_default_values on, only the fields present in the table are written, here 1 and 13, not
// the whole schema.
TEST_F(PbCodecTest, Proto3EncodeSkipsZeroScalarsButKeepsPresenceFields) {
  Run(R"lua(
    eq(pb.encode("t3.All", { i32 = 0, str = "", b = false, color = "RED", fl = 0.0, by = "", rstr = {} }), "")
    eq(pb.tohex(pb.encode("t3.All", { ri32 = {} })), "92 01 00", "an empty packed field is written")
    -- -0.0 is not the zero value; oneof members and proto3 optional fields are sent when zero
    eq(pb.tohex(pb.encode("t3.All", { db = -0.0 })), "61 00 00 00 00 00 00 00 80")
    eq(pb.tohex(pb.encode("t3.All", { c_int = 0 })), "E8 01 00")
    eq(pb.tohex(pb.encode("t3.All", { opt = 0 })), "80 02 00")
    eq(pb.tohex(pb.encode("t3.All", { inner = {} })), "8A 01 00", "an empty sub-message is present")
    pb.option "encode_default_values"
    eq(pb.tohex(pb.encode("t3.All", { i32 = 0, b = false })), "08 00 68 00")
    pb.option "no_encode_default_values"
  )lua");
}

// In the expected bytes, 40 is field 8 as a varint and is repeated for each element of nums, while
// 4A is field 9 with a length, followed once by both elements. The bytes "\8\1" set only id, so
// what else appears in a decoded table comes from the options. The message fields next and grp
// stay absent even with use_default_values.
TEST_F(PbCodecTest, Proto2KeepsPresenceAndUsesDeclaredDefaultsOnlyWhenAsked) {
  Run(R"lua(
    local bytes = pb.encode("t2.Rec", { id = 0, name = "", nums = { 1, 2 }, packed_nums = { 3, 4 } })
    eq(pb.tohex(bytes), "08 00 12 00 40 01 40 02 4A 02 03 04", "zeros are sent, nums unpacked, packed_nums packed")
    eq(pb.decode("t2.Rec", bytes), { id = 0, name = "", nums = { 1, 2 }, packed_nums = { 3, 4 } })
    eq(pb.decode("t2.Rec", "\8\1"), { id = 1 }, "missing proto2 fields stay nil")
    pb.option "use_default_values"
    eq(pb.decode("t2.Rec", "\8\1"), { id = 1, name = "anon", big = -5, level = "MID", flag = true, ratio = 0.5,
                                      raw = "a\1b", nums = {}, packed_nums = {} }, "declared defaults only")
    pb.option "auto_default_values"
  )lua");
}

// Exact equality works here because proto2 fields that were not sent stay nil, so the empty grp
// comes back as an empty table without gx or gs. The nested record repeats the check one level
// down.
TEST_F(PbCodecTest, Proto2GroupsAndExtensionsRoundTrip) {
  Run(R"lua(
    local t = { id = 3, grp = { gx = -1, gs = { "p", "q" } }, ext_val = 42, next = { id = 4, grp = {} } }
    local bytes = pb.encode("t2.Rec", t)
    eq(pb.decode("t2.Rec", bytes), t)
  )lua");
}

// Concatenating two encodings yields a valid message in which both members occur. When c_str
// arrives, the decoder has to clear c_int as well as update choice, or the table would hold two
// members at once. The same clearing applies to a member that was in the target table before
// decoding started.
TEST_F(PbCodecTest, OneofRecordsTheMemberAndKeepsOnlyTheLastOne) {
  Run(R"lua(
    local d = pb.decode("t3.All", pb.encode("t3.All", { c_str = "s" }))
    eq(d.choice, "c_str") eq(d.c_str, "s") eq(d.c_int, nil)
    -- two members on the wire: the later wins
    local two = pb.encode("t3.All", { c_int = 5 }) .. pb.encode("t3.All", { c_str = "last" })
    d = pb.decode("t3.All", two)
    eq({ d.choice, d.c_int, d.c_str }, { "c_str", nil, "last" })
    -- decoding into a table that holds another member replaces it
    local into = { c_int = 1, choice = "c_int" }
    pb.decode("t3.All", pb.encode("t3.All", { c_msg = { a = 2 } }), into)
    eq({ into.choice, into.c_int, into.c_msg.a }, { "c_msg", nil, 2 })
  )lua");
}

// A map entry is a small message with the key as field 1 and the value as field 2, so either can
// be missing on the wire. The first entry has only the value 7 and lands under the empty string. A
// missing message value becomes a t3.Inner filled with its defaults, and a missing enum value
// becomes the name "RED".
TEST_F(PbCodecTest, MapEntriesWithMissingKeyOrValueGetZeroValues) {
  Run(R"lua(
    local b = buffer.new()
    b:pack("v(vv)", 26 << 3 | 2, 2 << 3 | 0, 7)        -- m_si entry without key
    b:pack("v(vs)", 26 << 3 | 2, 1 << 3 | 2, "k")      -- m_si entry without value
    b:pack("v()", 27 << 3 | 2)                         -- m_im entry without key nor value
    b:pack("v(vv)", 28 << 3 | 2, 1 << 3 | 0, 1)        -- m_bc entry without value
    local d = pb.decode("t3.All", b:result())
    eq(d.m_si, { [""] = 7, k = 0 })
    eq(d.m_im, { [0] = { a = 0, s = "" } })
    eq(d.m_bc, { [true] = "RED" })
  )lua");
}

// A negative enum number is sign-extended to 64 bits before it is written, so NEG takes ten bytes
// after its key. Numbers without a name, such as 77, survive decoding as numbers, which lets them
// be encoded again without loss. With enum_as_value the default changes too, from "RED" to 0.
TEST_F(PbCodecTest, EnumsDecodeToNamesWhenKnownAndEncodeFromNamesOrNumbers) {
  Run(R"lua(
    eq(pb.tohex(pb.encode("t3.All", { color = "NEG" })), "80 01 FF FF FF FF FF FF FF FF FF 01")
    eq(pb.encode("t3.All", { color = 2 }), pb.encode("t3.All", { color = "BLUE" }))
    local d = pb.decode("t3.All", pb.encode("t3.All", { color = 77, rcolor = { 1, 99 } }))
    eq({ d.color, d.rcolor }, { 77, { "GREEN", 99 } }, "unknown numbers stay numbers")
    pb.option "enum_as_value"
    d = pb.decode("t3.All", pb.encode("t3.All", { color = "BLUE" }))
    eq(d.color, 2)
    eq(pb.decode("t3.All", "").color, 0)
    pb.option "enum_as_name"
  )lua");
}

// The wire type of each key, not the declaration, decides how the value is read, and elements are
// appended in order of arrival. For ri32 a single 1 comes first and the packed run 2, 3, -4
// follows after an unrelated string, so the list must be continued, not started again.
TEST_F(PbCodecTest, DecoderAcceptsPackedAndUnpackedFormsInterleaved) {
  Run(R"lua(
    local b = buffer.new()
    b:pack("vi", 18 << 3 | 0, 1)             -- ri32 (declared packed) sent unpacked
    b:pack("vs", 14 << 3 | 2, "between")
    b:pack("v(iii)", 18 << 3 | 2, 2, 3, -4)  -- then packed
    b:pack("v(ii)", 22 << 3 | 2, 8, 9)       -- unpacked (declared [packed=false]) sent packed
    b:pack("vi", 22 << 3 | 0, 10)
    b:pack("v(xx)", 20 << 3 | 2, 1, 2)       -- packed fixed32
    b:pack("vx", 20 << 3 | 5, 3)
    local d = pb.decode("t3.All", b:result())
    eq(d.ri32, { 1, 2, 3, -4 }) eq(d.unpacked, { 8, 9, 10 }) eq(d.rf32, { 1, 2, 3 }) eq(d.str, "between")
  )lua");
}

// Fields 100 to 104 are not in the schema and cover wire types 0 to 5, with 3 and 4 opening and
// closing the group. The field 1 inside the group belongs to the group, and the pair 8, 42 at the
// end shows that the decoder is still aligned on a key afterwards.
TEST_F(PbCodecTest, UnknownFieldsOfEveryWireTypeAreSkipped) {
  Run(R"lua(
    local b = buffer.new()
    b:pack("vv", 100 << 3 | 0, 12345678901)
    b:pack("vq", 101 << 3 | 1, 1)
    b:pack("vs", 102 << 3 | 2, "skip me")
    b:pack("v", 103 << 3 | 3) b:pack("vv", 1 << 3 | 0, 5) b:pack("v", 103 << 3 | 4)   -- a group
    b:pack("vd", 104 << 3 | 5, 1)
    b:pack("vv", 1 << 3 | 0, 42)
    eq(pb.decode("t3.All", b:result()).i32, 42)
  )lua");
}

// Zero values are filled in only where the target has nothing: str becomes "", but inner.a stays 1
// although the incoming sub-message does not carry it. The same holds within one stream, where the
// second inner has no a and must not reset the 5 from the first. Keys unknown to the schema, keep
// and extra, are left alone.
TEST_F(PbCodecTest, DecodeIntoTableFillsInPlaceAppendsRepeatedAndMergesMessages) {
  Run(R"lua(
    local t = { keep = "me", ri32 = { 9 }, inner = { a = 1, extra = true } }
    local r = pb.decode("t3.All", pb.encode("t3.All", { ri32 = { 1, 2 }, inner = { s = "x" }, i32 = 3 }), t)
    assert(r == t)
    eq({ t.keep, t.ri32, t.inner, t.i32, t.str }, { "me", { 9, 1, 2 }, { a = 1, extra = true, s = "x" }, 3, "" })
    -- a message field sent twice is merged; a scalar sent twice keeps the last value
    local twice = pb.encode("t3.All", { inner = { a = 5 }, i32 = 1 }) .. pb.encode("t3.All", { inner = { s = "y" }, i32 = 2 })
    local d = pb.decode("t3.All", twice)
    eq({ d.inner, d.i32 }, { { a = 5, s = "y" }, 2 })
  )lua");
}

// Entries of fields 24 and 23 alternate, so the position reached in each list has to be tracked
// separately. Losing it when the field changes would overwrite earlier elements or leave gaps.
TEST_F(PbCodecTest, RepeatedMessagesInterleavedWithOtherFieldsKeepTheirOrder) {
  Run(R"lua(
    local b = buffer.new()
    for i = 1, 5 do
      b:pack("v(vi)", 24 << 3 | 2, 1 << 3 | 0, i)
      b:pack("vs", 23 << 3 | 2, "s" .. i)
    end
    local d = pb.decode("t3.All", b:result())
    eq(#d.rinner, 5) eq(d.rinner[5].a, 5) eq(d.rstr, { "s1", "s2", "s3", "s4", "s5" })
  )lua");
}

// The string options apply by value: 1 << 40 becomes "#1099511627776", while 7 and -7 remain plain
// numbers. An unsigned -1 is printed as 18446744073709551615, whereas s64 keeps its sign. Encoding
// the mixed forms must reproduce big byte for byte, including "-7" without a "#". The float 2^63
// lies just above the largest Lua integer and wraps to the smallest.
TEST_F(PbCodecTest, Int64OptionsAndHashStrings) {
  Run(R"lua(
    local big = pb.encode("t3.All", { i64 = 1 << 40, u64 = -1, s64 = -(1 << 40), f64 = 7, sf64 = -7 })
    pb.option "int64_as_string"
    local d = pb.decode("t3.All", big)
    eq({ d.i64, d.u64, d.s64, d.f64, d.sf64 }, { "#1099511627776", "#18446744073709551615", "#-1099511627776", 7, -7 })
    pb.option "int64_as_hexstring"
    d = pb.decode("t3.All", big)
    eq({ d.i64, d.u64, d.s64 }, { "#0x10000000000", "#0xFFFFFFFFFFFFFFFF", "#-0x10000000000" })
    pb.option "int64_as_number"
    -- "#" strings are accepted whatever the option, and so are integral floats
    eq(pb.encode("t3.All", { i64 = "#1099511627776", u64 = "#0xffffffffffffffff", s64 = "#-0x10000000000",
                             f64 = 7.0, sf64 = "-7" }), big)
    eq(pb.decode("t3.All", pb.encode("t3.All", { u64 = 2^63 })).u64, math.mininteger, "uint64 >= 2^63 wraps")
  )lua");
}

// The bytes "\8\1" set only field 1, so the remaining content of each result shows what the active
// option supplies. With the metatable option a missing field is nil to rawget but is found through
// the table from pb.defaults. For default messages, child and next stay nil because they would
// nest their own type without end, and c_msg stays nil because filling it would select a oneof
// member.
TEST_F(PbCodecTest, DefaultOptionsChangeWhatMissingFieldsBecome) {
  Run(R"lua(
    pb.option "no_default_values"
    eq(pb.decode("t3.All", "\8\1"), { i32 = 1 })
    pb.option "decode_default_array"
    local d = pb.decode("t3.All", "\8\1")
    eq({ d.ri32, d.m_si, d.str }, { {}, {}, nil })
    pb.option "no_decode_default_array"

    pb.option "use_default_metatable"
    d = pb.decode("t2.Rec", "\8\1")
    eq({ rawget(d, "name"), d.name, d.level, getmetatable(d) == pb.defaults("t2.Rec") }, { nil, "anon", "MID", true })
    pb.option "auto_default_values"

    -- default sub-messages: nested ones too, but a recursive type stops at itself
    pb.option "decode_default_message"
    d = pb.decode("t3.All", "")
    eq({ d.inner, d.child, d.c_msg }, { { a = 0, s = "" }, nil, nil })
    d = pb.decode("t2.Rec", "\8\1")
    eq({ d.next, d.grp }, { nil, {} })
    pb.option "no_decode_default_message"
  )lua");
}

// Lists that are empty by default, such as rstr here, get the metatable as well, not only those
// with elements. Passing nil removes the registration, so later decodes return plain tables again.
TEST_F(PbCodecTest, ContainerMetatablesAreSetOnDecodedArraysAndMaps) {
  Run(R"lua(
    local amt, mmt = {}, {}
    pb.defaults("*array", amt) pb.defaults("*map", mmt)
    local d = pb.decode("t3.All", pb.encode("t3.All", { ri32 = { 1 }, m_si = { a = 1 } }))
    assert(getmetatable(d.ri32) == amt and getmetatable(d.m_si) == mmt and getmetatable(d.rstr) == amt)
    pb.defaults("*array", nil) pb.defaults("*map", nil)
    assert(getmetatable(pb.decode("t3.All", "").ri32) == nil)
  )lua");
}

// Hooks run in the order in which messages are completed, so inner with 1 comes before the two
// rinner elements. Registering a hook has no effect until enable_hooks is set, which is why seen
// is still empty after the first decode. The returned value takes the place of the table, and at
// the top level it becomes the result of pb.decode, even when it is a string.
TEST_F(PbCodecTest, DecodeHooksRunAfterEachMessageAndMayReplaceIt) {
  Run(R"lua(
    local seen = {}
    pb.hook("t3.Inner", function(t) seen[#seen + 1] = t.a; return setmetatable(t, { tag = "inner" }) end)
    local bytes = pb.encode("t3.All", { inner = { a = 1 }, rinner = { { a = 2 }, { a = 3 } } })
    pb.decode("t3.All", bytes)
    eq(seen, {}, "hooks are off by default")
    pb.option "enable_hooks"
    local d = pb.decode("t3.All", bytes)
    eq(seen, { 1, 2, 3 })
    eq(getmetatable(d.rinner[2]).tag, "inner")
    pb.hook("t3.All", function(t) return "replaced" end)
    eq(pb.decode("t3.All", bytes), "replaced")
    pb.hook("t3.All", nil)
    pb.option "disable_hooks"
  )lua");
}

// These hooks see the value before its type is checked, so the number 5 and the unknown name
// "blue" can be turned into something that encodes. A hook that returns nothing leaves the value
// as it was, as the element { a = 7 } shows.
TEST_F(PbCodecTest, EncodeHooksTransformMessagesAndEnums) {
  Run(R"lua(
    pb.encode_hook("t3.Inner", function(v) if type(v) == "number" then return { a = v } end end)
    pb.encode_hook("t3.Color", function(v) if v == "blue" then return "BLUE" end end)
    pb.option "enable_enchooks"
    local d = pb.decode("t3.All", pb.encode("t3.All", { inner = 5, color = "blue", rinner = { 6, { a = 7 } } }))
    eq({ d.inner.a, d.color, d.rinner[1].a, d.rinner[2].a }, { 5, "BLUE", 6, 7 })
    pb.option "disable_enchooks"
  )lua");
}

// The second hook encodes and decodes while the outer message is only partly written, so nested
// calls must not disturb the bytes collected so far. It does not call itself, since the inner
// t3.All it encodes has no inner field. The last hook removes a type that the running decode is
// using, and the decode has to stop with an error instead of going on with the old definition.
TEST_F(PbCodecTest, ErrorsInsideHooksPropagateAndLeaveTheModuleUsable) {
  Run(R"lua(
    pb.option "enable_enchooks"
    pb.encode_hook("t3.Inner", function(v) error("hook failed") end)
    local ok, err = pcall(pb.encode, "t3.All", { inner = {} })
    assert(not ok and err:find("hook failed"), err)
    pb.encode_hook("t3.Inner", function(v) return { a = pb.decode("t3.All", pb.encode("t3.All", { i32 = 8 })).i32 } end)
    eq(pb.decode("t3.All", pb.encode("t3.All", { inner = {}, i32 = 1 })).inner.a, 8, "nested encode inside a hook")
    pb.encode_hook("t3.Inner", nil)
    pb.option "disable_enchooks"
    eq(pb.decode("t3.All", pb.encode("t3.All", { i32 = 2 })).i32, 2)

    pb.option "enable_hooks"
    pb.hook("t3.Inner", function(t) pb.clear("t3.Inner") end)
    ok, err = pcall(pb.decode, "t3.All", pb.encode("t3.All", { inner = { a = 1 } }))
    assert(not ok and err:find("schema changed"), err)
    pb.option "disable_hooks"
  )lua");
}

// Given a buffer, encode appends after the bytes already there and returns that same buffer. pack
// and unpack take positional values in order of field number, so 150 goes to a, field 1, and "s"
// to s, field 2.
TEST_F(PbCodecTest, EncodeAppendsToABufferAndPackUnpackFollowFieldNumbers) {
  Run(R"lua(
    local b = buffer.new("\1\2")
    assert(pb.encode("t3.Inner", { a = 1 }, b) == b)
    eq(b:tohex(), "01 02 08 01")
    local packed = pb.pack("t3.Inner", 150, "s")
    eq(packed, pb.encode("t3.Inner", { a = 150, s = "s" }))
    eq({ pb.unpack("t3.Inner", packed) }, { 150, "s" })
    eq({ pb.unpack(packed, "t3.Inner") }, { 150, "s" }, "data first is accepted too")
  )lua");
}

// Protobuf descriptors write fully qualified type names with a leading dot, so names taken from
// there must find the same type.
TEST_F(PbCodecTest, TypeNamesMayCarryALeadingDot) {
  Run(R"lua(
    eq(pb.encode(".t3.Inner", { a = 1 }), pb.encode("t3.Inner", { a = 1 }))
    eq(pb.decode(".t3.Inner", "\8\1"), { a = 1, s = "" })
  )lua");
}

// Bytes owned by native code, reached from Lua as address + length.
TEST_F(PbCodecTest, AddressAndLengthAreReadWithoutCopyingFirst) {
  std::string body;
  {
    Run("BODY = pb.encode('t3.All', { i32 = 9, str = 'native', rinner = { { a = 1 } } })");
    lua_getglobal(L, "BODY");
    size_t n;
    const char* s = lua_tolstring(L, -1, &n);
    // The pointer from lua_tolstring belongs to the Lua string, so the bytes are copied while the
    // value is still on the stack. The explicit length matters because encoded data may contain
    // zero bytes.
    body.assign(s, n);
    lua_pop(L, 1);
  }
  // Lua receives only the address of this memory, so the vector must stay alive and must not be
  // resized until the scripts below have finished.
  std::vector<char> native(body.begin(), body.end());
  // A light userdata is a bare pointer: Lua neither frees it nor knows its size, which is why the
  // length travels separately in LEN.
  lua_pushlightuserdata(L, native.data());
  lua_setglobal(L, "ADDR");
  lua_pushinteger(L, lua_Integer(native.size()));
  lua_setglobal(L, "LEN");
  Run(R"lua(
    local d = pb.decode("t3.All", ADDR, LEN)
    eq({ d.i32, d.str, d.rinner[1].a }, { 9, "native", 1 })
    local into = { mine = 1 }
    assert(pb.decode("t3.All", ADDR, LEN, into) == into and into.i32 == 9 and into.mine == 1)
    local s = pb.slice.new(ADDR, LEN)
    eq(#s, LEN)
    eq({ s:unpack("vv") }, { 8, 9 })
    eq(pb.tohex(ADDR, 2), "08 09")
    eq(pb.decode("t3.All", ADDR, 0).i32, 0)
  )lua");
  // Without a length nothing would bound the read, so the call must raise.
  EXPECT_NE(Fail("pb.decode('t3.All', ADDR)"), "");
  // A negative length must be refused before it can be taken for a huge unsigned size.
  EXPECT_NE(Fail("pb.decode('t3.All', ADDR, -1)"), "");
}

// The name is only used to identify a row in the failure output; the code is run as a Lua chunk.
struct BadCase {
  const char* name;
  const char* code;
  const char* message;  // a fragment of the expected error
};

// Offsets count from 1 over the whole message, also inside sub-messages. In '\138\1\1\8\5' the key
// of inner takes two bytes and the length allows one, so the sub-message ends after the key 8 and
// the value is reported missing at offset 5, although a 5 follows in the outer data. A table that
// contains itself and 120 nested messages both have to hit the depth limit, on the encoding and
// the decoding side.
TEST_F(PbCodecTest, BadInputRaisesReadableErrors) {
  const BadCase cases[] = {
      {"unknown type", "pb.encode('t3.Nope', {})", "type 't3.Nope' does not exists"},
      {"enum is no message", "pb.decode('t3.Color', '')", "is an enum"},
      {"int from string", "pb.encode('t3.All', { i32 = 'x' })",
       "number/'#number' expected for field 'i32', got string"},
      {"fraction", "pb.encode('t3.All', { i64 = 1.5 })", "no integer representation"},
      {"string from table", "pb.encode('t3.All', { str = {} })", "string expected for field 'str', got table"},
      {"string from number", "pb.encode('t3.All', { str = 1 })", "string expected for field 'str', got number"},
      {"message from number", "pb.encode('t3.All', { inner = 1 })", "table expected at field 'inner', got number"},
      {"repeated from number", "pb.encode('t3.All', { ri32 = 1 })", "table expected at field 'ri32', got number"},
      {"float from table", "pb.encode('t3.All', { db = {} })", "number expected"},
      {"unknown enum", "pb.encode('t3.All', { color = 'PINK' })",
       "can not encode unknown enum 'PINK' at field 'color'"},
      {"enum from boolean", "pb.encode('t3.All', { color = true })", "number/string expected at enum field 'color'"},
      {"map key type", "pb.encode('t3.All', { m_im = { x = {} } })", "number/'#number' expected for field 'key'"},
      {"self reference", "local t = {} t.child = t pb.encode('t3.All', t)", "nesting too deep"},
      {"not a table", "pb.encode('t3.All', 5)", "table expected"},
      {"truncated varint", "pb.decode('t3.All', '\\8\\255')", "invalid varint value at offset 2"},
      {"long varint", "pb.decode('t3.All', '\\8' .. ('\\255'):rep(10) .. '\\1')", "invalid varint value at offset 2"},
      {"truncated length", "pb.decode('t3.All', '\\114\\5ab')", "unfinished bytes (len 5 at offset 3)"},
      {"unreadable length", "pb.decode('t3.All', '\\114\\255')", "invalid bytes length: 0 (at offset 2)"},
      {"truncated fixed", "pb.decode('t3.All', '\\61\\1\\2')", "invalid fixed32 value at offset 2"},
      {"fixed for int", "pb.decode('t3.All', '\\13\\0\\0\\0\\0')",
       "type mismatch for field 'i32' at offset 2, varint expected for type int32, got 32bit"},
      {"bytes for int", "pb.decode('t3.All', '\\10\\1a')", "varint expected for type int32, got bytes"},
      {"varint for message", "pb.decode('t3.All', '\\136\\1\\1')", "bytes expected for type message, got varint"},
      {"varint for map", "pb.decode('t3.All', '\\208\\1\\1')",
       "type mismatch for repeated field 'm_si' at offset 3, bytes expected for type message, got varint"},
      {"wire type 7", "pb.decode('t3.All', '\\15')", "varint expected for type int32, got <unknown>"},
      {"group end of a field", "pb.decode('t3.All', '\\12')", "varint expected for type int32, got gend"},
      {"open group", "pb.decode('t2.Rec', '\\99')", "unterminated group 12"},
      {"partial packed", "pb.decode('t3.All', '\\162\\1\\3\\1\\2\\3')", "invalid fixed32 value at offset 4"},
      {"truncated packed varint", "pb.decode('t3.All', '\\146\\1\\2\\1\\255')", "invalid varint value at offset 5"},
      {"sub-message overrun", "pb.decode('t3.All', '\\138\\1\\2\\8')", "unfinished bytes (len 2 at offset 4)"},
      {"value past sub-message", "pb.decode('t3.All', '\\138\\1\\1\\8\\5')", "invalid varint value at offset 5"},
      {"deep nesting",
       "local s = '' for i = 1, 120 do s = buffer.new():pack('vs', 33 << 3 | 2, s):result() end pb.decode('t3.All', s)",
       "nesting too deep"},
      {"data type", "pb.decode('t3.All', 12)", "bad argument #2"},
  };
  for (const BadCase& c : cases) {
    std::string err = Fail(c.code);
    // Checked separately from the message, so that a chunk that raises nothing is reported as
    // such.
    EXPECT_NE(err, "") << c.name;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
  }
  // Nothing is left half-done: the module still works.
  Run("eq(pb.decode('t3.All', pb.encode('t3.All', { i32 = 1 })).i32, 1)");
}

// Bytes a damaged stream brings: keys that cannot be read, unknown fields of every wire
// type that cannot be skipped, groups that never end. None of them raises; a value of a
// known field that is cut short does, with its offset.
TEST_F(PbCodecTest, DamagedUnknownFieldsDecodeToWhatCameBefore) {
  // Only this test uses the Person schema, so it is compiled and loaded here instead of in SetUp.
  SetGlobal("PERSON", CompileProto("person.proto"));
  // Each damaged sequence is decoded alone and again after "\16\7", which sets age, so losing
  // earlier fields would be noticed. In the second list "\34\2\16\255" places a cut varint inside
  // a sub-message, and the error must give offset 4, counted from the start of the outer data.
  Run(R"lua(
    assert(pb.load(PERSON))
    for _, bytes in ipairs {
      "\240\255\255\255\255\255\255\255\255\1\1", "\240\255\255\255\255\255\255\255\255\255", "\240\255\255\255\255",
      "\242\255\255\255\255\1\255", "\x71", "\x33\1\2\3\4\x34", "\x33\1\2\3\4\x44", "\x33\1\2\3\4", "\x75",
      "\x75\1\1\1\1",
    } do
      eq(pb.decode("Person", bytes), {}, pb.tohex(bytes))
      eq(pb.decode("Person", "\16\7" .. bytes), { age = 7 }, "after a field: " .. pb.tohex(bytes))
    end
    for _, c in ipairs {
      { "\8\1", "type mismatch for field 'name' at offset 2, bytes expected for type string, got varint" },
      { "\16\255", "invalid varint value at offset 2" },
      { "\10\255", "invalid bytes length: 0 (at offset 2)" },
      { "\10\10", "unfinished bytes (len 10 at offset 3)" },
      { "\34\2\16\255", "invalid varint value at offset 4" },
    } do
      local ok, err = pcall(pb.decode, "Person", c[1])
      assert(not ok and err:find(c[2], 1, true), err)
    end
  )lua");
}

// Resuming directly after an unskippable key makes the next bytes count: 161, 6 is field 100 as
// fixed64, only two bytes follow, and so 8, 5 is read as i32 = 5. In the key cut to 32 bits, the
// sixth byte contributes bit 35, which is dropped, leaving 8. In the last row the sub-message is
// three bytes long and ends on 143, a key that asks for another byte. The decoder must stop at
// that limit and not borrow the 114 that starts the outer str field.
TEST_F(PbCodecTest, DamagedInputOutsideKnownValuesIsReadLeniently) {
  Run(R"lua(
    local function fields(d) return { i32 = d.i32, str = d.str, inner = d.inner } end
    for _, c in ipairs {
      -- bytes, fields decoded: what was read before a key that cannot be read stays
      { "\8\1\143", { i32 = 1, str = "" } },
      { "\8\1\255\255", { i32 = 1, str = "" } },
      { "\8\1" .. ("\128"):rep(10) .. "\0", { i32 = 1, str = "" }, "a key of more than ten bytes" },
      { "\255", { i32 = 0, str = "" } },
      -- a key is read to 32 bits: this one has field number 1, wire type 0
      { "\136\128\128\128\128\1\7", { i32 = 7, str = "" } },
      -- an unknown field whose value cannot be skipped is passed over from after its key
      { "\8\3\160\6\255", { i32 = 3, str = "" }, "varint cut short" },
      { "\161\6\8\5", { i32 = 5, str = "" }, "fixed64 cut short" },
      { "\162\6\8\6", { i32 = 6, str = "" }, "bytes cut short" },
      { "\167\6\8\2", { i32 = 2, str = "" }, "wire type 7" },
      { "\163\6\8\4", { i32 = 4, str = "" }, "group without end" },
      { "\0\0\8\9", { i32 = 9, str = "" }, "field number 0" },
      { "\164\6\8\1", { i32 = 1, str = "" }, "end of a group never started" },
      -- inside a sub-message the same rules hold, and the outer message goes on
      { "\138\1\3\8\2\143\114\1z", { i32 = 0, str = "z", inner = { a = 2, s = "" } } },
    } do
      eq(fields(pb.decode("t3.All", c[1])), c[2], c[3] or c[1])
    end
  )lua");
}

}  // namespace
}  // namespace shell::test
