---@meta lsqlite3
-- Written by hand: the "lsqlite3" native module, the same module as "sqlite" (see sqlite.lua).
-- `lumora-shell lua-api --check` checks that it is that module.

local lsqlite3 = require "sqlite"

return lsqlite3
