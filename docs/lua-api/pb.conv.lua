---@meta pb.conv
-- Written by hand: the "pb.conv" native module, lua-protobuf's integer conversions.
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---Conversions between Lua numbers and the integers the wire carries for them. Arguments
---may be integers, numbers with an integer value or integer text ("#" prefixed or not).
---@class pb.conv
local conv = {}

---The 64-bit wire integer of an int32 (sign-extended), as the int64 option says.
---@param v pb.Int64
---@return pb.Int64
function conv.encode_int32(v) end

---@param v pb.Int64
---@return integer
function conv.decode_int32(v) end

---@param v pb.Int64
---@return integer
function conv.encode_uint32(v) end

---@param v pb.Int64
---@return integer
function conv.decode_uint32(v) end

---The zigzag encoding of an int32.
---@param v pb.Int64
---@return integer
function conv.encode_sint32(v) end

---@param v pb.Int64
---@return integer
function conv.decode_sint32(v) end

---@param v pb.Int64
---@return pb.Int64
function conv.encode_sint64(v) end

---@param v pb.Int64
---@return pb.Int64
function conv.decode_sint64(v) end

---The bits of a float.
---@param v number
---@return integer
function conv.encode_float(v) end

---@param v pb.Int64
---@return number
function conv.decode_float(v) end

---The bits of a double.
---@param v number
---@return pb.Int64
function conv.encode_double(v) end

---@param v pb.Int64
---@return number
function conv.decode_double(v) end

return conv
