-- The native libraries every environment registers.
local cjson = require("CJson")
local decoded = cjson.decode('{"name":"ann","levels":[1,2,3]}')
assert(decoded.name == "ann" and #decoded.levels == 3, "CJson decode")
assert(cjson.encode({1, 2}) == "[1,2]", "CJson encode")

local lpeg = require("lpeg")
local number = lpeg.C(lpeg.R("09") ^ 1) / tonumber
local list = lpeg.Ct(number * ("," * number) ^ 0)
local parsed = list:match("10,20,30")
assert(#parsed == 3 and parsed[3] == 30, "lpeg match")

local sqlite = require("sqlite")
local db = sqlite.open_memory()
assert(db:exec("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (41);") == sqlite.OK)
local value
for v in db:urows("SELECT v + 1 FROM t") do value = v end
assert(value == 42, "sqlite query")
db:close()

local bridge = require("lumora.bridge")
assert(bridge.IsNull(nil) and not bridge.IsNull({}), "bridge helper")

Application.Quit(0)
