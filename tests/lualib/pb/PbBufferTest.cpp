// The buffer ("pbBuffer", pb.buffer) and slice (pb.slice) modules.
#include <string>

#include "tests/lualib/pb/PbFixture.h"

namespace shell::test {
namespace {

// Lua snippets drive the two modules through helpers of the base fixture: Run executes a script
// that checks itself with eq and assert, while Fail executes one that has to raise and hands back
// the error text. Bytes are packed with a buffer, compared as hex, and read back through a slice,
// so the writer and the reader are checked against each other. A schema is needed only by the test
// that decodes from a slice, which compiles and loads it itself.
class PbBufferTest : public PbLuaTest {};

// Each row is packed, compared as hex and unpacked again, and the final length of 0 shows that
// unpacking consumed exactly what packing wrote. The varint of 300 is AC 02: the low seven bits,
// 0x2C, carry the continuation bit, then 2 follows. Formats j and J use zigzag, so -1 becomes 1, 1
// becomes 2 and -2 becomes 3. A fourth column is needed where the value changes on the way, as u
// turns -1 into 4294967295. Format c stores no length, so unpack has to be given one and it is
// tested outside the table.
TEST_F(PbBufferTest, PackWritesEachFormatAndUnpackReadsItBack) {
  Run(R"lua(
    -- format, value, bytes, value read back (when it differs)
    local cases = {
      { "v", 1, "01" }, { "v", 300, "AC 02" }, { "v", -1, "FF FF FF FF FF FF FF FF FF 01" },
      { "v", "#-1", "FF FF FF FF FF FF FF FF FF 01", -1 }, { "v", "---1", "FF FF FF FF FF FF FF FF FF 01", -1 },
      { "d", 1, "01 00 00 00" }, { "q", 1, "01 00 00 00 00 00 00 00" },
      { "s", "ab", "02 61 62" }, { "S", "", "00" }, { "t", "x", "01 78" }, { "b", true, "01" }, { "b", false, "00" },
      { "b", 0, "01", true },
      { "f", 1.5, "00 00 C0 3F" }, { "F", -2.0, "00 00 00 00 00 00 00 C0" },
      { "i", -1, "FF FF FF FF FF FF FF FF FF 01" }, { "j", -1, "01" }, { "j", 1, "02" },
      { "u", -1, "FF FF FF FF 0F", 4294967295 }, { "x", 4294967295, "FF FF FF FF" }, { "y", -2, "FE FF FF FF" },
      { "I", math.mininteger, "80 80 80 80 80 80 80 80 80 01" }, { "J", -2, "03" },
      { "U", "#0xffffffffffffffff", "FF FF FF FF FF FF FF FF FF 01", -1 },
      { "X", 1, "01 00 00 00 00 00 00 00" }, { "Y", -1, "FF FF FF FF FF FF FF FF" },
    }
    for _, c in ipairs(cases) do
      local b = buffer.new():pack(c[1], c[2])
      eq(b:tohex(), c[3], c[1])
      local s = slice.new(b:result())
      local back = c[2]
      if c[4] ~= nil then back = c[4] end
      eq(s:unpack(c[1]), back, c[1])
      eq(#s, 0, c[1])
    end
    local s = slice.new(buffer.new():pack("c", "raw"):result())
    eq(s:unpack("c", 2), "ra")
  )lua");
}

// Parentheses put the byte count of what they enclose in front of it. In "v((v)s)" the inner group
// gives 01 01 and the string 01 78, so the outer length is 4. A length of 200 needs the two bytes
// \200\1, so the space for a prefix cannot be fixed at one byte.
TEST_F(PbBufferTest, NestedLengthsAndInsertedLengths) {
  Run(R"lua(
    eq(buffer.new():pack("(vv)", 1, 2):tohex(), "02 01 02")
    eq(buffer.new():pack("v((v)s)", 10, 1, "x"):tohex(), "0A 04 01 01 01 78")
    local long = string.rep("z", 200)
    eq(buffer.new():pack("(c)", long):result(), "\200\1" .. long, "lengths over 127 take two bytes")
    -- "#" takes the count of bytes before the length: the length of the rest goes after them
    local b = buffer.new("ab"):pack("vv", 1, 2):pack("#", 2)
    eq(b:tohex(), "61 62 02 01 02")
    eq(buffer.new("ab"):pack("#", 2):tohex(), "61 62 00", "an empty tail gets length 0")
    eq(buffer.new("ab"):pack("#", 0):tohex(), "02 61 62")
  )lua");
}

// Packing a buffer into itself must read the source correctly while the destination grows: 100
// bytes of old content, one length byte and 100 copied bytes make 201, and byte 101 is the length
// 100, which is the character "d". Negative positions in result count from the end, a range whose
// end precedes its start is empty, and a deleted buffer can be packed into again.
TEST_F(PbBufferTest, BufferObjectBasics) {
  Run(R"lua(
    assert(pb.buffer == buffer and pb.slice == slice)
    local b = buffer("a", "b", 1)
    eq({ b:result(), #b }, { "ab1", 3 })
    assert(tostring(b):find("^pb.Buffer: "))
    eq({ b:result(2), b:result(-2, -1), b:result(3, 2), b:tohex(1, 2) }, { "b1", "b1", "", "61 62" })
    assert(b:reset("zz") == b) eq(b:result(), "zz")
    b:reset() eq(#b, 0)
    b:pack("v", 1) b:delete() eq(#b, 0) b:pack("v", 2) eq(b:tohex(), "02")
    -- a buffer may be packed into, or reset from, its own bytes
    b = buffer.new(string.rep("x", 100))
    b:pack("s", b)
    eq(#b, 201) eq(b:result(101, 101), "d")
    b:reset(b, "!") eq(#b, 202)
    eq(buffer.fromhex("0a 0B\n10"), "\10\11\16")
    eq(buffer.fromhex(buffer.new("x"), "79"):result(), "xy", "fromhex appends to a buffer")
    eq({ pb.fromhex("ff00"), pb.tohex("\1\171"), pb.result("abcdef", 2, 3) }, { "\255\0", "01 AB", "bc" })
  )lua");
}

// The packed message is 12 bytes: 08 01, then the key 8A 01, length 05 and five body bytes, then
// 18 07. After the key is read the cursor is at 5, where enter takes the length and narrows the
// view to bytes 6 to 10. The outer level already points at 11, so leave continues with 24 and 7.
// Entering an explicit range instead leaves the outer cursor where it was.
TEST_F(PbBufferTest, SliceCursorAndViews) {
  Run(R"lua(
    local b = buffer.new():pack("vv", 8, 1):pack("v(vvvs)", 17 << 3 | 2, 8, 5, 18, "x"):pack("vv", 24, 7)
    local s = slice.new(b:result())
    assert(tostring(s):find("^pb.Slice: "))
    eq({ s:unpack("@vv@") }, { 1, 8, 1, 3 })
    eq({ s:unpack("*v+v", 1, -1) }, { 8, 8 }, "'*' goes to a position, '+' moves by an offset")
    s:unpack("+", 1)
    eq(s:unpack("v"), 17 << 3 | 2)
    assert(s:enter() == s)
    eq(s:level(), 2)
    eq({ s:level(1) }, { 11, 1, 12 }, "the outer view resumes after the sub-message")
    eq({ s:unpack("vvvs") }, { 8, 5, 18, "x" })
    eq(#s, 0)
    eq({ s:leave() }, { s, 1 })
    eq({ #s, s:unpack("vv") }, { 2, 24, 7 })

    local v = slice.new("abcdef")
    v:enter(2, 4)
    eq({ v:result(), #v, v:unpack("c", 1), v:result(), v:result(1), v:tohex(1, 2) }, { "bcd", 3, "b", "cd", "bcd", "62 63" })
    v:leave()
    eq(v:result(), "abcdef", "entering a range does not move the outer cursor")
    eq(slice.new("abcdef", 2, 3):result(), "bc")
    eq(slice("abc"):reset("xyz"):result(), "xyz")
    local gone = slice.new("abc") gone:delete() eq(#gone, 0)

    local buf = buffer.new("abc")
    local copy = slice.new(buf)
    buf:reset("zzz")
    eq(copy:result(), "abc", "a slice of a buffer keeps the bytes it was made from")
  )lua");
}

// The unpack calls depend on i32 being written before inner: "vv" takes its key and value, "v"
// takes the key of inner, and enter consumes the length. The view is then the five bytes 08 05 12
// 01 78, which decode as a complete t3.Inner.
TEST_F(PbBufferTest, DecodeReadsTheCurrentViewOfASlice) {
  SetGlobal("P3", CompileProto("p3.proto"));
  Run(R"lua(
    assert(pb.load(P3))
    local s = slice.new(pb.encode("t3.All", { inner = { a = 5, s = "x" }, i32 = 1 }))
    s:unpack("vv")
    s:unpack("v")
    s:enter()
    eq(pb.decode("t3.Inner", s), { a = 5, s = "x" })
    eq(#s, 5, "decoding does not move the slice")
  )lua");
}

TEST_F(PbBufferTest, MisuseRaisesErrors) {
  // Each row is a Lua chunk and a fragment of the error it must raise. Backslashes are doubled so
  // that Lua, not C++, interprets the escapes. Offsets in the messages count from 1.
  const char* cases[][2] = {
      {"buffer.new():pack('z', 1)", "invalid formater: 'z'"},
      {"buffer.new():pack('(v', 1)", "unmatch '(' in format"},
      {"buffer.new():pack(')')", "unexpected ')' in format"},
      {"buffer.new():pack('v', 'x')", "integer format error: 'x'"},
      {"buffer.new():pack('v', 1e308)", "integer format error"},
      {"buffer.new():pack('v', true)", "number/string expected, got boolean"},
      {"buffer.new():pack('i', 'x')", "number/'#number' expected for type 'int32', got string"},
      {"buffer.new():pack('f', {})", "number expected for type 'float', got table"},
      {"buffer.new():pack('#', 9)", "encode bytes failed"},
      {"buffer.new():pack('#', -1)", "encode bytes failed"},
      {"buffer.new():pack('s', {})", "bad argument #2 to 'pack'"},
      {"buffer.fromhex('abc')", "odd number of hex digits"},
      {"buffer.fromhex('zz')", "invalid hex digit 'z'"},
      {"slice.new('\\128'):unpack('v')", "invalid varint value at offset 1"},
      {"slice.new('\\5ab'):unpack('s')", "invalid bytes value at offset 1"},
      {"slice.new('\\1\\2'):unpack('d')", "invalid fixed32 value at offset 1"},
      {"slice.new('\\1\\2'):unpack('X')", "invalid fixed64 value at offset 1"},
      {"slice.new('ab'):unpack('c', 3)", "invalid sub string at offset 1"},
      {"slice.new('ab'):unpack('?')", "invalid formater: '?'"},
      {"slice.new('ab'):unpack('*', 9)", "position out of range"},
      {"slice.new('\\9'):enter()", "bytes wireformat expected at offset 1"},
      {"slice.new('a'):leave(2)", "level (2) exceed max level 1"},
      {"slice.new(5)", "string/buffer/slice expected, got number"},
      {"slice.unpack(true, 'v')", "string/buffer/slice expected, got boolean"},
      {"buffer.pack(slice.new(''), 'v', 1)", "pb.Buffer or format expected"},
  };
  for (const auto& c : cases) {
    std::string err = Fail(c[0]);
    // A chunk that raises nothing fails here too, because no expected fragment is empty.
    EXPECT_NE(err.find(c[1]), std::string::npos) << c[0] << " -> " << err;
  }
}

}  // namespace
}  // namespace shell::test
