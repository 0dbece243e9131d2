// Loading descriptor sets, type information, clearing, states and pb.unsafe.
#include <lua.hpp>

#include <string>

#include "lualib/pb/PbModule.h"
#include "tests/lualib/pb/PbFixture.h"

namespace shell::test {
namespace {

class PbSchemaTest : public PbLuaTest {
 protected:
  void SetUp() override {
    PbLuaTest::SetUp();
    SetGlobal("P3", CompileProto("p3.proto"));
    SetGlobal("P2", CompileProto("p2.proto"));
  }
};

TEST_F(PbSchemaTest, LoadsAccumulateAndReportTheBytesRead) {
  Run(R"lua(
    -- the position is 1-based: one past the last byte read
    eq({ pb.load(P3) }, { true, #P3 + 1 })
    eq({ pb.load(P2) }, { true, #P2 + 1 })
    eq(pb.decode("t3.Inner", pb.encode("t3.Inner", { a = 1 })).a, 1)
    eq(pb.decode("t2.Rec", pb.encode("t2.Rec", { id = 2 })).id, 2)
    eq({ pb.load(P3) }, { true, #P3 + 1 }, "loading again is harmless")
    eq(pb.decode("t3.Inner", "\8\2").a, 2)
  )lua");
}

TEST_F(PbSchemaTest, TypesMayBeReferencedBeforeTheyAreLoaded) {
  SetGlobal("HOLDER", CompileProto("holder.proto", /*includeImports=*/false));
  SetGlobal("BASE", CompileProto("base.proto"));
  Run(R"lua(
    assert(pb.load(HOLDER))
    eq(pb.type("common.Id"), nil)
    -- until its type is loaded, a field of it is an empty message both ways
    eq(pb.decode("app.Holder", pb.encode("app.Holder", { id = { v = 1 }, more = { { v = 2 } } })), { id = {}, more = { {} } })
    assert(pb.load(BASE))
    local d = pb.decode("app.Holder", pb.encode("app.Holder", { id = { v = 1 }, more = { { v = 2 } } }))
    eq(d, { id = { v = 1 }, more = { { v = 2 } } })
  )lua");
}

TEST_F(PbSchemaTest, ARedefinedTypeReplacesTheOldOneEverywhere) {
  SetGlobal("V1", CompileProto("evolve1.proto"));
  SetGlobal("V2", CompileProto("evolve2.proto"));
  Run(R"lua(
    assert(pb.load(V1))
    eq(pb.decode("ev.Wrap", pb.encode("ev.Wrap", { m = { a = 5 } })).m, { a = 5 })
    assert(pb.load(V2))
    eq(pb.field("ev.M", "a"), "a") eq(select(3, pb.field("ev.M", "a")), "string")
    -- Wrap was not reloaded; its field now refers to the new M
    eq(pb.decode("ev.Wrap", pb.encode("ev.Wrap", { m = { a = "s", b = 2 } })).m, { a = "s", b = 2 })
  )lua");
}

// A FileDescriptorSet with one message X holding the given fields, built by hand.
const char* kOneMessage = R"lua(
  function descriptor(fields, extra)
    local b = buffer.new()
    b:pack("v", 1 << 3 | 2) local file = #b             -- FileDescriptorSet.file
    b:pack("v", 4 << 3 | 2) local msg = #b              -- FileDescriptorProto.message_type
    b:pack("vs", 1 << 3 | 2, "X")
    for _, f in ipairs(fields) do
      b:pack("v", 2 << 3 | 2) local field = #b          -- DescriptorProto.field
      b:pack("vsvvvvvv", 1 << 3 | 2, f.name or "f", 3 << 3, f.number or 1, 4 << 3, f.label or 1, 5 << 3, f.type or 5)
      if f.type_name then b:pack("vs", 6 << 3 | 2, f.type_name) end
      b:pack("#", field)
    end
    if extra then b:pack("c", extra) end
    b:pack("#", msg) b:pack("#", file)
    return b:result()
  end
)lua";

TEST_F(PbSchemaTest, BadDescriptorSetsReturnFalseAndChangeNothing) {
  Run(kOneMessage);
  Run(R"lua(
    assert(pb.load(P3))
    assert(pb.load(descriptor({ { name = "ok", number = 1 } })))
    pb.clear("X")
    local cases = {
      { "truncated key", "\255" },
      { "truncated length", "\10\5ab" },
      { "trailing garbage", P2 .. "\10\200" },
      { "wire type 7", "\15" },
      { "field number 0", descriptor({ { number = 0 } }) },
      { "field number too big", descriptor({ { number = 536870912 } }) },
      { "duplicate numbers", descriptor({ { name = "a", number = 1 }, { name = "b", number = 1 } }) },
      { "unknown kind", descriptor({ { type = 19 } }) },
      { "label 4", descriptor({ { label = 4 } }) },
      { "empty field name", descriptor({ { name = "" } }) },
      { "message without type name", descriptor({ { type = 11 } }) },
      { "map entry without value", descriptor({ { number = 1 } }, buffer.new():pack("v(vv)", 7 << 3 | 2, 7 << 3, 1):result()) },
    }
    for _, c in ipairs(cases) do
      local ok, pos = pb.load(c[2])
      assert(ok == false, c[1])
      assert(math.type(pos) == "integer" and pos >= 1 and pos <= #c[2] + 1, c[1])
      eq(pb.type("X"), nil, c[1])
    end
    -- earlier types are untouched; P2's types did not half-load from the garbage case
    eq(pb.decode("t3.Inner", "\8\3").a, 3)
    eq(pb.type("t2.Rec"), nil)
    eq({ pb.load("") }, { true, 1 }, "an empty set is valid")
    eq({ pb.load("\16\255\255\1\10\2\18\3") }, { false, 8 }, "where the string that runs past the end starts")
    -- a field without a type loads; its values are refused both ways
    assert(pb.load(descriptor({ { name = "untyped", number = 1, type = 0 } })))
    eq(select(3, pb.field("X", "untyped")), "<unknown>")
    local ok, err = pcall(pb.encode, "X", { untyped = 1 })
    assert(not ok and err:find("unknown type <unknown>", 1, true), err)
    ok, err = pcall(pb.decode, "X", "\8\1")
    assert(not ok and err:find("<unknown> expected for type <unknown>, got varint", 1, true), err)
    ok, err = pcall(pb.decode, "X", "\14\1")
    assert(not ok and err:find("unknown type <unknown> (0)", 1, true), err)
    pb.clear("X")
  )lua");
}

TEST_F(PbSchemaTest, TypeAndFieldInformation) {
  Run(R"lua(
    assert(pb.load(P3)) assert(pb.load(P2))
    eq({ pb.type(".t3.All") }, { ".t3.All", "All", "message" })
    eq({ pb.type("t3.All.MSiEntry") }, { ".t3.All.MSiEntry", "All.MSiEntry", "map" })
    eq({ pb.type("t3.Color") }, { ".t3.Color", "Color", "enum" })
    eq({ pb.type("t2.Rec.Grp") }, { ".t2.Rec.Grp", "Rec.Grp", "message" })
    eq(pb.type("t3.Nope"), nil)

    local names = {}
    for name, basename, kind in pb.types() do names[#names + 1] = name .. " " .. basename .. " " .. kind end
    table.sort(names)
    eq(names, { ".t2.Level Level enum", ".t2.Rec Rec message", ".t2.Rec.Grp Rec.Grp message",
                ".t3.All All message", ".t3.All.MBcEntry All.MBcEntry map", ".t3.All.MImEntry All.MImEntry map",
                ".t3.All.MSiEntry All.MSiEntry map", ".t3.Color Color enum", ".t3.Inner Inner message" })

    eq({ pb.field("t3.All", "ri32") }, { "ri32", 18, "int32", nil, "packed" })
    eq({ pb.field("t3.All", 22) }, { "unpacked", 22, "int32", nil, "repeated" })
    eq({ pb.field("t3.All", "c_str") }, { "c_str", 30, "string", nil, "optional", "choice", 0 })
    eq({ pb.field("t3.All", "inner") }, { "inner", 17, ".t3.Inner", nil, "optional" })
    eq({ pb.field("t3.All", "m_si") }, { "m_si", 26, ".t3.All.MSiEntry", nil, "repeated" })
    eq({ pb.field("t3.All", "opt") }, { "opt", 32, "int32", nil, "optional" }, "no synthetic oneof")
    eq({ pb.field("t2.Rec", "name") }, { "name", 2, "string", "anon", "optional" })
    eq({ pb.field("t2.Rec", "level") }, { "level", 4, ".t2.Level", "MID", "optional" })
    eq({ pb.field("t2.Rec", "ratio") }, { "ratio", 6, "double", 0.5, "optional" })
    eq({ pb.field("t2.Rec", "grp") }, { "grp", 12, ".t2.Rec.Grp", nil, "optional" })
    eq(pb.field("t2.Rec", "nope"), nil) eq(pb.field("t2.Rec", 99), nil) eq(pb.field("t2.Nope", 1), nil)

    local order = {}
    for name, number in pb.fields("t3.Inner") do order[#order + 1] = name .. number end
    eq(order, { "a1", "s2" })
    order = {}
    for name in pb.fields("t2.Rec") do order[#order + 1] = name end
    eq(order[1], "id") eq(order[#order], "ext_val")

    eq(pb.enum("t3.Color", "NEG"), -1) eq(pb.enum("t3.Color", 2), "BLUE")
    eq(pb.enum("t3.Color", "PINK"), nil) eq(pb.enum("t3.Color", 9), nil) eq(pb.enum("t3.All", 1), nil)
    eq({ pb.typefmt("sint32"), pb.typefmt("double"), pb.typefmt("message"), pb.typefmt(".t3.Color") },
       { "j", "F", "S", "enum" })
    eq({ pb.typefmt("t3.All"), pb.typefmt("j"), pb.typefmt("v"), pb.typefmt("s"), pb.typefmt("nope") },
       { "message", "sint32", "enum", "bytes", "!" })
  )lua");
}

TEST_F(PbSchemaTest, ClearRemovesTypesFieldsOrEverything) {
  Run(R"lua(
    assert(pb.load(P3))
    pb.clear("t3.All", "i32")
    eq(pb.field("t3.All", "i32"), nil)
    eq(pb.encode("t3.All", { i32 = 5, u32 = 1 }), pb.encode("t3.All", { u32 = 1 }), "a cleared field is not sent")
    eq(pb.decode("t3.All", "\8\5").i32, nil, "nor read")
    pb.clear("t3.Inner")
    eq(pb.type("t3.Inner"), nil)
    eq(pb.encode("t3.All", { inner = { a = 1 } }), "", "a field of a cleared type is not sent")
    eq(pb.decode("t3.All", "\138\1\2\8\1").inner, nil, "nor read")
    pb.clear()
    eq(pb.type("t3.All"), nil)
    assert(pb.types()() == nil)
    assert(pb.load(P3))
    eq(pb.decode("t3.All", pb.encode("t3.All", { i32 = 1, inner = { a = 2 } })).inner.a, 2, "reloaded")
  )lua");
}

TEST_F(PbSchemaTest, StatesKeepSeparateTypeDatabases) {
  Run(R"lua(
    assert(pb.load(P3))
    local first = pb.state()
    assert(tostring(first):find("^pb.State: "))
    eq(pb.state(nil), first)
    eq(pb.state(), nil)
    eq(pb.type("t3.All"), nil, "a fresh state is made on use")
    assert(pb.load(P2))
    local second = pb.state()
    eq(pb.state(first), second)
    assert(pb.type("t3.All") and not pb.type("t2.Rec"))
    pb.state(second)
    assert(pb.type("t2.Rec") and not pb.type("t3.All"))
  )lua");
}

TEST_F(PbSchemaTest, LoadFileReadsADescriptorSetOrReportsWhyNot) {
  std::string path = ::testing::TempDir() + "/pb_loadfile.pb";
  SetGlobal("PATH", path);
  Run(R"lua(
    local f = assert(io.open(PATH, "wb")) f:write(P3) f:close()
    eq({ pb.loadfile(PATH) }, { true, #P3 + 1 })
    eq(pb.decode("t3.Inner", "\8").a, 1)
    local ok, err = pb.loadfile(PATH .. ".missing")
    assert(ok == nil and err:find("cannot open"), err)
  )lua");
}

TEST_F(PbSchemaTest, DefaultsTablesCanBeReadAndReplaced) {
  Run(R"lua(
    assert(pb.load(P2))
    local d = pb.defaults("t2.Rec")
    eq({ d.id, d.name, d.big, d.level, d.flag, d.ratio, d.raw, d.plain, d.next, d.nums },
       { nil, "anon", -5, "MID", true, 0.5, "ab", nil, nil, nil }, "proto2: declared defaults only")
    assert(pb.defaults("t2.Rec") == d, "cached")
    local mine = { name = "mine" }
    eq(pb.defaults("t2.Rec", mine), d)
    pb.option "use_default_metatable"
    eq(pb.decode("t2.Rec", "\8").name, "mine")
    pb.option "auto_default_values"
    local ok, err = pcall(pb.defaults, "t2.Nope")
    assert(not ok and err:find("type not found"), err)
  )lua");
}

// pb.unsafe reads bytes at raw addresses, and "global" lends the schema of the last
// successful load to other Lua states, where it outlives the state that loaded it.
TEST_F(PbSchemaTest, UnsafeReadsAddressesAndSharesTheLastLoadedSchema) {
  const std::string schema = CompileProto("p2.proto");
  const std::string message = "\x08\x05\x12\x02hi";
  lua_pushlightuserdata(L, const_cast<char*>(schema.data()));
  lua_setglobal(L, "SCHEMA");
  lua_pushlightuserdata(L, const_cast<char*>(message.data()));
  lua_setglobal(L, "MESSAGE");
  Run(R"lua(
    local unsafe = require "pb.unsafe"
    eq({ unsafe.load(SCHEMA, )lua" +
      std::to_string(schema.size()) + R"lua() }, { true, )lua" + std::to_string(schema.size() + 1) + R"lua( })
    eq(unsafe.decode("t2.Rec", MESSAGE, 6), { id = 5, name = "hi" })
    eq(unsafe.decode("t2.Rec", MESSAGE, 2), { id = 5 }, "only the given length is read")
    local into = { keep = true }
    assert(unsafe.decode("t2.Rec", MESSAGE, 2, into) == into and into.keep and into.id == 5)
    local ok, err = pcall(unsafe.decode, "t2.Rec", MESSAGE, -1)
    assert(not ok and err:find("negative length"), err)
  )lua");

  lua_State* other = luaL_newstate();
  ASSERT_NE(other, nullptr);
  luaL_openlibs(other);
  luaL_requiref(other, "pb", luaopen_pb, 0);
  luaL_requiref(other, "pb.unsafe", luaopen_pb_unsafe, 0);
  lua_settop(other, 0);
  auto runOther = [&](const char* code) {
    if (luaL_dostring(other, code) != LUA_OK) ADD_FAILURE() << lua_tostring(other, -1) << "\nin:\n" << code;
    lua_settop(other, 0);
  };
  runOther(R"lua(
    local pb, unsafe = require "pb", require "pb.unsafe"
    assert(pb.type("t2.Rec") == nil, "states are separate")
    assert(unsafe.use("global") == true)
    assert(pb.type("t2.Rec") == ".t2.Rec")
  )lua");
  lua_close(L);
  L = nullptr;
  runOther(R"lua(
    local pb, unsafe = require "pb", require "pb.unsafe"
    local d = pb.decode("t2.Rec", pb.encode("t2.Rec", { id = 7, level = "HIGH" }))
    assert(d.id == 7 and d.level == "HIGH", "the shared schema outlives the state that loaded it")
    assert(unsafe.use("local") == true and pb.type("t2.Rec") == nil, "back to its own")
  )lua");
  lua_close(other);
}

}  // namespace
}  // namespace shell::test
