-- Small checks for the "pb" script tests: deep equality with readable failures, errors
-- by message text, and the committed descriptor sets.
local M = {}

local function dump(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b)
    if type(a) == type(b) and (type(a) == "number" or type(a) == "string") then return a < b end
    return type(a) < type(b)
  end)
  local out = {}
  for _, k in ipairs(keys) do out[#out + 1] = "[" .. dump(k) .. "]=" .. dump(v[k]) end
  return "{" .. table.concat(out, ",") .. "}"
end
M.dump = dump

-- Raw comparison: metatables (default tables) do not count.
local function same(a, b)
  if rawequal(a, b) then return true end
  if type(a) ~= "table" or type(b) ~= "table" then
    return a == b or (a ~= a and b ~= b)
  end
  for k, v in pairs(a) do
    if not same(v, rawget(b, k)) then return false end
  end
  for k in pairs(b) do
    if rawget(a, k) == nil then return false end
  end
  return true
end

function M.eq(got, want, what)
  if not same(got, want) then
    error(string.format("%s\n  want %s\n   got %s", what or "values differ", dump(want), dump(got)), 2)
  end
end

-- Calls fn(...) and checks that it raises an error containing `text` (plain).
function M.raises(text, fn, ...)
  local ok, err = pcall(fn, ...)
  if ok then error("expected an error containing '" .. text .. "'", 2) end
  if not tostring(err):find(text, 1, true) then
    error(string.format("error '%s' does not contain '%s'", tostring(err), text), 2)
  end
end

function M.fixture(name)
  local f = assert(io.open("tests/lua/pb/fixtures/" .. name, "rb"))
  local bytes = f:read("a")
  f:close()
  return bytes
end

return M
