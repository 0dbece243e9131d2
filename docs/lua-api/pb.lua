---@meta pb
-- Written by hand: the "pb" native module (lua-protobuf's API; docs/PB_MODULES.md lists the choices made).
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---Bytes a function reads: a string, a buffer, a slice (its unread part), or a light userdata
---address followed by a length (the caller keeps those bytes valid during the call).
---@alias pb.Data string|pb.Buffer|pb.Slice|lightuserdata

---A 64-bit integer: a Lua integer, or "#"-prefixed text ("#-12", "#0x1F").
---@alias pb.Int64 integer|string

---The options of `pb.option`.
---@alias pb.OptionName
---| "enum_as_name" # decoded enums give their value names (default)
---| "enum_as_value" # decoded enums give their numbers
---| "int64_as_number" # 64-bit values decode to integers (default)
---| "int64_as_string" # values past 32 bits decode to "#" decimal text
---| "int64_as_hexstring" # values past 32 bits decode to "#0x" hex text
---| "auto_default_values" # proto3 messages get defaults, proto2 ones not (default)
---| "no_default_values" # no defaults for absent fields
---| "use_default_values" # absent fields get their defaults (repeated fields an empty table)
---| "use_default_metatable" # the defaults table is set as the decoded table's metatable
---| "enable_hooks" # decode hooks run
---| "disable_hooks" # (default)
---| "enable_enchooks" # encode hooks run
---| "disable_enchooks" # (default)
---| "encode_default_values" # zero values of proto3 fields are written
---| "no_encode_default_values" # (default)
---| "decode_default_array" # absent repeated fields decode to an empty table
---| "no_decode_default_array" # (default)
---| "decode_default_message" # absent message fields decode to a message with its defaults
---| "no_decode_default_message" # (default)
---| "encode_order" # fields are written in number order (always the case)
---| "no_encode_order"

---Encoding and decoding of protobuf messages between Lua tables and the wire format, with the
---type database loaded from compiled schemas (`protoc -o x.pb --include_imports`).
---@class pb
---@field buffer pb.buffer the buffer module ("pb.buffer", "pbBuffer")
---@field slice pb.slice the slice module ("pb.slice")
local pb = {}

---Loads a compiled schema (a FileDescriptorSet). Types loaded again replace the old ones.
---@param data pb.Data
---@return boolean ok
---@return integer position one past the last byte read (1-based)
function pb.load(data) end

---Loads a compiled schema from a file.
---@param path string
---@return boolean|nil ok nil when the file cannot be read
---@return integer|string position or the reason
function pb.loadfile(path) end

---Encodes a message table; with a buffer, appends to it and returns it.
---@param type string message type name ("pkg.Msg" or ".pkg.Msg")
---@param value table
---@param buffer? pb.Buffer
---@return string|pb.Buffer
function pb.encode(type, value, buffer) end

---Decodes a message into a new table (or into `table`). No data decodes an empty message.
---@param type string
---@param data? pb.Data
---@param table? table
---@return table
function pb.decode(type, data, table) end

---Encodes a message from its field values in field number order.
---@param type string
---@param ... any a buffer first appends to it
---@return string|pb.Buffer
function pb.pack(type, ...) end

---Decodes a message into its field values in field number order (type and data in either order).
---@param type string
---@param data pb.Data
---@return any ...
function pb.unpack(type, data) end

---Removes every type, one type (its fields are then ignored until it is loaded again), or one field.
---@param type? string
---@param field? string
function pb.clear(type, field) end

---A format letter's type name, a type name's letter, or "message"/"enum" for a loaded type; "!" for none.
---@param name string
---@return string
function pb.typefmt(name) end

---Information on a type: full name, name without package, and "message", "enum" or "map"; nil when unknown.
---@param type string
---@return string? name
---@return string basename
---@return "message"|"enum"|"map" kind
function pb.type(type) end

---Iterates over every type: full name, basename, kind (the iterator is stateless: iter(nil, name)).
---@return fun(_: any, name?: string): string, string, string
function pb.types() end

---Information on a field by name or number: name, number, type, default, label, oneof name and index.
---For an enum type, a value: name, number.
---@param type string
---@param field string|integer
---@return string? name
---@return integer number
---@return string type
---@return any default
---@return "optional"|"repeated"|"packed" label
---@return string? oneof
---@return integer? oneofIndex
function pb.field(type, field) end

---Iterates over the fields of a message (as pb.field gives them) or the values of an enum.
---@param type string
---@return fun(): string, integer, string, any, string, string?, integer?
function pb.fields(type) end

---An enum value's number by name, or name by number; nil when unknown.
---@param type string
---@param value string|integer
---@return string|integer|nil
function pb.enum(type, value) end

---The default table of a message (its own __index); with a second argument, sets it (nil
---clears) and returns the previous one. "*map" and "*arr" name the metatables of decoded maps
---and arrays.
---@param type string
---@param table? table|nil
---@return table?
function pb.defaults(type, table) end

---Gets or sets (nil removes) the decode hook of a type, called with each decoded message or
---enum value; a result other than nil replaces the value. Returns the previous hook.
---@param type string
---@param hook? fun(value: any): any
---@return function?
function pb.hook(type, hook) end

---Gets or sets the encode hook of a type, called with each value before it is encoded.
---@param type string
---@param hook? fun(value: any): any
---@return function?
function pb.encode_hook(type, hook) end

---Sets an option of the codec (for this Lua state).
---@param name pb.OptionName
function pb.option(name) end

---The current state; with an argument, sets it (nil: a new one is made on use) and returns the previous one.
---@param state? pb.State|nil
---@return pb.State?
function pb.state(state) end

---Bytes as upper-case hex pairs ("0A 1B"), of a range of them.
---@param data pb.Data
---@param i? integer
---@param j? integer
---@return string
function pb.tohex(data, i, j) end

---The bytes of hex text (blanks between digits allowed).
---@param hex string
---@return string
function pb.fromhex(hex) end

---A range of bytes as a string.
---@param data pb.Data
---@param i? integer
---@param j? integer
---@return string
function pb.result(data, i, j) end

---A type database: its methods run the pb function of the same name on this state.
---@class pb.State
local State = {}

---Makes this state the current one; returns the one it replaces.
---@return pb.State?
function State:setdefault() end

---@param data pb.Data
---@return boolean ok
---@return integer position
function State:load(data) end

---@param path string
function State:loadfile(path) end

---@param type string
---@param value table
---@param buffer? pb.Buffer
function State:encode(type, value, buffer) end

---@param type string
---@param data? pb.Data
---@param table? table
---@return table
function State:decode(type, data, table) end

---@param type string
function State:pack(type, ...) end

---@param type string
---@param data pb.Data
function State:unpack(type, data) end

---@param type? string
---@param field? string
function State:clear(type, field) end

---@param name string
function State:typefmt(name) end

---@param type string
function State:type(type) end

function State:types() end

---@param type string
---@param field string|integer
function State:field(type, field) end

---@param type string
function State:fields(type) end

---@param type string
---@param value string|integer
function State:enum(type, value) end

---@param type string
---@param table? table|nil
function State:defaults(type, table) end

---@param type string
---@param hook? function
function State:hook(type, hook) end

---@param type string
---@param hook? function
function State:encode_hook(type, hook) end

return pb
