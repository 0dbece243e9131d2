---@meta pb.slice
-- Written by hand: the "pb.slice" native module (also pb.slice), lua-protobuf's slice.
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---A read cursor over bytes with a stack of views. `slice(...)` is `slice.new(...)`.
---@class pb.slice
---@overload fun(data?: pb.Data, i?: integer, j?: integer): pb.Slice
local slice = {}

---A new slice over data, or over its bytes i to j (string.sub rules).
---@param data? pb.Data
---@param i? integer
---@param j? integer
---@return pb.Slice
function slice.new(data, i, j) end

---Lets go of the bytes; the slice stays usable, empty.
---@param s pb.Slice
function slice.delete(s) end

---Points the slice at other bytes.
---@param s pb.Slice
---@param data? pb.Data
---@param i? integer
---@param j? integer
---@return pb.Slice
function slice.reset(s, data, i, j) end

---The number of views; with n (negative counts from the current one), the cursor, start and end of view n (1-based).
---@param s pb.Slice
---@param n? integer
---@return integer
---@return integer? start
---@return integer? end_
function slice.level(s, n) end

---Enters the length-delimited value at the cursor, or the bytes i to j of the view.
---@param s pb.Slice
---@param i? integer
---@param j? integer
---@return pb.Slice
function slice.enter(s, i, j) end

---Leaves n views (default 1); returns the slice and the level left at.
---@param s pb.Slice
---@param n? integer
---@return pb.Slice
---@return integer
function slice.leave(s, n) end

---Reads values by format letters (those of buffer.pack, plus "@" the cursor, "*" go to a
---position, "+" move by an offset); nil for a value past the end of the view. On the module,
---`slice.unpack(data, fmt, ...)` reads a string, buffer or slice.
---@param s pb.Slice|pb.Data
---@param fmt pb.Format
---@param ... integer
---@return any ...
function slice.unpack(s, fmt, ...) end

---The unread bytes of the view, or bytes i to j of it.
---@param s pb.Slice
---@param i? integer
---@param j? integer
---@return string
function slice.result(s, i, j) end

---The unread bytes of the view as hex pairs, or bytes i to j of it.
---@param s pb.Slice
---@param i? integer
---@param j? integer
---@return string
function slice.tohex(s, i, j) end

---A slice: the module's functions are its methods; `#s` is the count of unread bytes in the view.
---@class pb.Slice
local Slice = {}

---@return pb.Slice
function Slice:new(data, i, j) end

function Slice:delete() end

---@return pb.Slice
function Slice:reset(data, i, j) end

---@param n? integer
function Slice:level(n) end

---@return pb.Slice
function Slice:enter(i, j) end

---@return pb.Slice, integer
function Slice:leave(n) end

---@param fmt pb.Format
---@return any ...
function Slice:unpack(fmt, ...) end

---@return string
function Slice:result(i, j) end

---@return string
function Slice:tohex(i, j) end

return slice
