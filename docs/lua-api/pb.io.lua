---@meta pb.io
-- Written by hand: the "pb.io" native module, lua-protobuf's binary input and output.
-- `lumora-shell lua-api --check` compares the functions declared here with the module's.

---Binary reads and writes of files and the standard streams; nil and a message on failure.
---@class pb.io
local io = {}

---All bytes of a file, or of the standard input without a path.
---@param path? string
---@return string|nil
---@return string? message
function io.read(path) end

---Writes the arguments to the standard output, unconverted.
---@param ... pb.Data|string|number
---@return true|nil
---@return string? message
function io.write(...) end

---Writes the arguments as the whole content of a file.
---@param path string
---@param ... pb.Data|string|number
---@return true|nil
---@return string? message
function io.dump(path, ...) end

return io
