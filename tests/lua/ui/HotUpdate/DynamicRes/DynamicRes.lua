-- The texture provider of the script-aware loader: records requests; tests answer them.
local DynamicRes = {requests = {}}

function DynamicRes.LuaGetTexture2D(url)
  table.insert(DynamicRes.requests, url)
end

return DynamicRes
