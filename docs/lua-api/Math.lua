---@meta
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
