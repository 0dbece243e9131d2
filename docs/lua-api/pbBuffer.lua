---@meta pbBuffer
-- Written by hand: the "pbBuffer" native module, the same module as "pb.buffer" (see pb.buffer.lua).
-- `lumora-shell lua-api --check` checks that it is that module.

local pbBuffer = require "pb.buffer"

return pbBuffer
