---@meta pb.buffer
-- Written by hand: the "pb.buffer" native module (also "pbBuffer" and pb.buffer), lua-protobuf's buffer.
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---Format letters of pack: v varint, d fixed32, q fixed64, s length-delimited bytes (t string,
---S message), c raw bytes, b bool, f float, F double, i int32, j sint32, u uint32, x fixed32,
---y sfixed32, I int64, J sint64, U uint64, X fixed64, Y sfixed64; "(" and ")" wrap what is
---between in a length; "#" takes a count n of bytes and inserts the length of what follows them.
---@alias pb.Format string

---A growable byte buffer that packs wire-format values. `buffer(...)` is `buffer.new(...)`.
---@class pb.buffer
---@overload fun(...: pb.Data|string|number): pb.Buffer
local buffer = {}

---A new buffer holding the arguments, concatenated.
---@param ... pb.Data|string|number
---@return pb.Buffer
function buffer.new(...) end

---Frees the buffer's bytes; it stays usable, empty.
---@param b pb.Buffer
function buffer.delete(b) end

---Empties the buffer, or makes it the concatenation of the arguments.
---@param b pb.Buffer
---@param ... pb.Data|string|number
---@return pb.Buffer
function buffer.reset(b, ...) end

---Packs values into the buffer and returns it; called with a format first, returns the bytes.
---@param b pb.Buffer|pb.Format
---@param ... any
---@return pb.Buffer|string
function buffer.pack(b, ...) end

---The bytes of the buffer (or of any data), a range of them with i and j (string.sub rules).
---@param b pb.Buffer|pb.Data
---@param i? integer
---@param j? integer
---@return string
function buffer.result(b, i, j) end

---The bytes as upper-case hex pairs, a range of them with i and j.
---@param b pb.Buffer|pb.Data
---@param i? integer
---@param j? integer
---@return string
function buffer.tohex(b, i, j) end

---The bytes of hex text; with a buffer first, appends them to it and returns it.
---@param b pb.Buffer|string
---@param hex? string
---@return string|pb.Buffer
function buffer.fromhex(b, hex) end

---A buffer: the module's functions are its methods; `#b` is its length.
---@class pb.Buffer
local Buffer = {}

---@param ... pb.Data|string|number
---@return pb.Buffer
function Buffer:new(...) end

function Buffer:delete() end

---@param ... pb.Data|string|number
---@return pb.Buffer
function Buffer:reset(...) end

---@param fmt pb.Format
---@param ... any
---@return pb.Buffer
function Buffer:pack(fmt, ...) end

---@param i? integer
---@param j? integer
---@return string
function Buffer:result(i, j) end

---@param i? integer
---@param j? integer
---@return string
function Buffer:tohex(i, j) end

---@param hex string
---@return pb.Buffer
function Buffer:fromhex(hex) end

return buffer
