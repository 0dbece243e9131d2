// Cross-checks with protoc: bytes protoc encodes decode to the expected tables, and
// bytes the module encodes decode in protoc to the text protoc itself produces.
#include <string>

#include "tests/lualib/pb/PbFixture.h"

namespace shell::test {
namespace {

struct CrossCase {
  const char* file;
  const char* type;
  const char* text;  // protoc text format
  const char* lua;   // the same message as a Lua table (defaults off)
};

// Both columns must describe the same message. The largest u64, 18446744073709551615, is -1 in
// Lua, whose integers are signed 64-bit with the same bits. Where a oneof member is set, the table
// also has the oneof's name as a key: choice = "c_int" appears even though c_int is 0.
const CrossCase kCases[] = {
    {"p3.proto", "t3.All",
     R"(i32: -2147483648
i64: -9223372036854775808
u32: 4294967295
u64: 18446744073709551615
s32: -2147483648
s64: -9223372036854775808
f32: 4294967295
f64: 18446744073709551615
sf32: -2147483648
sf64: 9223372036854775807
fl: 1.5
db: -2.5
b: true
str: "h\303\251"
by: "\377\000\001"
color: NEG
inner { a: -1 s: "x" }
ri32: [1, -1, 300, -2147483648]
rs64: [-5, 5, 9223372036854775807]
rf32: [7, 0]
rdb: [0.25, -1e+300]
unpacked: [5, -5]
rstr: ["a", ""]
rinner { a: 1 }
rinner { s: "b" }
rcolor: [GREEN, NEG, RED]
m_si { key: "one" value: 1 }
m_im { key: -3 value { a: 9 } }
m_bc { key: true value: BLUE }
c_str: "choice"
opt: 0
child { i32: 7 child { str: "deep" } }
)",
     R"({ i32 = -2147483648, i64 = math.mininteger, u32 = 4294967295, u64 = -1, s32 = -2147483648,
          s64 = math.mininteger, f32 = 4294967295, f64 = -1, sf32 = -2147483648, sf64 = math.maxinteger,
          fl = 1.5, db = -2.5, b = true, str = "h\xc3\xa9", by = "\xff\0\1", color = "NEG",
          inner = { a = -1, s = "x" }, ri32 = { 1, -1, 300, -2147483648 },
          rs64 = { -5, 5, math.maxinteger }, rf32 = { 7, 0 }, rdb = { 0.25, -1e300 }, unpacked = { 5, -5 },
          rstr = { "a", "" }, rinner = { { a = 1 }, { s = "b" } }, rcolor = { "GREEN", "NEG", "RED" },
          m_si = { one = 1 }, m_im = { [-3] = { a = 9 } }, m_bc = { [true] = "BLUE" },
          c_str = "choice", choice = "c_str", opt = 0, child = { i32 = 7, child = { str = "deep" } } })"},
    {"p3.proto", "t3.All", "c_msg { }\n", R"({ c_msg = {}, choice = "c_msg" })"},
    {"p3.proto", "t3.All", "c_int: 0\nm_si { key: \"\" value: 0 }\n",
     R"({ c_int = 0, choice = "c_int", m_si = { [""] = 0 } })"},
    {"p2.proto", "t2.Rec",
     R"(id: -7
name: ""
big: -9223372036854775808
level: HIGH
flag: false
ratio: -0.125
raw: "\000\377"
nums: [1, -1]
packed_nums: [3, 4]
next { id: 2 next { id: 3 } }
plain: 4294967295
Grp { gx: 5 gs: "a" gs: "b" }
bare_level: LOW
[t2.ext_val]: 99
)",
     R"({ id = -7, name = "", big = math.mininteger, level = "HIGH", flag = false, ratio = -0.125, raw = "\0\xff",
          nums = { 1, -1 }, packed_nums = { 3, 4 }, next = { id = 2, next = { id = 3 } }, plain = 4294967295,
          grp = { gx = 5, gs = { "a", "b" } }, bare_level = "LOW", ext_val = 99 })"},
    {"holder.proto", "app.Holder", "id { v: -1 }\nmore { }\nmore { v: 5000000000 }\n",
     R"({ id = { v = -1 }, more = { {}, { v = 5000000000 } } })"},
};

