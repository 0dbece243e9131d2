-- "sqlite" as game scripts meet it in the shell, also under lsqlite3's own name: a save
-- table written through a prepared statement, read back by name, a hook that closes the
-- database from inside a statement.
local sqlite = require "sqlite"
assert(require "lsqlite3" == sqlite, "one module under both names")

local db = assert(sqlite.open_memory())
assert(db:exec("CREATE TABLE save (slot INTEGER PRIMARY KEY, name TEXT, gold INTEGER, data BLOB)") == sqlite.OK)
local ins = assert(db:prepare("INSERT INTO save VALUES (:slot, :name, :gold, :data)"))
for slot = 1, 3 do
  assert(ins:bind_names({ slot = slot, name = "hero" .. slot, gold = slot * 1000, data = ("\0"):rep(slot) }) == sqlite.OK)
  assert(ins:step() == sqlite.DONE)
  ins:reset()
end
ins:finalize()
local seen = {}
for row in db:nrows("SELECT * FROM save WHERE gold >= ? ORDER BY slot", 2000) do
  seen[#seen + 1] = row.name .. ":" .. row.gold .. ":" .. #row.data
end
assert(table.concat(seen, ",") == "hero2:2000:2,hero3:3000:3", table.concat(seen, ","))

local changes = 0
db:update_hook(function() changes = changes + 1 if changes == 2 then db:close() end end)
db:exec("UPDATE save SET gold = gold + 1")
assert(changes == 2 and not db:isopen(), "closed from inside the hook, after the row it saw")

Application.Quit(0)
