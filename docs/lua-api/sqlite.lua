---@meta sqlite
-- Written by hand: the "sqlite" native module (also "lsqlite3"), lsqlite3's API over SQLite.
-- `lumora-shell lua-api --check` compares the functions and constants declared here with the module's.

---SQLite databases for scripts, as lsqlite3 offers them. Failures are result codes (the
---constants below); argument errors raise. Callbacks run protected: an error inside a
---function or aggregate fails its statement with the error's message, one inside a hook or
---handler is dropped (as if it gave no answer), one inside an exec callback aborts the exec.
---A callback may close its own database: the close is done when SQLite returns. Hooks and
---handlers cannot use the connection that called them (SQLite forbids it): such calls raise.
---@class sqlite
---@field OK integer result code
---@field ERROR integer result code
---@field INTERNAL integer result code
---@field PERM integer result code
---@field ABORT integer result code
---@field BUSY integer result code
---@field LOCKED integer result code
---@field NOMEM integer result code
---@field READONLY integer result code
---@field INTERRUPT integer result code
---@field IOERR integer result code
---@field CORRUPT integer result code
---@field NOTFOUND integer result code
---@field FULL integer result code
---@field CANTOPEN integer result code
---@field PROTOCOL integer result code
---@field EMPTY integer result code
---@field SCHEMA integer result code
---@field TOOBIG integer result code
---@field CONSTRAINT integer result code
---@field MISMATCH integer result code
---@field MISUSE integer result code
---@field NOLFS integer result code
---@field AUTH integer result code
---@field FORMAT integer result code
---@field RANGE integer result code
---@field NOTADB integer result code
---@field NOTICE integer result code
---@field WARNING integer result code
---@field ROW integer result code
---@field DONE integer result code
---@field CREATE_INDEX integer authorizer action code (the update hook's operations among them)
---@field CREATE_TABLE integer authorizer action code (the update hook's operations among them)
---@field CREATE_TEMP_INDEX integer authorizer action code (the update hook's operations among them)
---@field CREATE_TEMP_TABLE integer authorizer action code (the update hook's operations among them)
---@field CREATE_TEMP_TRIGGER integer authorizer action code (the update hook's operations among them)
---@field CREATE_TEMP_VIEW integer authorizer action code (the update hook's operations among them)
---@field CREATE_TRIGGER integer authorizer action code (the update hook's operations among them)
---@field CREATE_VIEW integer authorizer action code (the update hook's operations among them)
---@field DELETE integer authorizer action code (the update hook's operations among them)
---@field DROP_INDEX integer authorizer action code (the update hook's operations among them)
---@field DROP_TABLE integer authorizer action code (the update hook's operations among them)
---@field DROP_TEMP_INDEX integer authorizer action code (the update hook's operations among them)
---@field DROP_TEMP_TABLE integer authorizer action code (the update hook's operations among them)
---@field DROP_TEMP_TRIGGER integer authorizer action code (the update hook's operations among them)
---@field DROP_TEMP_VIEW integer authorizer action code (the update hook's operations among them)
---@field DROP_TRIGGER integer authorizer action code (the update hook's operations among them)
---@field DROP_VIEW integer authorizer action code (the update hook's operations among them)
---@field INSERT integer authorizer action code (the update hook's operations among them)
---@field PRAGMA integer authorizer action code (the update hook's operations among them)
---@field READ integer authorizer action code (the update hook's operations among them)
---@field SELECT integer authorizer action code (the update hook's operations among them)
---@field TRANSACTION integer authorizer action code (the update hook's operations among them)
---@field UPDATE integer authorizer action code (the update hook's operations among them)
---@field ATTACH integer authorizer action code (the update hook's operations among them)
---@field DETACH integer authorizer action code (the update hook's operations among them)
---@field ALTER_TABLE integer authorizer action code (the update hook's operations among them)
---@field REINDEX integer authorizer action code (the update hook's operations among them)
---@field ANALYZE integer authorizer action code (the update hook's operations among them)
---@field CREATE_VTABLE integer authorizer action code (the update hook's operations among them)
---@field DROP_VTABLE integer authorizer action code (the update hook's operations among them)
---@field FUNCTION integer authorizer action code (the update hook's operations among them)
---@field SAVEPOINT integer authorizer action code (the update hook's operations among them)
---@field OPEN_READONLY integer flag of sqlite3.open
---@field OPEN_READWRITE integer flag of sqlite3.open
---@field OPEN_CREATE integer flag of sqlite3.open
---@field OPEN_URI integer flag of sqlite3.open
---@field OPEN_MEMORY integer flag of sqlite3.open
---@field OPEN_NOMUTEX integer flag of sqlite3.open
---@field OPEN_FULLMUTEX integer flag of sqlite3.open
---@field OPEN_SHAREDCACHE integer flag of sqlite3.open
---@field OPEN_PRIVATECACHE integer flag of sqlite3.open
local sqlite = {}

---True when the text is one or more complete SQL statements.
---@param sql string
---@return boolean
function sqlite.complete(sql) end

---The version of the lsqlite3 interface ("0.9.6").
---@return string
function sqlite.lversion() end

---Opens (or creates) a database file; flags default to OPEN_READWRITE + OPEN_CREATE.
---@param filename string
---@param flags? integer
---@return sqlite3.database|nil db
---@return integer? code
---@return string? message
function sqlite.open(filename, flags) end

---Opens a database in memory.
---@return sqlite3.database|nil db
---@return integer? code
---@return string? message
function sqlite.open_memory() end

---A database object on the connection of `db:get_ptr()` (from this or another Lua state).
---Only connections this module opened are taken; the connection closes with its last object.
---@param ptr lightuserdata
---@return sqlite3.database
function sqlite.open_ptr(ptr) end

---Starts an online backup from source to target ("main", "temp" or an attached name); nil
---when SQLite refuses (the error is in the target database).
---@param target sqlite3.database
---@param target_name string
---@param source sqlite3.database
---@param source_name string
---@return sqlite3.backup?
function sqlite.backup_init(target, target_name, source, source_name) end

---Sets (a directory, or nil) or with no argument reads SQLite's directory for temporary
---files; returns the directory before.
---@param dir? string|nil
---@return string?
function sqlite.temp_directory(dir) end

---The SQLite library's version ("3.40.1").
---@return string
function sqlite.version() end

---An open database.
---@class sqlite3.database
local Database = {}

---Sets (nil removes) a busy handler: func(udata, tries) returns nil, false or 0 to give up.
---@param func? fun(udata: any, tries: integer): any
---@param udata? any
function Database:busy_handler(func, udata) end

---Waits up to ms milliseconds for locks (replaces a busy handler; 0 or less turns waiting off).
---@param ms integer
---@return integer code
function Database:busy_timeout(ms) end

---Rows changed by the most recent INSERT, UPDATE or DELETE.
---@return integer
function Database:changes() end

---Finalizes the database's statements and closes it.
---@return integer code
function Database:close() end

---Finalizes every statement of the database, or only those of its iterators.
---@param temponly? boolean
function Database:close_vm(temponly) end

---The connection as a light userdata, for sqlite.open_ptr.
---@return lightuserdata
function Database:get_ptr() end

---Sets (nil removes) the commit hook: a result other than false or nil turns the commit into a rollback.
---@param func? fun(udata: any): any
---@param udata? any
function Database:commit_hook(func, udata) end

---Creates an aggregate: step(ctx, ...) per row, final(ctx) per group.
---@param name string
---@param nargs integer
---@param step fun(ctx: sqlite3.context, ...: any)
---@param final fun(ctx: sqlite3.context)
---@param userdata? any
---@return boolean
function Database:create_aggregate(name, nargs, step, final, userdata) end

---Creates (nil removes) a collation: func(a, b) returns a negative, zero or positive number.
---@param name string
---@param func? fun(a: string, b: string): integer
function Database:create_collation(name, func) end

---Creates an SQL function: func(ctx, ...) sets the result through ctx.
---@param name string
---@param nargs integer
---@param func fun(ctx: sqlite3.context, ...: any)
---@param userdata? any
---@return boolean
function Database:create_function(name, nargs, func, userdata) end

---The result code of the most recent failed call.
---@return integer
function Database:errcode() end

---@return integer
function Database:error_code() end

---The message of the most recent failed call.
---@return string
function Database:errmsg() end

---@return string
function Database:error_message() end

---Runs every statement of sql; func(udata, ncols, values, names) per result row (values as
---text, nil for NULL) goes on only by returning 0.
---@param sql string
---@param func? fun(udata: any, ncols: integer, values: string[], names: string[]): integer?
---@param udata? any
---@return integer code
function Database:exec(sql, func, udata) end

---@param sql string
---@param func? fun(udata: any, ncols: integer, values: string[], names: string[]): integer?
---@param udata? any
---@return integer code
function Database:execute(sql, func, udata) end

---Makes the running operation stop at its next chance.
function Database:interrupt() end

---The file of an attached database ("main", ...): "" in memory, nothing when there is none.
---@param name string
---@return string?
function Database:db_filename(name) end

---@return boolean
function Database:isopen() end

---The rowid of the most recent INSERT.
---@return integer
function Database:last_insert_rowid() end

---Loads an SQLite extension library; with no arguments, turns extension loading off.
---@param name? string
---@param entrypoint? string
---@return boolean
---@return string? message
function Database:load_extension(name, entrypoint) end

---Iterates over the rows of a query as tables by column name; values after the SQL are
---bound (one table: by parameter name). Leaving the loop early finalizes the statement.
---@param sql string
---@param ... any
function Database:nrows(sql, ...) end

---Prepares one statement.
---@param sql string
---@return sqlite3.statement|nil stmt
---@return integer? code
---@return string? message
function Database:prepare(sql) end

---Sets (nil removes) a handler called every n operations; a result other than nil, false
---or 0 interrupts the query.
---@param n integer
---@param func? fun(udata: any): any
---@param udata? any
function Database:progress_handler(n, func, udata) end

---Sets (nil removes) the rollback hook.
---@param func? fun(udata: any)
---@param udata? any
function Database:rollback_hook(func, udata) end

---Iterates over the rows of a query as arrays (see nrows).
---@param sql string
---@param ... any
function Database:rows(sql, ...) end

---Rows changed since the database was opened.
---@return integer
function Database:total_changes() end

---Sets (nil removes) a trace callback: func(udata, sql) before each statement runs.
---@param func? fun(udata: any, sql: string)
---@param udata? any
function Database:trace(func, udata) end

---Sets (nil removes) the update hook: func(udata, op, dbname, table, rowid) for each row
---inserted (sqlite.INSERT), updated (sqlite.UPDATE) or deleted (sqlite.DELETE).
---@param func? fun(udata: any, op: integer, dbname: string, table: string, rowid: integer)
---@param udata? any
function Database:update_hook(func, udata) end

---Iterates over the rows of a query as multiple values (see nrows).
---@param sql string
---@param ... any
function Database:urows(sql, ...) end

---A prepared statement. Columns count from 0, parameters from 1.
---@class sqlite3.statement
local Statement = {}

---Binds a value (nil or none clears it) to parameter n (a number or a name).
---@param n integer|string
---@param value? any
---@return integer code
function Statement:bind(n, value) end

---Binds bytes as a blob.
---@param n integer|string
---@param blob string
---@return integer code
function Statement:bind_blob(n, blob) end

---Binds named parameters from t[name] (no prefix), the others from t[i].
---@param t table
---@return integer code
function Statement:bind_names(t) end

---@return integer
function Statement:bind_parameter_count() end

---The name of parameter n (with its ':', '$' or '@'); nil for one without a name.
---@param n integer
---@return string?
function Statement:bind_parameter_name(n) end

---Binds one value per parameter (raises when the count differs).
---@param ... any
---@return integer code
function Statement:bind_values(...) end

---Clears every binding.
---@return integer code
function Statement:clear_bindings() end

---@return integer
function Statement:columns() end

---@return integer code
function Statement:finalize() end

---@param n integer
---@return string
function Statement:get_name(n) end

---Declared types by column name.
---@return table<string, string>
function Statement:get_named_types() end

---Values of the current row by column name.
---@return table<string, any>
function Statement:get_named_values() end

---@return string[]
function Statement:get_names() end

---The declared type of column n ("INTEGER", ...); nil for an expression.
---@param n integer
---@return string?
function Statement:get_type(n) end

---@return string[]
function Statement:get_types() end

---@return string ...
function Statement:get_unames() end

---@return string ...
function Statement:get_utypes() end

---@return any ...
function Statement:get_uvalues() end

---@param n integer
---@return any
function Statement:get_value(n) end

---@return any[]
function Statement:get_values() end

---@return boolean
function Statement:isopen() end

---@return integer
function Statement:last_insert_rowid() end

---Iterates over the remaining rows as tables by column name; resets at the end.
function Statement:nrows() end

---@return integer code
function Statement:reset() end

---Iterates over the remaining rows as arrays.
function Statement:rows() end

---Runs one step: sqlite.ROW, sqlite.DONE or an error code.
---@return integer code
function Statement:step() end

---Iterates over the remaining rows as multiple values.
function Statement:urows() end

---get_values.
---@return any[]
function Statement:idata() end

---get_names.
---@return string[]
function Statement:inames() end

---get_types.
---@return string[]
function Statement:itypes() end

---get_named_values.
---@return table<string, any>
function Statement:data() end

---get_named_types.
---@return table<string, string>
function Statement:type() end

---The context of a function or aggregate call, good for that call only.
---@class sqlite3.context
local Context = {}

---Calls of the aggregate's step so far (in this group).
---@return integer
function Context:aggregate_count() end

---The aggregate's data of this group.
---@return any
function Context:get_aggregate_data() end

---@param data any
function Context:set_aggregate_data(data) end

---Sets the result: a number, a string or nil.
---@param value number|string|nil
function Context:result(value) end

function Context:result_null() end

---@param value number
function Context:result_number(value) end

---@param value number
function Context:result_double(value) end

---@param value number
function Context:result_int(value) end

---@param value string
function Context:result_text(value) end

---@param value string
function Context:result_blob(value) end

---Fails the call with a message.
---@param message string
function Context:result_error(message) end

---The userdata given when the function was created.
---@return any
function Context:user_data() end

---An online backup.
---@class sqlite3.backup
local Backup = {}

---Copies up to n pages (all when negative): sqlite.OK with more to copy, sqlite.DONE, or an error code.
---@param n integer
---@return integer code
function Backup:step(n) end

---Pages left after the last step.
---@return integer
function Backup:remaining() end

---Pages of the source at the last step.
---@return integer
function Backup:pagecount() end

---Ends the backup.
---@return integer code
function Backup:finish() end

return sqlite
