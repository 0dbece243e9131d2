#include "platform/lua/LuaMath.h"

#include "platform/lua/LuaError.h"

namespace shell::lua::detail {
namespace {

constexpr const char* kRegistryPrefix = "lumora.math.";

// The script side: constructors, operators and methods; `native` supplies the rotations.
constexpr const char* kMathScript = R"lua(
local native = ...
local sqrt, format = math.sqrt, string.format

local function class(name, fields, ctor)
  local mt = {__name = name}
  mt.__index = mt
  local t = setmetatable({}, {__call = function(_, ...) return setmetatable(ctor(...), mt) end})
  native.register(name, mt)
  return t, mt
end

local V2, V2m = class("Vector2", 2, function(x, y) return {x = x or 0, y = y or 0} end)
function V2m.__add(a, b) return V2(a.x + b.x, a.y + b.y) end
function V2m.__sub(a, b) return V2(a.x - b.x, a.y - b.y) end
function V2m.__mul(a, b) if type(a) == "number" then a, b = b, a end return V2(a.x * b, a.y * b) end
function V2m.__div(a, s) return V2(a.x / s, a.y / s) end
function V2m.__unm(a) return V2(-a.x, -a.y) end
function V2m.__eq(a, b) return a.x == b.x and a.y == b.y end
function V2m.__tostring(a) return format("(%.2f, %.2f)", a.x, a.y) end
function V2m.Magnitude(a) return sqrt(a.x * a.x + a.y * a.y) end
function V2.Zero() return V2(0, 0) end
function V2.One() return V2(1, 1) end
function V2.Distance(a, b) return (a - b):Magnitude() end
Vector2 = V2

local V3, V3m = class("Vector3", 3, function(x, y, z) return {x = x or 0, y = y or 0, z = z or 0} end)
function V3m.__add(a, b) return V3(a.x + b.x, a.y + b.y, a.z + b.z) end
function V3m.__sub(a, b) return V3(a.x - b.x, a.y - b.y, a.z - b.z) end
function V3m.__mul(a, b) if type(a) == "number" then a, b = b, a end return V3(a.x * b, a.y * b, a.z * b) end
function V3m.__div(a, s) return V3(a.x / s, a.y / s, a.z / s) end
function V3m.__unm(a) return V3(-a.x, -a.y, -a.z) end
function V3m.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
function V3m.__tostring(a) return format("(%.2f, %.2f, %.2f)", a.x, a.y, a.z) end
function V3m.Magnitude(a) return sqrt(a.x * a.x + a.y * a.y + a.z * a.z) end
function V3m.Normalized(a)
  local m = a:Magnitude()
  if m > 1e-6 then return a / m end
  return V3(0, 0, 0)
end
function V3.Zero() return V3(0, 0, 0) end
function V3.One() return V3(1, 1, 1) end
function V3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function V3.Cross(a, b) return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x) end
function V3.Distance(a, b) return (a - b):Magnitude() end
function V3.Lerp(a, b, t) return a + (b - a) * t end
Vector3 = V3

local Q, Qm = class("Quaternion", 4, function(x, y, z, w) return {x = x or 0, y = y or 0, z = z or 0, w = w or 1} end)
function Qm.__eq(a, b) return a.x == b.x and a.y == b.y and a.z == b.z and a.w == b.w end
function Qm.__tostring(a) return format("(%.3f, %.3f, %.3f, %.3f)", a.x, a.y, a.z, a.w) end
function Qm.EulerAngles(a) return native.eulerAngles(a) end
function Q.Identity() return Q(0, 0, 0, 1) end
function Q.Euler(x, y, z) return native.euler(x, y, z) end
Quaternion = Q

local C, Cm = class("Color", 4, function(r, g, b, a) return {r = r or 0, g = g or 0, b = b or 0, a = a or 1} end)
function Cm.__eq(a, b) return a.r == b.r and a.g == b.g and a.b == b.b and a.a == b.a end
function Cm.__tostring(a) return format("RGBA(%.3f, %.3f, %.3f, %.3f)", a.r, a.g, a.b, a.a) end
Color = C

local R, Rm = class("Rect", 4, function(x, y, w, h) return {x = x or 0, y = y or 0, width = w or 0, height = h or 0} end)
function Rm.__eq(a, b) return a.x == b.x and a.y == b.y and a.width == b.width and a.height == b.height end
function Rm.__tostring(a) return format("(x:%.2f, y:%.2f, width:%.2f, height:%.2f)", a.x, a.y, a.width, a.height) end
function Rm.Contains(a, p) return p.x >= a.x and p.x < a.x + a.width and p.y >= a.y and p.y < a.y + a.height end
Rect = R
)lua";

int Register(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_pushvalue(L, 2);
  lua_setfield(L, LUA_REGISTRYINDEX, (std::string(kRegistryPrefix) + name).c_str());
  return 0;
}

int Euler(lua_State* L) {
  Quaternion q = Quaternion::Euler(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
                                   static_cast<float>(luaL_checknumber(L, 3)));
  Stack<Quaternion>::Push(L, q);
  return 1;
}

