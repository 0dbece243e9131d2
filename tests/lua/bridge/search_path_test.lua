-- A module found through --lua-path, and script arguments.
local helper = require("bridge/helpers/echo")
assert(helper.Echo("x") == "x!", "module from the search path")
assert(arg[0]:find("search_path_test.lua", 1, true), "arg[0] is the script")
Application.Quit(0)
