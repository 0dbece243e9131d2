-- Random schemas and random messages through "pb", checked against a model written here
-- from lua-protobuf's rules: what encoding writes (fields in number order, proto3 zero
-- scalars left out, empty messages and packed fields written), what decoding gives under
-- each default option, and what damaged bytes give (the same table, or an error where
-- the rules raise one). The model builds its own descriptor sets with pb.buffer.
local check = require "pb.helpers.check"
local eq = check.eq

local pb = require "pb"
local buffer = require "pb.buffer"

local SEED = 20240527
math.randomseed(SEED)
local rnd = math.random

-- ------------------------------------------------------------------ schemas

local KINDS = { -- name, descriptor type number, wire type, packable
  double = { 1, 1 }, float = { 2, 5 }, int64 = { 3, 0 }, uint64 = { 4, 0 }, int32 = { 5, 0 }, fixed64 = { 6, 1 },
  fixed32 = { 7, 5 }, bool = { 8, 0 }, string = { 9, 2 }, message = { 11, 2 }, bytes = { 12, 2 }, uint32 = { 13, 0 },
  enum = { 14, 0 }, sfixed32 = { 15, 5 }, sfixed64 = { 16, 1 }, sint32 = { 17, 0 }, sint64 = { 18, 0 },
}
local SCALARS = { "double", "float", "int64", "uint64", "int32", "fixed64", "fixed32", "bool", "string", "bytes",
                  "uint32", "sfixed32", "sfixed64", "sint32", "sint64", "enum" }
local KEY_KINDS = { "int32", "int64", "uint32", "uint64", "sint32", "sint64", "fixed32", "fixed64", "sfixed32",
                    "sfixed64", "bool", "string" }

local function wire_of(kind) return KINDS[kind][2] end
local function packable(kind) return kind ~= "string" and kind ~= "bytes" and kind ~= "message" end

local schema_count = 0