int EulerAngles(lua_State* L) {
  Quaternion q;
  bool bad = false;
  try {
    q = Stack<Quaternion>::Get(L, 1);
  } catch (const ArgError& e) {
    lua_pushstring(L, e.what());
    bad = true;
  }
  if (bad) return lua_error(L);
  Stack<Vector3>::Push(L, q.EulerAngles());
  return 1;
}

}  // namespace

void GetFields(lua_State* L, int index, const char* type, const FieldSpec* specs, float* out, int count) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) != LUA_TTABLE) ThrowType(L, index, type);
  for (int i = 0; i < count; ++i) {
    lua_pushstring(L, specs[i].name);
    int t = lua_rawget(L, index);
    if (t == LUA_TNUMBER) {
      out[i] = static_cast<float>(lua_tonumber(L, -1));
    } else if (t == LUA_TNIL && !specs[i].required) {
      out[i] = specs[i].fallback;
    } else {
      lua_pop(L, 1);
      ThrowArg(index, std::string(type) + " expected, got a table whose '" + specs[i].name + "' is " +
                          (t == LUA_TNIL ? "missing" : lua_typename(L, t)));
    }
    lua_pop(L, 1);
  }
}

void PushFields(lua_State* L, const char* type, const FieldSpec* specs, const float* values, int count) {
  lua_createtable(L, 0, count);
  for (int i = 0; i < count; ++i) {
    lua_pushnumber(L, values[i]);
    lua_setfield(L, -2, specs[i].name);
  }
  if (lua_getfield(L, LUA_REGISTRYINDEX, (std::string(kRegistryPrefix) + type).c_str()) == LUA_TTABLE)
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

void InstallMath(lua_State* L) {
  if (luaL_loadbuffer(L, kMathScript, std::char_traits<char>::length(kMathScript), "=math types") != LUA_OK)
    throw Error(lua_tostring(L, -1));
  lua_createtable(L, 0, 3);
  lua_pushcfunction(L, &Register);
  lua_setfield(L, -2, "register");
  lua_pushcfunction(L, &Euler);
  lua_setfield(L, -2, "euler");
  lua_pushcfunction(L, &EulerAngles);
  lua_setfield(L, -2, "eulerAngles");
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::string msg = lua_tostring(L, -1);
    lua_pop(L, 1);
    throw Error(msg);
  }
}

const char* MathApiDoc() {
  return R"lua(---@meta
-- Math values: tables with number fields; these constructors and operators are script-side.

---@class Vector2
---@field x number
---@field y number
---@operator add(Vector2): Vector2
---@operator sub(Vector2): Vector2
---@operator mul(number): Vector2
---@operator div(number): Vector2
---@operator unm: Vector2
---@overload fun(x?: number, y?: number): Vector2
Vector2 = {}
---@return number
function Vector2:Magnitude() end
---@return Vector2
function Vector2.Zero() end
---@return Vector2
function Vector2.One() end
---@param a Vector2
---@param b Vector2
---@return number
function Vector2.Distance(a, b) end

---@class Vector3
---@field x number
---@field y number
---@field z number
---@operator add(Vector3): Vector3
---@operator sub(Vector3): Vector3
---@operator mul(number): Vector3
---@operator div(number): Vector3
---@operator unm: Vector3
---@overload fun(x?: number, y?: number, z?: number): Vector3
Vector3 = {}
---@return number
function Vector3:Magnitude() end
---@return Vector3
function Vector3:Normalized() end
---@return Vector3
function Vector3.Zero() end
---@return Vector3
function Vector3.One() end
---@param a Vector3
---@param b Vector3
---@return number
function Vector3.Dot(a, b) end
---@param a Vector3
---@param b Vector3
---@return Vector3
function Vector3.Cross(a, b) end
---@param a Vector3
---@param b Vector3
---@return number
function Vector3.Distance(a, b) end
---@param a Vector3
---@param b Vector3
---@param t number
---@return Vector3
function Vector3.Lerp(a, b, t) end

---@class Quaternion
---@field x number
---@field y number
---@field z number
---@field w number
---@overload fun(x?: number, y?: number, z?: number, w?: number): Quaternion
Quaternion = {}
--- Euler angles in degrees, each in [0, 360).
---@return Vector3
function Quaternion:EulerAngles() end
---@return Quaternion
function Quaternion.Identity() end
--- Rotation by Euler angles in degrees (Z, then X, then Y).
---@param x number
---@param y number
---@param z number
---@return Quaternion
function Quaternion.Euler(x, y, z) end

---@class Color
---@field r number
---@field g number
---@field b number
---@field a number
---@overload fun(r?: number, g?: number, b?: number, a?: number): Color
Color = {}

---@class Rect
---@field x number
---@field y number
---@field width number
---@field height number
---@overload fun(x?: number, y?: number, width?: number, height?: number): Rect
Rect = {}
---@param p Vector2
---@return boolean
function Rect:Contains(p) end

--- A ray as native code takes and gives it: a plain table (the direction is normalised on the way in).
---@class Ray
---@field origin Vector3
---@field direction Vector3
)lua";
}

}  // namespace shell::lua::detail
