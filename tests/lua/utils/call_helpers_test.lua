-- Util's script call helpers as game scripts use them: modules found by require, functions
-- by dotted path, several results and arguments passed through, errors raised to the caller.
package.preload['Game/Calc'] = function()
  local M = { nested = { deep = {} } }
  function M.Add(a, b) return a + b, "sum" end
  function M.nested.deep.Echo(...) return select('#', ...), ... end
  function M.Fail() error("calc failed") end
  return M
end
package.preload['Game/NotATable'] = function() return 42 end

local sum, tag = Util.CallScriptMethod("Game/Calc", "Add", 2, 3)
assert(sum == 5 and tag == "sum", tostring(sum))
local n, a, b, c = Util.CallScriptMethod("Game/Calc", "nested.deep.Echo", "x", nil, true)
assert(n == 3 and a == "x" and b == nil and c == true, n)
assert(Util.CallScriptMethod("Game/Calc", "Missing") == nil, "a missing function gives nil")
assert(Util.CallScriptMethod("Game/Calc", "nested.nothing.Echo") == nil)

local ok, err = pcall(Util.CallScriptMethod, "Game/NotATable", "Add")
assert(not ok and err:find("Game/NotATable Script Must Return Lua Table with functions!", 1, true), err)
ok, err = pcall(Util.CallScriptMethod, "Game/Calc", "Fail")
assert(not ok and err:find("calc failed", 1, true), err)
ok, err = pcall(Util.CallScriptMethod, "Game/NoSuchModule", "Add")
assert(not ok and err:find("Game/NoSuchModule", 1, true), err)

local t = { k = 10 }
function t.Get(self, d) return self.k + d end
assert(Util.CallMethod(t, "Get", t, 5) == 15)
assert(Util.CallMethod({}, "Get") == nil)
ok, err = pcall(Util.CallMethod, "not a table", "Get")
assert(not ok and err:find("bad argument #1", 1, true), err)
-- A path of 300 levels and a megabyte argument pass through unchanged.
local deep, names = {}, {}
local node = deep
for i = 1, 300 do
  names[i] = "k" .. i
  node[names[i]] = {}
  node = node[names[i]]
end
function node.Len(s) return #s, s:sub(-3) end
local big = string.rep("x", 1 << 20) .. "end"
local len, tail = Util.CallMethod(deep, table.concat(names, ".") .. ".Len", big)
assert(len == (1 << 20) + 3 and tail == "end", len)
assert(Util.CallMethod(deep, table.concat(names, ".", 1, 299) .. ".nothing.Len") == nil)
Application.Quit(0)
