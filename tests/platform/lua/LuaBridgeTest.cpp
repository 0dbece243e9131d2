// Binding declarations, argument conversions, errors, overloads, out parameters,
// properties, inheritance and Lua-owned objects.
#include <gmock/gmock.h>

#include <map>

#include "tests/platform/lua/LuaBridgeFixture.h"

namespace shell::test {
namespace {

using ::testing::HasSubstr;

enum class Shade { Light = 1, Dark = 7 };

// Static functions echoing each supported type.
struct Probe {
  static int32_t Int32(int32_t v) { return v; }
  static int64_t Int64(int64_t v) { return v; }
  static uint8_t UInt8(uint8_t v) { return v; }
  static float Float(float v) { return v; }
  static double Double(double v) { return v; }
  static bool Bool(bool v) { return !v; }
  static std::string String(const std::string& v) { return v + "!"; }
  static size_t View(std::string_view v) { return v.size(); }
  static std::vector<uint8_t> Bytes(std::vector<uint8_t> v) {
    v.push_back(0);
    return v;
  }
  static const void* Pointer(const void* p) { return p; }
  static std::optional<int> Optional(std::optional<int> v) { return v ? std::optional<int>(*v * 2) : std::nullopt; }
  static std::vector<int> Vector(const std::vector<int>& v) {
    auto r = v;
    r.push_back(static_cast<int>(v.size()));
    return r;
  }
  static int MapSum(const std::map<std::string, int>& m) {
    int s = 0;
    for (auto& [k, v] : m) s += v + static_cast<int>(k.size());
    return s;
  }
  static Shade Enum(Shade s) { return s == Shade::Light ? Shade::Dark : Shade::Light; }
  static std::function<int(int)> Adder(int n) {
    return [n](int v) { return v + n; };
  }
  static std::tuple<int, std::string> Two() { return {1, "two"}; }
  static int Throws(int v) {
    if (v < 0) throw std::invalid_argument("negative value");
    return v;
  }
  // Overloads told apart by count and by Lua type.
  static std::string Pick(int v) { return "int " + std::to_string(v); }
  static std::string PickText(const std::string& v) { return "string " + v; }
  static std::string PickTwo(int a, int b) { return "two " + std::to_string(a + b); }
  // Out and ref parameters.
  static bool Parse(std::string_view text, int& out) {
    try {
      out = std::stoi(std::string(text));
      return true;
    } catch (...) {
      return false;
    }
  }
  static void Split(std::string_view text, lua::Out<std::string>& head, lua::Out<std::string>& tail) {
    auto pos = text.find(' ');
    head = std::string(text.substr(0, pos));
    tail = pos == std::string_view::npos ? std::string() : std::string(text.substr(pos + 1));
  }
  static int Twice(lua::InOut<int>& v) {
    v.value *= 2;
    return 0;
  }
  static int level;
};
int Probe::level = 3;

struct Counter {
  static inline int live = 0;
  Counter() { ++live; }
  Counter(int start, bool twice) : value(twice ? start * 2 : start) { ++live; }
  Counter(const Counter& o) : value(o.value) { ++live; }
  virtual ~Counter() { --live; }
  int value = 0;
  std::string label = "c";
  void Add(int n) { value += n; }
  int Get() const { return value; }
  std::string Describe(std::string_view prefix) const { return std::string(prefix) + std::to_string(value); }
  int GetValue() const { return value; }
  void SetValue(int v) { value = v; }
  Counter* Self() { return this; }
  Counter Copy() const { return *this; }
  bool Same(const Counter& o) const { return &o == this; }
};

struct Tally : Counter {
  int Extra() const { return value + 100; }
};

LUMORA_LUA_BINDING(TestProbe) {
  lua::Class<Probe>("Probe", "Echoes values")
      .Namespace("Lumora.Test")
      .Static("Int32", &Probe::Int32)
      .Static("Int64", &Probe::Int64)
      .Static("UInt8", &Probe::UInt8)
      .Static("Float", &Probe::Float)
      .Static("Double", &Probe::Double)
      .Static("Bool", &Probe::Bool)
      .Static("String", &Probe::String)
      .Static("View", &Probe::View)
      .Static("Bytes", &Probe::Bytes)
      .Static("Pointer", &Probe::Pointer)
      .Static("Optional", &Probe::Optional)
      .Static("Vector", &Probe::Vector)
      .Static("MapSum", &Probe::MapSum)
      .Static("Enum", &Probe::Enum)
      .Static("Adder", &Probe::Adder)
      .Static("Two", &Probe::Two)
      .Static("Throws", &Probe::Throws)
      .Static("Pick", &Probe::Pick)
      .Static("Pick", &Probe::PickText)
      .Static("Pick", &Probe::PickTwo)
      .Static("Parse", &Probe::Parse, "(text, value) Parses an integer")
      .Static("Split", &Probe::Split)
      .Static("Twice", &Probe::Twice)
      .StaticField("level", &Probe::level)
      .StaticProperty("answer", [] { return 42; })
      .Constant("NAME", "probe");
  lua::Enum<Shade>("Shade").Value("Light", Shade::Light).Value("Dark", Shade::Dark);
}

LUMORA_LUA_BINDING(TestCounter) {
  lua::Class<Counter>("Counter")
      .Constructor<>()
      .Constructor<int, bool>("(start, twice)")
      .Method("Add", &Counter::Add)
      .Method("Get", &Counter::Get)
      .Method("Describe", &Counter::Describe)
      .Method("Self", &Counter::Self)
      .Method("Copy", &Counter::Copy)
      .Method("Same", &Counter::Same)
      .Method("Plus", [](Counter& c, int n) { return c.value + n; })
      .Property("Value", &Counter::GetValue, &Counter::SetValue)
      .Property("Doubled", [](const Counter& c) { return c.value * 2; })
      .Field("label", &Counter::label);
  lua::Class<Tally>("Tally").Base<Counter>().Constructor<>().Method("Extra", &Tally::Extra);
}

TEST_F(LuaBridgeTest, ConvertsEachTypeBothWays) {
  struct Row {
    const char* code;
    const char* result;
  };
  const Row rows[] = {
      {"return Probe.Int32(-7)", "-7"},
      {"return Probe.Int32(3.0)", "3"},
      {"return Probe.Int64(9007199254740993)", "9007199254740993"},
      {"return Probe.UInt8(255)", "255"},
      {"return Probe.Float(0.5)", "0.5"},
      {"return Probe.Double(2)", "2.0"},
      {"return Probe.Bool(false)", "true"},
      {"return Probe.String('a\\0b'):len()", "4"},
      {"return Probe.View('hello')", "5"},
      {"return Probe.String(12), Probe.Int32('12'), Probe.Double('0.5')", "12!,12,0.5"},
      {"return #Probe.Bytes('\\1\\2\\3')", "4"},
      {"return Probe.Optional(nil)", "nil"},
      {"return Probe.Optional()", "nil"},
      {"return Probe.Optional(4)", "8"},
      {"return table.concat(Probe.Vector({5, 6}), ' ')", "5 6 2"},
      {"return Probe.MapSum({ab = 1, c = 2})", "6"},
      {"return Probe.Enum(Shade.Light), Shade.Dark", "7,7"},
      {"return Probe.Two()", "1,two"},
      {"return Probe.Adder(3)(4)", "7"},
      {"return Probe.Pointer(nil)", "nil"},
      {"return Lumora.Test.Probe == Probe", "true"},
      {"return Probe.NAME, Probe.answer", "probe,42"},
  };
  for (const Row& r : rows) EXPECT_EQ(Run(r.code), r.result) << r.code;
}

TEST_F(LuaBridgeTest, LightUserdataRoundTrips) {
  int x = 0;
  lua_pushlightuserdata(L(), &x);
  lua_setglobal(L(), "addr");
  EXPECT_EQ(Run("return Probe.Pointer(addr) == addr"), "true");
}

TEST_F(LuaBridgeTest, BadArgumentsNameFunctionPositionAndType) {
  struct Row {
    const char* code;
    const char* message;
  };
  const Row rows[] = {
      {"Probe.Int32('x')", "bad argument #1 to 'Probe.Int32' (number expected, got string)"},
      {"Probe.Int32()", "bad argument #1 to 'Probe.Int32' (number expected, got no value)"},
      {"Probe.Int32(1.5)", "bad argument #1 to 'Probe.Int32' (number has no integer representation)"},
      {"Probe.Int32(2^40)", "bad argument #1 to 'Probe.Int32' (number out of range for int32)"},
      {"Probe.UInt8(-1)", "bad argument #1 to 'Probe.UInt8' (number out of range for uint8)"},
      {"Probe.Bool(nil)", "bad argument #1 to 'Probe.Bool' (boolean expected, got nil)"},
      {"Probe.String({})", "bad argument #1 to 'Probe.String' (string expected, got table)"},
      {"Probe.Double('1x')", "bad argument #1 to 'Probe.Double' (number expected, got string)"},
      {"Probe.Vector({1, 'x'})", "bad argument #1 to 'Probe.Vector' (element [2]: number expected, got string)"},
      {"Probe.MapSum({a = true})", "bad argument #1 to 'Probe.MapSum' (field 'a': number expected, got boolean)"},
      {"Probe.Pointer({})", "bad argument #1 to 'Probe.Pointer' (lightuserdata expected, got table)"},
      {"Counter():Add('x')", "bad argument #1 to 'Counter.Add' (number expected, got string)"},
      {"Counter():Describe()", "bad argument #1 to 'Counter.Describe' (string expected, got no value)"},
      {"Counter().Add(5)", "calling 'Counter.Add' on bad self (Counter expected, got number)"},
      {"Counter():Same(Probe)", "bad argument #1 to 'Counter.Same' (Counter expected, got table)"},
      {"Tally.Extra(Counter())", "calling 'Tally.Extra' on bad self (Tally expected, got Counter)"},
      {"Counter(1, 'x')", "bad argument #2 to 'Counter' (boolean expected, got string)"},
      {"Counter().Value = 'x'", "bad value for 'Counter.Value' (number expected, got string)"},
      {"Counter().Doubled = 1", "property 'Counter.Doubled' is read-only"},
      {"Counter().nothing = 1", "Counter has no field 'nothing' to set"},
      {"Probe.Throws(-1)", "negative value"},
      {"Probe.Pick(true)", "no overload of 'Probe.Pick' matches the arguments (boolean)"},
      {"Probe.Pick(1, 'x')", "bad argument #2 to 'Probe.Pick' (number expected, got string)"},
  };
  for (const Row& r : rows) {
    std::string message = Fail(r.code);
    EXPECT_THAT(message, HasSubstr(r.message)) << r.code;
    EXPECT_THAT(message, HasSubstr("[string \"chunk\"]:1:")) << "caller position in: " << message;
  }
}

TEST_F(LuaBridgeTest, OverloadsByCountAndType) {
  EXPECT_EQ(Run("return Probe.Pick(3)"), "int 3");
  EXPECT_EQ(Run("return Probe.Pick('x')"), "string x");
  EXPECT_EQ(Run("return Probe.Pick(1, 2)"), "two 3");
  EXPECT_EQ(Run("return Counter():Get(), Counter(5, true):Get()"), "0,10");
}

TEST_F(LuaBridgeTest, OutParametersComeBackAfterTheResult) {
  EXPECT_EQ(Run("return Probe.Parse('12')"), "true,12");
  EXPECT_EQ(Run("return Probe.Parse('x')"), "false,0");
  EXPECT_EQ(Run("return Probe.Split('ab cd')"), "ab,cd");
  EXPECT_EQ(Run("return Probe.Twice(21)"), "0,42");
}

TEST_F(LuaBridgeTest, InstancesHaveMethodsPropertiesAndFields) {
  EXPECT_EQ(Run("local c = Counter(2, false); c:Add(3); return c:Get(), c.Value, c.Doubled, c:Plus(1)"), "5,5,10,6");
  EXPECT_EQ(Run("local c = Counter(); c.Value = 8; c.label = 'x'; return c:Describe(c.label)"), "x8");
  EXPECT_EQ(Run("local c = Counter(); return c:Self() == c, rawequal(c:Self(), c), c:Same(c)"), "true,true,true");
  EXPECT_EQ(Run("local c = Counter(4, false); local d = c:Copy(); d:Add(1); return c:Get(), d:Get(), c == d"),
            "4,5,false");
  EXPECT_EQ(Run("return Counter().missing"), "nil");
}

TEST_F(LuaBridgeTest, StaticFieldsAndPropertiesReadAndWrite) {
  EXPECT_EQ(Run("Probe.level = 9; return Probe.level"), "9");
  EXPECT_EQ(Probe::level, 9);
  EXPECT_THAT(Fail("Probe.answer = 1"), HasSubstr("property 'Probe.answer' is read-only"));
  EXPECT_EQ(Run("function Probe.Extra() return 'script' end; return Probe.Extra()"), "script");
}

TEST_F(LuaBridgeTest, DerivedClassInheritsBaseMembers) {
  EXPECT_EQ(Run("local t = Tally(); t:Add(2); t.Value = t.Value + 1; return t:Extra(), t:Get(), t.Doubled"), "103,3,6");
  EXPECT_EQ(Run("local c = Counter(); return c:Same(c), Counter():Same(Tally())"), "true,false");
}

TEST_F(LuaBridgeTest, PolymorphicObjectIsPushedAsItsBoundDynamicClass) {
  Tally t;
  t.value = 1;
  lua::PushArg<Counter*>(L(), &t);
  lua_setglobal(L(), "t");
  EXPECT_EQ(Run("return t:Extra()"), "101");
}

TEST_F(LuaBridgeTest, LuaOwnedObjectsAreReleasedByTicksAtMostTheCountPerTick) {
  int before = Counter::live;
  Run("keep = Counter(); for i = 1, 70 do local c = Counter(i, false) end");
  EXPECT_EQ(Counter::live, before + 71);
  EXPECT_EQ(env().ObjectCount(), 71u);
  env().FullGc();
  EXPECT_EQ(env().PendingReleaseCount(), 70u);
  EXPECT_EQ(Counter::live, before + 71) << "collection alone releases nothing";
  env().Tick();
  EXPECT_EQ(Counter::live, before + 41);
  env().SetMaxCheckPerTick(25);
  env().Tick();
  EXPECT_EQ(Counter::live, before + 16);
  env().Tick();
  env().Tick();
  EXPECT_EQ(Counter::live, before + 1);
  EXPECT_EQ(env().ObjectCount(), 1u);
  env().Dispose();
  EXPECT_EQ(Counter::live, before);
}

TEST_F(LuaBridgeTest, NativePointerToALuaOwnedObjectKeepsIdentity) {
  Run("c = Counter(3, false)");
  lua_getglobal(L(), "c");
  Counter* c = static_cast<Counter*>(lua::detail::ToNativeObject(L(), -1, lua::gClassOf<Counter>, false));
  lua_pop(L(), 1);
  lua::PushArg(L(), c);
  lua_setglobal(L(), "again");
  EXPECT_EQ(Run("return rawequal(c, again)"), "true");
}

TEST_F(LuaBridgeTest, ObjectSeenAsBorrowedIsKeptAliveOnceSharedWithLua) {
  auto shared = std::make_shared<Counter>(5, false);
  std::weak_ptr<Counter> weak = shared;
  lua::PushArg(L(), shared.get());  // borrowed first
  lua_setglobal(L(), "b");
  lua::PushArg(L(), shared);  // then shared: the same userdata
  lua_setglobal(L(), "s");
  shared.reset();
  EXPECT_EQ(Run("return rawequal(b, s), s:Get()"), "true,5");
  env().FullGc();
  env().Tick();
  EXPECT_FALSE(weak.expired());
  Run("b, s = nil, nil");
  env().FullGc();
  env().Tick();
  EXPECT_TRUE(weak.expired());
}

TEST_F(LuaBridgeTest, SharedObjectsStayAliveWhileEitherSideHoldsThem) {
  auto shared = std::make_shared<Counter>(1, false);
  std::weak_ptr<Counter> weak = shared;
  lua::PushArg(L(), shared);
  lua_setglobal(L(), "s");
  shared.reset();
  EXPECT_EQ(Run("s:Add(1); return s:Get()"), "2");
  Run("s = nil");
  env().FullGc();
  EXPECT_FALSE(weak.expired()) << "released only by the tick";
  env().Tick();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace shell::test
