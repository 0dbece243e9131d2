-- The event bus from the scripts' side: one-shot and persistent handlers, values passed on.
local calls = {}
XLuaEvent.AddEvent("E", function(a, b, c) calls[#calls + 1] = "once:" .. tostring(a) .. tostring(b) .. tostring(c.k) end)
XLuaEvent.AddEvent("E", function() calls[#calls + 1] = "second registration is ignored" end)
XLuaEvent.AddNotOnceEvent("E", function() calls[#calls + 1] = "dropped with the one-shot" end)
XLuaEvent.CallEvent("E", 1, true, { k = "v" })
XLuaEvent.CallEvent("E", 2)
assert(#calls == 1 and calls[1] == "once:1truev", table.concat(calls, ","))

XLuaEvent.AddNotOnceEvent("P", function(x) calls[#calls + 1] = "keep:" .. x end)
XLuaEvent.CallEvent("P", "a")
XLuaEvent.CallEvent("P", "b")
XLuaEvent.DelEvent("P")
XLuaEvent.CallEvent("P", "c")
assert(table.concat(calls, ",") == "once:1truev,keep:a,keep:b", table.concat(calls, ","))

local ok, err = pcall(XLuaEvent.CallEvent)
assert(not ok and err:find("bad argument #1"), err)
-- A failing handler is logged; the raiser goes on and the handler stays registered.
local booms = 0
XLuaEvent.AddNotOnceEvent("Boom", function() booms = booms + 1; error("inside the handler") end)
ok, err = pcall(XLuaEvent.CallEvent, "Boom")
assert(ok, err)
XLuaEvent.CallEvent("Boom")
assert(booms == 2, booms)
XLuaEvent.Clear()
assert(XluaEventType.LoginSuccess == 0)
Application.Quit(0)
