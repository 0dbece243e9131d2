local M = {}
function M.Echo(s) return s .. "!" end
return M
