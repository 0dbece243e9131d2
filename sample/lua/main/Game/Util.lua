local Util = {}

function Util.Add(a, b)
  return a + b
end

function Util.Title(name)
  return "Lumora " .. name
end

return Util