-- A random schema: a package with a few enums and messages that refer to each other.
local function random_schema()
  schema_count = schema_count + 1
  local pkg = "d" .. schema_count
  local s = { pkg = pkg, proto3 = rnd() < 0.5, enums = {}, messages = {} }
  for e = 1, rnd(1, 2) do
    local values, used = {}, {}
    local first = s.proto3 and 0 or rnd(-3, 3)
    values[1] = { name = "E" .. e .. "_V0", number = first }
    used[first] = true
    for v = 2, rnd(2, 5) do
      local n = rnd(-5, 40)
      if not used[n] or rnd() < 0.2 then -- some aliases
        used[n] = true
        values[#values + 1] = { name = "E" .. e .. "_V" .. (v - 1), number = n }
      end
    end
    s.enums[e] = { name = "E" .. e, full = "." .. pkg .. ".E" .. e, values = values }
  end
  local nmsg = rnd(1, 4)
  for m = 1, nmsg do s.messages[m] = { name = "M" .. m, full = "." .. pkg .. ".M" .. m, fields = {}, oneofs = {},
                                       nested = {} } end
  for m = 1, nmsg do
    local msg = s.messages[m]
    local numbers, used = {}, {}
    for _ = 1, rnd(1, 9) do
      local n
      repeat n = rnd() < 0.8 and rnd(1, 20) or rnd(21, 3000) until not used[n]
      used[n] = true
      numbers[#numbers + 1] = n
    end
    local oneof
    for i, n in ipairs(numbers) do
      local f = { name = "f" .. n, number = n }
      local r = rnd()
      if r < 0.12 then
        -- a map
        f.kind, f.repeated, f.map = "message", true, true
        local key = KEY_KINDS[rnd(#KEY_KINDS)]
        local entry = { name = "F" .. n .. "Entry", full = msg.full .. ".F" .. n .. "Entry", map = true, fields = {
          { name = "key", number = 1, kind = key },
          { name = "value", number = 2 } }, oneofs = {}, nested = {} }
        local vr = rnd()
        if vr < 0.25 then
          entry.fields[2].kind, entry.fields[2].type = "message", s.messages[rnd(nmsg)]
        elseif vr < 0.4 then
          entry.fields[2].kind, entry.fields[2].type = "enum", s.enums[rnd(#s.enums)]
        else
          entry.fields[2].kind = SCALARS[rnd(#SCALARS - 1)]
        end
        msg.nested[#msg.nested + 1] = entry
        f.type = entry
      else
        if r < 0.3 then
          f.kind, f.type = "message", s.messages[rnd(nmsg)]
        else
          f.kind = SCALARS[rnd(#SCALARS)]
          if f.kind == "enum" then f.type = s.enums[rnd(#s.enums)] end
        end
        local lr = rnd()
        if lr < 0.3 then
          f.repeated = true
          if packable(f.kind) then
            if s.proto3 then f.packed = rnd() < 0.8 else f.packed = rnd() < 0.4 end
            f.packed_option = f.packed ~= s.proto3 and f.packed or nil
            if s.proto3 and not f.packed then f.packed_option = false end
          end
        elseif lr < 0.45 then
          if not oneof then
            oneof = { name = "o" .. i, members = {} }
            msg.oneofs[1] = oneof
          end
          f.oneof = 1
          oneof.members[#oneof.members + 1] = f
        elseif lr < 0.55 and s.proto3 then
          f.proto3_optional = true
        end
      end
      msg.fields[#msg.fields + 1] = f
    end
    table.sort(msg.fields, function(a, b) return a.number < b.number end)
  end
  return s
end

-- The descriptor set of a schema, as protoc writes it (proto3 optional fields get their
-- synthetic oneofs).
local function descriptor(s)
  local b = buffer.new()
  local function str(n, v) b:pack("vs", n << 3 | 2, v) end
  local function var(n, v) b:pack("vv", n << 3, v) end
  local function open(n) b:pack("v", n << 3 | 2) return #b end
  local function close(at) b:pack("#", at) end
  local function enum(e)
    local at = open(e.nested_in and 4 or 5)
    str(1, e.name)
    for _, v in ipairs(e.values) do
      local vat = open(2)
      str(1, v.name) var(2, v.number)
      close(vat)
    end
    close(at)
  end
  local function message(m, tag)
    local at = open(tag)
    str(1, m.name)
    local decls = {}
    for _, o in ipairs(m.oneofs) do decls[#decls + 1] = o.name end
    for _, f in ipairs(m.fields) do
      local fat = open(2)
      str(1, f.name) var(3, f.number) var(4, f.repeated and 3 or 1) var(5, KINDS[f.kind][1])
      if f.type then str(6, f.type.full) end
      if f.oneof then var(9, f.oneof - 1) end
      if f.proto3_optional then
        decls[#decls + 1] = "_" .. f.name
        var(9, #decls - 1) var(17, 1)
      end
      if f.packed_option ~= nil then
        local oat = open(8)
        var(2, f.packed_option and 1 or 0)
        close(oat)
      end
      close(fat)
    end
    for _, n in ipairs(m.nested) do message(n, 3) end
    if m.map then
      local oat = open(7)
      var(7, 1)
      close(oat)
    end
    for _, name in ipairs(decls) do
      local oat = open(8)
      str(1, name)
      close(oat)
    end
    close(at)
  end
  local file = open(1)
  str(1, s.pkg .. ".proto") str(2, s.pkg)
  for _, m in ipairs(s.messages) do message(m, 4) end
  for _, e in ipairs(s.enums) do enum(e) end
  if s.proto3 then str(12, "proto3") end
  close(file)
  return b:result()
end

-- ------------------------------------------------------------------ values

local function rand_int(kind)
  if kind == "int32" or kind == "sint32" or kind == "sfixed32" then return rnd(-2147483648, 2147483647) end
  if kind == "uint32" or kind == "fixed32" then return rnd(0, 4294967295) end
  if kind == "bool" then return rnd() < 0.5 end
  if rnd() < 0.3 then return rnd(-100, 100) end
  return rnd(math.mininteger, math.maxinteger)
end

local function rand_bytes()
  local t = {}
  for i = 1, rnd(0, 12) do t[i] = string.char(rnd(0, 255)) end
  return table.concat(t)
end

local random_message

local function rand_value(f, depth, s)
  local kind = f.kind
  if rnd() < 0.2 and kind ~= "message" and kind ~= "enum" then
    -- zero values matter for proto3 presence
    if kind == "string" or kind == "bytes" then return "" end
    if kind == "bool" then return false end
    if kind == "float" or kind == "double" then return 0.0 end
    return 0
  end
  if kind == "message" then return random_message(f.type, depth + 1, s) end
  if kind == "enum" then
    local vs = f.type.values
    if rnd() < 0.7 then return vs[rnd(#vs)].name end
    return rnd(-10, 60)
  end
  if kind == "string" or kind == "bytes" then return rand_bytes() end
  if kind == "float" then return string.unpack("<f", string.pack("<f", (rnd() - 0.5) * 1e6)) end
  if kind == "double" then return (rnd() - 0.5) * 1e12 end
  return rand_int(kind)
end

function random_message(m, depth, s)
  local t = {}
  if depth > 3 then return t end -- empty messages are values too: they are written
  local chosen = {}
  for _, o in ipairs(m.oneofs) do
    if rnd() < 0.7 then chosen[o] = o.members[rnd(#o.members)] end
  end
  for _, f in ipairs(m.fields) do
    if f.oneof then
      if chosen[m.oneofs[f.oneof]] == f then t[f.name] = rand_value(f, depth, s) end
    elseif rnd() < 0.6 then
      if f.map then
        local map = {}
        for _ = 1, rnd(0, 3) do
          local kf, vf = f.type.fields[1], f.type.fields[2]
          local k = rand_value(kf, depth, s)
          map[k] = rand_value(vf, depth, s)
        end
        t[f.name] = map
      elseif f.repeated then
        local a = {}
        for i = 1, rnd(0, 4) do a[i] = rand_value(f, depth, s) end
        t[f.name] = a
      else
        t[f.name] = rand_value(f, depth, s)
      end
    end
  end
  return t
end

-- ------------------------------------------------------------------ the model: encoding

local function varint(n)
  local out = {}
  repeat
    local b = n & 0x7f
    n = n >> 7
    out[#out + 1] = string.char(n ~= 0 and (b | 0x80) or b)
  until n == 0
  return table.concat(out)
end

local function zigzag(n, bits)
  if bits == 32 then
    n = n & 0xffffffff
    if n >= 0x80000000 then n = n - 0x100000000 end
    return ((n << 1) ~ (n < 0 and -1 or 0)) & 0xffffffff
  end
  return (n << 1) ~ (n < 0 and -1 or 0)
end

local function enum_number(e, v)
  if type(v) == "string" then
    for _, ev in ipairs(e.values) do if ev.name == v then return ev.number end end
    error("model: no enum value " .. v)
  end
  return v
end

local encode_message

-- The wire bits of a scalar value, without its key.
local function value_bytes(f, v)
  local k = f.kind
  if k == "int32" then
    v = v & 0xffffffff
    if v >= 0x80000000 then v = v - 0x100000000 end
    return varint(v)
  elseif k == "uint32" then return varint(v & 0xffffffff)
  elseif k == "int64" or k == "uint64" then return varint(v)
  elseif k == "sint32" then return varint(zigzag(v, 32))
  elseif k == "sint64" then return varint(zigzag(v, 64))
  elseif k == "bool" then return varint(v and 1 or 0)
  elseif k == "enum" then return varint(enum_number(f.type, v))
  elseif k == "fixed32" or k == "sfixed32" then return string.pack("<I4", v & 0xffffffff)
  elseif k == "fixed64" or k == "sfixed64" then return string.pack("<i8", v)
  elseif k == "float" then return string.pack("<f", v)
  elseif k == "double" then return string.pack("<d", v)
  elseif k == "string" or k == "bytes" then return varint(#v) .. v
  elseif k == "message" then
    local body = encode_message(f.type, v)
    return varint(#body) .. body
  end
  error("model: kind " .. k)
end

local function is_zero(f, v)
  local k = f.kind
  if k == "string" or k == "bytes" then return v == "" end
  if k == "bool" then return not v end
  if k == "enum" then return enum_number(f.type, v) == 0 end
  if k == "float" or k == "double" then return v == 0 and 1 / v > 0 end
  return v == 0
end

function encode_message(m, t, proto3)
  local out = {}
  for _, f in ipairs(m.fields) do
    local v = t[f.name]
    if v ~= nil then
      local key = varint(f.number << 3 | wire_of(f.kind))
      if f.map then
        local kf, vf = f.type.fields[1], f.type.fields[2]
        for mk, mv in pairs(v) do -- the same order the module's encoder walks the table in
          local body = varint(1 << 3 | wire_of(kf.kind)) .. value_bytes(kf, mk) ..
                       varint(2 << 3 | wire_of(vf.kind)) .. value_bytes(vf, mv)
          out[#out + 1] = varint(f.number << 3 | 2) .. varint(#body) .. body
        end
      elseif f.repeated and f.packed then
        local body = {}
        for _, e in ipairs(v) do body[#body + 1] = value_bytes(f, e) end
        body = table.concat(body)
        out[#out + 1] = varint(f.number << 3 | 2) .. varint(#body) .. body
      elseif f.repeated then
        for _, e in ipairs(v) do out[#out + 1] = key .. value_bytes(f, e) end
      elseif not (m.proto3 and not f.oneof and not f.proto3_optional and f.kind ~= "message" and is_zero(f, v)) then
        out[#out + 1] = key .. value_bytes(f, v)
      end
    end
  end
  return table.concat(out)
end

-- ------------------------------------------------------------------ the model: decoding

local MAX_DEPTH = 100
local opts -- { defaults = "auto" | "none" | "use" }

-- Reads a varint of at most ten bytes at i; nil when there is none.
local function read_varint(s, i, j)
  local v, shift = 0, 0
  for k = i, math.min(j, i + 9) do
    local b = s:byte(k)
    v = v | ((b & 0x7f) << shift)
    if b < 0x80 then return v, k + 1 end
    shift = shift + 7
  end
  return nil
end

local function skip(s, i, j, wt, number, depth)
  if wt == 0 then local _, n = read_varint(s, i, j) return n
  elseif wt == 1 then return i + 8 <= j + 1 and i + 8 or nil
  elseif wt == 5 then return i + 4 <= j + 1 and i + 4 or nil
  elseif wt == 2 then
    local len, n = read_varint(s, i, j)
    if not n or len < 0 or len > j + 1 - n then return nil end
    return n + len
  elseif wt == 3 then
    if depth <= 0 then return nil end
    while i <= j do
      local key, n = read_varint(s, i, j)
      if not n then return nil end
      key = key & 0xffffffff
      if key & 7 == 4 then return (key >> 3) == number and n or nil end
      i = skip(s, n, j, key & 7, key >> 3, depth - 1)
      if not i then return nil end
    end
    return nil
  end
  return nil
end

local function fail(msg) error({ model = msg }, 0) end

local function mode_of(m)
  if opts.defaults == "auto" then return m.proto3 and "use" or "none" end
  return opts.defaults
end

local function zero_of(f)
  local k = f.kind
  if k == "string" or k == "bytes" then return "" end
  if k == "bool" then return false end
  if k == "float" or k == "double" then return 0.0 end
  if k == "enum" then
    local e = f.type
    local ev
    if e.proto3 then
      for _, x in ipairs(e.values) do if x.number == 0 then ev = x end end
    else
      ev = e.values[1]
    end
    return ev and ev.name or 0
  end
  return 0
end

local decode_into

local function enum_value(e, v)
  if v >= -2147483648 and v <= 2147483647 then
    local name
    for _, x in ipairs(e.values) do if x.number == v then name = x.name end end -- the last alias
    if name then return name end
  end
  return v
end

-- Decodes one value of f's kind at i (wire type already checked); returns it and the
-- position after it.
local function read_value(s, i, j, f, depth)
  local k = f.kind
  local wt = wire_of(k)
  if wt == 0 then
    local v, n = read_varint(s, i, j)
    if not n then fail("invalid varint") end
    if k == "int32" then
      v = v & 0xffffffff
      if v >= 0x80000000 then v = v - 0x100000000 end
    elseif k == "uint32" then v = v & 0xffffffff
    elseif k == "sint32" then
      v = v & 0xffffffff
      v = (v >> 1) ~ -(v & 1)
      v = v & 0xffffffff
      if v >= 0x80000000 then v = v - 0x100000000 end
    elseif k == "sint64" then v = (v >> 1) ~ -(v & 1)
    elseif k == "bool" then v = v ~= 0
    elseif k == "enum" then v = enum_value(f.type, v) end
    return v, n
  elseif wt == 5 then
    if i + 4 > j + 1 then fail("invalid fixed32") end
    local v
    if k == "float" then v = string.unpack("<f", s, i)
    elseif k == "sfixed32" then v = string.unpack("<i4", s, i)
    else v = string.unpack("<I4", s, i) end
    return v, i + 4
  elseif wt == 1 then
    if i + 8 > j + 1 then fail("invalid fixed64") end
    return string.unpack(k == "double" and "<d" or "<i8", s, i), i + 8
  else
    local len, n = read_varint(s, i, j)
    if not n or len < 0 or len > j + 1 - n then fail("invalid bytes") end
    if k == "message" then
      return n, n + len -- the caller decodes [n, n + len)
    end
    return s:sub(n, n + len - 1), n + len
  end
end

local function decode_entry(s, i, j, f, depth)
  local entry = f.type
  local kf, vf = entry.fields[1], entry.fields[2]
  local key, value
  while i <= j do
    local tag, n = read_varint(s, i, j)
    if not n then break end
    tag = tag & 0xffffffff
    local number, wt = tag >> 3, tag & 7
    local ef = number == 1 and kf or number == 2 and vf or nil
    if not ef then
      i = skip(s, n, j, wt, number, MAX_DEPTH - depth) or n
    else
      if wt ~= wire_of(ef.kind) then fail("type mismatch in map entry") end
      local v
      v, i = read_value(s, n, j, ef, depth)
      if ef.kind == "message" then
        local sub = {}
        decode_into(s, v, i - 1, ef.type, sub, depth + 1)
        v = sub
      end
      if number == 1 then key = v else value = v end
    end
  end
  if key == nil then key = zero_of(kf) end
  if value == nil then
    if vf.kind == "message" then
      value = {}
      decode_into(s, 1, 0, vf.type, value, depth + 1)
    else
      value = zero_of(vf)
    end
  end
  return key, value
end

-- Decodes [i, j] of s as message m into table t.
function decode_into(s, i, j, m, t, depth)
  if depth > MAX_DEPTH then fail("nesting") end
  local byNumber = {}
  for _, f in ipairs(m.fields) do byNumber[f.number] = f end
  while i <= j do
    local tag, n = read_varint(s, i, j)
    if not n then break end -- a key that cannot be read ends the message
    tag = tag & 0xffffffff
    local number, wt = tag >> 3, tag & 7
    local f = byNumber[number]
    if not f then
      i = skip(s, n, j, wt, number, MAX_DEPTH - depth) or n
    elseif f.repeated then
      local a = t[f.name]
      if a == nil then a = {} t[f.name] = a end
      if f.map then
        if wt ~= 2 then fail("type mismatch for repeated field") end
        local len, q = read_varint(s, n, j)
        if not q or len > j + 1 - q then fail("invalid bytes") end
        local k, v = decode_entry(s, q, q + len - 1, f, depth)
        a[k] = v
        i = q + len
      elseif wt == 2 and packable(f.kind) then
        local len, q = read_varint(s, n, j)
        if not q or len > j + 1 - q then fail("invalid bytes") end
        local e = q + len - 1
        while q <= e do
          local v
          v, q = read_value(s, q, e, f, depth)
          a[#a + 1] = v
        end
        i = e + 1
      else
        if wt ~= wire_of(f.kind) then fail("type mismatch for repeated field") end
        local v
        v, i = read_value(s, n, j, f, depth)
        if f.kind == "message" then
          local sub = {}
          decode_into(s, v, i - 1, f.type, sub, depth + 1)
          v = sub
        end
        a[#a + 1] = v
      end
    else
      if wt ~= wire_of(f.kind) then fail("type mismatch for field") end
      local v
      v, i = read_value(s, n, j, f, depth)
      if f.kind == "message" then
        local sub = type(t[f.name]) == "table" and t[f.name] or {} -- a second occurrence merges
        decode_into(s, v, i - 1, f.type, sub, depth + 1)
        v = sub
      end
      t[f.name] = v
      if f.oneof then
        local o = m.oneofs[f.oneof]
        local prev = t[o.name]
        if prev and prev ~= f.name then t[prev] = nil end
        t[o.name] = f.name
      end
    end
  end
  -- defaults of the fields not set
  local mode = mode_of(m)
  if mode == "use" then
    for _, f in ipairs(m.fields) do
      if t[f.name] == nil then
        if f.repeated then t[f.name] = {}
        elseif f.kind ~= "message" and not f.oneof and not f.proto3_optional and m.proto3 then
          t[f.name] = zero_of(f)
        end
      end
    end
  end
end

local function model_decode(m, bytes)
  local t = {}
  local ok, err = pcall(decode_into, bytes, 1, #bytes, m, t, 1)
  if ok then return true, t end
  if type(err) == "table" and err.model then return false, err.model end
  error(err, 0)
end

-- ------------------------------------------------------------------ the runs

-- Damaged copies of valid bytes: cut short, a byte changed, a byte put in, garbage added.
local function damaged(bytes)
  local out = {}
  local n = #bytes
  if n > 0 then
    local at = rnd(0, n - 1)
    out[#out + 1] = bytes:sub(1, at)
    at = rnd(1, n)
    out[#out + 1] = bytes:sub(1, at - 1) .. string.char(rnd(0, 255)) .. bytes:sub(at + 1)
    at = rnd(1, n)
    out[#out + 1] = bytes:sub(1, at - 1) .. string.char(rnd(0, 255)) .. bytes:sub(at)
  end
  out[#out + 1] = bytes .. "\143"
  out[#out + 1] = bytes .. rand_bytes()
  return out
end

local stats = { schemas = 0, messages = 0, damaged = 0, errors = 0 }
for _ = 1, 60 do
  local s = random_schema()
  for _, m in ipairs(s.messages) do m.proto3 = s.proto3 for _, n in ipairs(m.nested) do n.proto3 = s.proto3 end end
  for _, e in ipairs(s.enums) do e.proto3 = s.proto3 end
  local ok, pos = pb.load(descriptor(s))
  assert(ok, "schema " .. s.pkg .. " did not load at " .. tostring(pos))
  stats.schemas = stats.schemas + 1
  for _ = 1, 15 do
    local m = s.messages[rnd(#s.messages)]
    local value = random_message(m, 1, s)
    local bytes = pb.encode(m.full, value)
    eq(bytes, encode_message(m, value), "encoding of " .. m.full .. " " .. check.dump(value))
    stats.messages = stats.messages + 1
    for _, mode in ipairs { "auto", "none", "use" } do
      opts = { defaults = mode }
      pb.option(({ auto = "auto_default_values", none = "no_default_values", use = "use_default_values" })[mode])
      local cases = { bytes }
      if mode == "auto" then for _, d in ipairs(damaged(bytes)) do cases[#cases + 1] = d end end
      for _, data in ipairs(cases) do
        local want_ok, want = model_decode(m, data)
        local got_ok, got = pcall(pb.decode, m.full, data)
        local what = string.format("%s %s (seed %d) bytes %s", m.full, mode, SEED, pb.tohex(data))
        if want_ok ~= got_ok then
          error(what .. ": model " .. (want_ok and ("decodes " .. check.dump(want)) or ("raises " .. want)) ..
                ", module " .. (got_ok and ("decodes " .. check.dump(got)) or ("raises " .. tostring(got))))
        end
        if want_ok then eq(got, want, what) else stats.errors = stats.errors + 1 end
        if data ~= bytes then stats.damaged = stats.damaged + 1 end
      end
    end
    pb.option "auto_default_values"
  end
end
print(string.format("pb differential: %d schemas, %d messages, %d damaged inputs (%d raise)", stats.schemas,
                    stats.messages, stats.damaged, stats.errors))
assert(stats.errors > 0 and stats.damaged > stats.errors, "damaged inputs of both outcomes")

Application.Quit(0)
