---@meta CJson
-- Written by hand: the "CJson" native module (lua-cjson 2.1).
-- `lumora-shell lua-api --check` compares the functions and fields declared here with the module's.

---JSON text to Lua values and back (lua-cjson). Arrays are tables with keys 1..n; JSON null
---is `CJson.null`.
---@class CJson
---@field _NAME string "cjson"
---@field _VERSION string the library's version
---@field null lightuserdata the value of JSON null
local cjson = {}

---Encodes a value as JSON text; raises on values JSON cannot hold.
---@param value any
---@return string
function cjson.encode(value) end

---Decodes JSON text; raises on malformed text.
---@param text string
---@return any
function cjson.decode(text) end

---A new module instance with its own settings.
---@return CJson
function cjson.new() end

---Gets or sets how sparse arrays encode: convert (to objects), ratio, safe length.
---@param convert? boolean
---@param ratio? integer
---@param safe? integer
---@return boolean, integer, integer
function cjson.encode_sparse_array(convert, ratio, safe) end

---Gets or sets the deepest nesting encode accepts.
---@param depth? integer
---@return integer
function cjson.encode_max_depth(depth) end

---Gets or sets the deepest nesting decode accepts.
---@param depth? integer
---@return integer
function cjson.decode_max_depth(depth) end

---Gets or sets the significant digits of encoded numbers (1 to 14).
---@param precision? integer
---@return integer
function cjson.encode_number_precision(precision) end

---Gets or sets whether encode keeps its buffer between calls.
---@param keep? boolean
---@return boolean
function cjson.encode_keep_buffer(keep) end

---Gets or sets whether encode accepts inf and nan (true, false or "null").
---@param setting? boolean|"null"
---@return boolean|"null"
function cjson.encode_invalid_numbers(setting) end

---Gets or sets whether decode accepts inf, nan and hex numbers.
---@param setting? boolean
---@return boolean
function cjson.decode_invalid_numbers(setting) end

return cjson