class PbProtocTest : public PbLuaTest {};

// Each case goes both ways, and the second comparison is made on protoc's text, not on bytes, so
// an encoding that differs only in the order of fields still matches.
TEST_F(PbProtocTest, ProtocBytesDecodeAndModuleBytesDecodeInProtoc) {
  for (const CrossCase& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + ": " + c.text);
    lua_settop(L, 0);
    SetGlobal("SCHEMA", CompileProto(c.file));
    const std::string wire = ProtocEncode(c.file, c.type, c.text);
    // The reference is protoc's own printout, since c.text may be laid out differently, for
    // example with lists such as [1, -1].
    const std::string canonical = ProtocDecode(c.file, c.type, wire);
    SetGlobal("WIRE", wire);
    SetGlobal("TYPE", c.type);
    // With defaults off the decoded table holds only what was on the wire, so eq can compare it
    // whole. EXPECTED is a global because the next chunk encodes it.
    Run(std::string("assert(pb.load(SCHEMA)) pb.option 'no_default_values' EXPECTED = ") + c.lua +
        "\neq(pb.decode(TYPE, WIRE), EXPECTED) pb.option 'auto_default_values'");
    std::string ours = Run("return pb.encode(TYPE, EXPECTED)");
    EXPECT_EQ(ProtocDecode(c.file, c.type, ours), canonical);
  }
}

// The whole game-like bench message goes through protoc and back unchanged.
TEST_F(PbProtocTest, BenchMessageSurvivesProtoc) {
  const std::string dir = std::string(LUMORA_SOURCE_DIR) + "/bench/pb";
  SetGlobal("BENCH_DIR", dir);
  // STATE stays global for the comparison at the end. Its values go past 32 bits where that
  // matters, as in player_id, and items[1] is used a second time inside the hero's equips, so it
  // is encoded twice.
  Run(R"lua(
    local f = assert(io.open(BENCH_DIR .. "/game.pb", "rb")) assert(pb.load(f:read("a"))) f:close()
    STATE = { player_id = 123456789012, nickname = "Commander", items = {}, heroes = {}, flags = { [3] = "c" },
              unlocked = { 7, 14 }, city = { x = 512, y = -300 }, tags = { "a" } }
    for i = 1, 5 do STATE.items[i] = { id = i, count = i * 1000003, kind = "KIND_HERO", name = "i" .. i, attrs = { -i } } end
    STATE.heroes[1] = { uid = 9000000001, name = "h", level = 3, power = 1.5, exp = 12345.678, equips = { STATE.items[1] },
                        stats = { atk = 10 }, garrison = "north", pos = { x = -1, y = 1 }, locked = true,
                        created = 1700000001, delta = -1, blob = "\1\2\3" }
    WIRE = pb.encode("game.PlayerState", STATE)
  )lua");
  lua_getglobal(L, "WIRE");
  size_t n;
  // The pointer belongs to the Lua string, so the bytes are copied, with their length because they
  // may contain zeros, before the pop.
  const char* s = lua_tolstring(L, -1, &n);
  std::string wire(s, n);
  lua_pop(L, 1);
  const std::string proto = dir + "/game.proto";
  std::string text = ProtocDecode(proto, "game.PlayerState", wire);
  // Finding the field by name and the enum by its label shows that protoc matched the bytes to the
  // schema, instead of printing bare field numbers.
  EXPECT_NE(text.find("garrison: \"north\""), std::string::npos) << text;
  EXPECT_NE(text.find("kind: KIND_HERO"), std::string::npos) << text;
  SetGlobal("BACK", ProtocEncode(proto, "game.PlayerState", text));
  // Decoding adds the name of the oneof member that is set, here state = "garrison". STATE was
  // built without that key, so it is added before the two are compared.
  Run(R"lua(
    pb.option "no_default_values"
    local d = pb.decode("game.PlayerState", BACK)
    STATE.heroes[1].state = "garrison"
    eq(d, STATE)
  )lua");
}

}  // namespace
}  // namespace shell::test
