---@meta pb.unsafe
-- Written by hand: the "pb.unsafe" native module, lua-protobuf's raw addresses and shared state.
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---Reading bytes at raw addresses (the caller keeps them valid), and the state of the last
---successful load in the process.
---@class pb.unsafe
local unsafe = {}

---pb.load of the bytes at an address.
---@param address lightuserdata
---@param length integer
---@return boolean ok
---@return integer position
function unsafe.load(address, length) end

---pb.decode of the bytes at an address.
---@param type string
---@param address lightuserdata
---@param length integer
---@param table? table
---@return table
function unsafe.decode(type, address, length, table) end

---A slice over the bytes at an address.
---@param address lightuserdata
---@param length integer
---@return pb.Slice
function unsafe.slice(address, length) end

---The address and length of the bytes of a string, buffer or slice (valid while it lives
---unchanged); a null address and 0 for anything else.
---@param data any
---@return lightuserdata
---@return integer
function unsafe.touserdata(data) end

---"global" switches to a state over the schema of the last successful load in the process
---(false when there is none), "local" back to this Lua state's own one.
---@param which "global"|"local"
---@return boolean
function unsafe.use(which) end

return unsafe
