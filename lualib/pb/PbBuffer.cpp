// The "pb.buffer" and "pb.slice" modules: packing wire-format values into a byte
// buffer and unpacking them from a stack of views over bytes.
#include <cstdint>
#include <cstring>

#include "lualib/pb/PbLua.h"
#include "lualib/pb/PbWire.h"

namespace shell::pb {

bool BytesReserve(lua_State* L, Bytes* b, size_t extra) {
  if (b->cap - b->size >= extra) return true;
  if (extra > (SIZE_MAX >> 2) - b->size) return false;
  size_t want = b->size + extra;
  size_t cap = b->cap ? b->cap : 64;
  while (cap < want) cap += cap / 2 + 64;
  void* ud;
  lua_Alloc alloc = lua_getallocf(L, &ud);
  void* p = alloc(ud, b->data, b->data ? b->cap : 0, cap);
  if (!p) return false;
  b->data = static_cast<char*>(p);
  b->cap = cap;
  return true;
}

void BytesFree(lua_State* L, Bytes* b) {
  if (b->data) {
    void* ud;
    lua_Alloc alloc = lua_getallocf(L, &ud);
    alloc(ud, b->data, b->cap, 0);
  }
  *b = Bytes{nullptr, 0, 0};
}

namespace {

const Options& Opts(lua_State* L) { return static_cast<Context*>(lua_touserdata(L, lua_upvalueindex(1)))->opt; }

uint8_t* Room(lua_State* L, Bytes* b, size_t n) {
  if (!BytesReserve(L, b, n)) luaL_error(L, "not enough memory");
  return reinterpret_cast<uint8_t*>(b->data) + b->size;
}

void Append(lua_State* L, Bytes* b, const char* p, size_t n) {
  if (n == 0) return;
  std::memcpy(Room(L, b, n), p, n);
  b->size += n;
}

// string.sub-style range [i, j] over len bytes; *from is 0-based, *count may be 0.
void SubRange(lua_State* L, int idx, size_t len, lua_Integer defI, size_t* from, size_t* count) {
  lua_Integer n = lua_Integer(len);
  lua_Integer i = luaL_optinteger(L, idx, defI);
  lua_Integer j = luaL_optinteger(L, idx + 1, -1);
  if (i < 0)
    i = n + i + 1 < 1 ? 1 : n + i + 1;
  else if (i == 0)
    i = 1;
  if (j < 0)
    j = n + j + 1;
  else if (j > n)
    j = n;
  if (i > j) {
    *from = 0;
    *count = 0;
    return;
  }
  *from = size_t(i - 1);
  *count = size_t(j - i + 1);
}

// A value for a typed format letter (int32 for 'i', ...).
uint64_t CheckTyped(lua_State* L, int arg, const char* type) {
  uint64_t v;
  if (!ToInt64(L, arg, &v))
    luaL_error(L, "number/'#number' expected for type '%s', got %s", type, luaL_typename(L, arg));
  return v;
}

double CheckFloat(lua_State* L, int arg, const char* type) {
  int isnum;
  lua_Number n = lua_tonumberx(L, arg, &isnum);
  if (!isnum) luaL_error(L, "number expected for type '%s', got %s", type, luaL_typename(L, arg));
  return n;
}

// ---------------------------------------------------------------- buffer

Buffer* CheckBuffer(lua_State* L, int idx) { return static_cast<Buffer*>(luaL_checkudata(L, idx, kBufferMeta)); }

inline bool Inside(const Bytes& b, const char* p) {
  auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(b.data);
  return b.data && a >= lo && a < lo + b.cap;
}

// Appends the arguments idx..last: strings, numbers and any data argument.
void AppendArgs(lua_State* L, Buffer* b, int idx, int last) {
  while (idx <= last) {
    if (lua_type(L, idx) == LUA_TNUMBER) {
      size_t n;
      const char* s = luaL_tolstring(L, idx, &n);
      Append(L, &b->bytes, s, n);
      lua_pop(L, 1);
      ++idx;
      continue;
    }
    const char* p;
    size_t n;
    int used = CheckData(L, idx, &p, &n);
    if (Inside(b->bytes, p)) {
      // Appending the buffer to itself: copy first, the storage may move.
      p = lua_pushlstring(L, p, n);
      Append(L, &b->bytes, p, n);
      lua_pop(L, 1);
    } else {
      Append(L, &b->bytes, p, n);
    }
    idx += used;
  }
}

int BufferNew(lua_State* L) {
  int top = lua_gettop(L);
  Buffer* b = static_cast<Buffer*>(lua_newuserdatauv(L, sizeof(Buffer), 0));
  b->bytes = Bytes{nullptr, 0, 0};
  luaL_setmetatable(L, kBufferMeta);
  int self = lua_gettop(L);
  AppendArgs(L, b, 1, top);
  lua_settop(L, self);
  return 1;
}

int BufferCall(lua_State* L) {
  lua_remove(L, 1);  // the module table
  return BufferNew(L);
}

int BufferGc(lua_State* L) {
  Buffer* b = static_cast<Buffer*>(lua_touserdata(L, 1));
  BytesFree(L, &b->bytes);
  return 0;
}

int BufferDelete(lua_State* L) {
  BytesFree(L, &CheckBuffer(L, 1)->bytes);
  return 0;
}

int BufferReset(lua_State* L) {
  Buffer* b = CheckBuffer(L, 1);
  int top = lua_gettop(L);
  if (top >= 2) {
    // Arguments may be views of this buffer: build the new content aside first.
    Buffer* t = static_cast<Buffer*>(lua_newuserdatauv(L, sizeof(Buffer), 0));
    t->bytes = Bytes{nullptr, 0, 0};
    luaL_setmetatable(L, kBufferMeta);
    lua_insert(L, 2);
    AppendArgs(L, t, 3, top + 1);
    BytesFree(L, &b->bytes);
    b->bytes = t->bytes;
    t->bytes = Bytes{nullptr, 0, 0};
  } else {
    b->bytes.size = 0;
  }
  lua_settop(L, 1);
  return 1;
}

int BufferLen(lua_State* L) {
  lua_pushinteger(L, lua_Integer(CheckBuffer(L, 1)->bytes.size));
  return 1;
}

int BufferToString(lua_State* L) {
  lua_pushfstring(L, "pb.Buffer: %p", lua_touserdata(L, 1));
  return 1;
}

// The bytes of a buffer, or of any data argument when called on the module, selected
// by the [i[, j]] range that follows.
const char* RangeOf(lua_State* L, size_t* count) {
  const char* p;
  size_t n;
  int used = CheckData(L, 1, &p, &n);
  size_t from;
  SubRange(L, 1 + used, n, 1, &from, count);
  return *count ? p + from : "";
}

int BufferResult(lua_State* L) {
  size_t count;
  const char* p = RangeOf(L, &count);
  lua_pushlstring(L, p, count);
  return 1;
}

int BufferToHex(lua_State* L) {
  size_t count;
  const char* p = RangeOf(L, &count);
  PushHexString(L, p, count);
  return 1;
}

// fromhex(text) -> bytes; with a buffer first, appends the bytes to it instead.
int BufferFromHex(lua_State* L) {
  Buffer* b = static_cast<Buffer*>(luaL_testudata(L, 1, kBufferMeta));
  int arg = b ? 2 : 1;
  size_t n;
  const char* s = luaL_checklstring(L, arg, &n);
  PushBytesFromHex(L, s, n);
  if (!b) return 1;
  size_t rn;
  const char* r = lua_tolstring(L, -1, &rn);
  Append(L, &b->bytes, r, rn);
  lua_pushvalue(L, 1);
  return 1;
}

// Inserts the varint length of the bytes from offset `pos` to the end at `pos`.
void InsertLength(lua_State* L, Bytes* b, size_t pos) {
  size_t len = b->size - pos;
  size_t k = wire::VarintSize(len);
  Room(L, b, k);
  std::memmove(b->data + pos + k, b->data + pos, len);
  wire::WriteVarint(reinterpret_cast<uint8_t*>(b->data) + pos, len);
  b->size += k;
}

// Packs the values after the format at fmtArg into b.
void PackInto(lua_State* L, Buffer* b, int fmtArg) {
  size_t flen;
  const char* fmt = luaL_checklstring(L, fmtArg, &flen);
  Bytes* out = &b->bytes;
  int arg = fmtArg + 1;
  size_t open[kMaxDepth];
  int depth = 0;
  for (size_t k = 0; k < flen; ++k) {
    char c = fmt[k];
    uint8_t* p;
    switch (c) {
      case ' ': continue;
      case '(':
        if (depth >= kMaxDepth) return (void)luaL_error(L, "too many nested '(' in format");
        open[depth++] = out->size;
        continue;
      case ')':
        if (depth == 0) return (void)luaL_error(L, "unexpected ')' in format");
        InsertLength(L, out, open[--depth]);
        continue;
      case '#': {
        // The length of what follows the first `off` bytes, inserted after them.
        lua_Integer off = luaL_checkinteger(L, arg++);
        if (off < 0 || size_t(off) > out->size) return (void)luaL_error(L, "encode bytes failed");
        InsertLength(L, out, size_t(off));
        continue;
      }
      case 's':
      case 't':
      case 'S':
      case 'c': {
        const char* s;
        size_t n;
        int used;
        if (lua_type(L, arg) == LUA_TNUMBER) {
          s = lua_tolstring(L, arg, &n);
          used = 1;
        } else {
          used = CheckData(L, arg, &s, &n);
        }
        if (Inside(b->bytes, s)) {
          s = lua_pushlstring(L, s, n);  // a view of this buffer: keep a copy
          lua_replace(L, arg);
        }
        arg += used;
        p = Room(L, out, wire::kMaxVarint + n);
        if (c != 'c') p = wire::WriteVarint(p, n);
        std::memcpy(p, s, n);
        out->size = size_t(p + n - reinterpret_cast<uint8_t*>(out->data));
        continue;
      }
      default: break;
    }
    uint64_t v = 0;
    int wt = wire::Varint;
    switch (c) {
      case 'v': v = CheckInteger(L, arg++); break;
      case 'I': v = CheckTyped(L, arg++, "int64"); break;
      case 'U': v = CheckTyped(L, arg++, "uint64"); break;
      case 'i': v = uint64_t(int64_t(int32_t(CheckTyped(L, arg++, "int32")))); break;
      case 'u': v = uint32_t(CheckTyped(L, arg++, "uint32")); break;
      case 'j': v = wire::ZigZag32(int32_t(CheckTyped(L, arg++, "sint32"))); break;
      case 'J': v = wire::ZigZag64(int64_t(CheckTyped(L, arg++, "sint64"))); break;
      case 'b': v = lua_toboolean(L, arg++) ? 1 : 0; break;
      case 'd':
        v = uint32_t(CheckInteger(L, arg++));
        wt = wire::Fixed32;
        break;
      case 'x':
      case 'y':
        v = uint32_t(CheckTyped(L, arg++, c == 'x' ? "fixed32" : "sfixed32"));
        wt = wire::Fixed32;
        break;
      case 'q':
        v = CheckInteger(L, arg++);
        wt = wire::Fixed64;
        break;
      case 'X':
      case 'Y':
        v = CheckTyped(L, arg++, c == 'X' ? "fixed64" : "sfixed64");
        wt = wire::Fixed64;
        break;
      case 'f':
        v = wire::FloatToBits(float(CheckFloat(L, arg++, "float")));
        wt = wire::Fixed32;
        break;
      case 'F':
        v = wire::DoubleToBits(CheckFloat(L, arg++, "double"));
        wt = wire::Fixed64;
        break;
      default: return (void)luaL_error(L, "invalid formater: '%c'", c);
    }
    p = Room(L, out, wire::kMaxVarint);
    if (wt == wire::Varint)
      p = wire::WriteVarint(p, v);
    else if (wt == wire::Fixed32)
      p = wire::WriteFixed32(p, uint32_t(v));
    else
      p = wire::WriteFixed64(p, v);
    out->size = size_t(p - reinterpret_cast<uint8_t*>(out->data));
  }
  if (depth) luaL_error(L, "unmatch '(' in format");
}

// b:pack(fmt, ...) -> b; pack(fmt, ...) on the module -> the packed bytes.
int BufferPack(lua_State* L) {
  if (Buffer* b = static_cast<Buffer*>(luaL_testudata(L, 1, kBufferMeta))) {
    PackInto(L, b, 2);
    lua_settop(L, 1);
    return 1;
  }
  if (lua_type(L, 1) != LUA_TSTRING) return luaL_typeerror(L, 1, "pb.Buffer or format");
  // A collectable scratch buffer: it is freed even when packing raises.
  Buffer* tmp = static_cast<Buffer*>(lua_newuserdatauv(L, sizeof(Buffer), 0));
  tmp->bytes = Bytes{nullptr, 0, 0};
  luaL_setmetatable(L, kBufferMeta);
  PackInto(L, tmp, 1);
  lua_pushlstring(L, tmp->bytes.data ? tmp->bytes.data : "", tmp->bytes.size);
  BytesFree(L, &tmp->bytes);
  return 1;
}

// ---------------------------------------------------------------- slice

Slice* CheckSlice(lua_State* L, int idx) { return static_cast<Slice*>(luaL_checkudata(L, idx, kSliceMeta)); }

void FreeLevels(lua_State* L, Slice* s) {
  if (s->saved) {
    void* ud;
    lua_Alloc alloc = lua_getallocf(L, &ud);
    alloc(ud, s->saved, sizeof(SliceView) * size_t(s->cap), 0);
  }
  s->saved = nullptr;
  s->depth = s->cap = 0;
}

struct SliceArgs {
  const char* p;
  size_t n, from, count;
  bool given;
};

// Reads `data[, i[, j]]` at idx; no data means an empty slice.
SliceArgs ReadSliceArgs(lua_State* L, int idx) {
  SliceArgs a{nullptr, 0, 0, 0, false};
  if (lua_isnoneornil(L, idx)) return a;
  int used = CheckData(L, idx, &a.p, &a.n);
  SubRange(L, idx + used, a.n, 1, &a.from, &a.count);
  a.given = true;
  return a;
}

// Points the slice at the data read from idx and keeps its source alive in
// uservalue 1 (a buffer's bytes are copied: a buffer changes).
void InitSlice(lua_State* L, Slice* s, int self, int idx, SliceArgs a) {
  FreeLevels(L, s);
  if (!a.given) {
    lua_pushnil(L);
  } else if (lua_type(L, idx) == LUA_TSTRING) {
    lua_pushvalue(L, idx);
  } else if (lua_type(L, idx) == LUA_TUSERDATA) {
    if (luaL_testudata(L, idx, kBufferMeta))
      a.p = lua_pushlstring(L, a.p, a.n);
    else
      lua_getiuservalue(L, idx, 1);  // another slice: share its source
  } else {
    lua_pushnil(L);  // an address: the caller keeps it valid
  }
  lua_setiuservalue(L, self, 1);
  s->data = a.p;
  s->size = a.n;
  s->view = SliceView{a.from, a.from, a.from + a.count};
}

int SliceNew(lua_State* L) {
  SliceArgs a = ReadSliceArgs(L, 1);
  Slice* s = static_cast<Slice*>(lua_newuserdatauv(L, sizeof(Slice), 1));
  *s = Slice{nullptr, 0, SliceView{0, 0, 0}, nullptr, 0, 0};
  luaL_setmetatable(L, kSliceMeta);
  InitSlice(L, s, lua_gettop(L), 1, a);
  return 1;
}

int SliceCall(lua_State* L) {
  lua_remove(L, 1);
  return SliceNew(L);
}

int SliceGc(lua_State* L) {
  FreeLevels(L, static_cast<Slice*>(lua_touserdata(L, 1)));
  return 0;
}

int SliceReset(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  InitSlice(L, s, 1, 2, ReadSliceArgs(L, 2));
  lua_settop(L, 1);
  return 1;
}

int SliceDelete(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  InitSlice(L, s, 1, 2, SliceArgs{nullptr, 0, 0, 0, false});
  return 0;
}

int SliceLen(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_pushinteger(L, lua_Integer(s->view.end - s->view.pos));
  return 1;
}

int SliceToString(lua_State* L) {
  lua_pushfstring(L, "pb.Slice: %p", lua_touserdata(L, 1));
  return 1;
}

int SliceLevel(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  if (lua_isnoneornil(L, 2)) {
    lua_pushinteger(L, s->depth + 1);
    return 1;
  }
  lua_Integer n = luaL_checkinteger(L, 2);
  if (n < 0) n += s->depth + 2;
  if (n < 1 || n > s->depth + 1) return 0;
  const SliceView& v = n == s->depth + 1 ? s->view : s->saved[n - 1];
  lua_pushinteger(L, lua_Integer(v.pos + 1));
  lua_pushinteger(L, lua_Integer(v.start + 1));
  lua_pushinteger(L, lua_Integer(v.end));
  return 3;
}

void PushLevel(lua_State* L, Slice* s, const SliceView& saved) {
  if (s->depth == s->cap) {
    if (s->cap >= 1 << 20) luaL_error(L, "slice nested too deep");
    int cap = s->cap ? s->cap * 2 : 8;
    void* ud;
    lua_Alloc alloc = lua_getallocf(L, &ud);
    void* p = alloc(ud, s->saved, sizeof(SliceView) * size_t(s->cap), sizeof(SliceView) * size_t(cap));
    if (!p) luaL_error(L, "not enough memory");
    s->saved = static_cast<SliceView*>(p);
    s->cap = cap;
  }
  s->saved[s->depth++] = saved;
}

int SliceEnter(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(s->data);
  if (lua_isnoneornil(L, 2)) {
    uint64_t len;
    const uint8_t* p = base ? wire::ReadVarint(base + s->view.pos, base + s->view.end, &len) : nullptr;
    if (!p || len > uint64_t(base + s->view.end - p))
      return luaL_error(L, "bytes wireformat expected at offset %d", int(s->view.pos - s->view.start + 1));
    size_t start = size_t(p - base);
    SliceView outer = s->view;
    outer.pos = start + size_t(len);
    PushLevel(L, s, outer);
    s->view = SliceView{start, start, start + size_t(len)};
  } else {
    size_t from, count;
    SubRange(L, 2, s->view.end - s->view.start, 1, &from, &count);
    PushLevel(L, s, s->view);
    size_t start = s->view.start + from;
    s->view = SliceView{start, start, start + count};
  }
  lua_settop(L, 1);
  return 1;
}

int SliceLeave(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  lua_Integer n = luaL_optinteger(L, 2, 1);
  if (n > s->depth + 1) return luaL_error(L, "level (%d) exceed max level %d", int(n), s->depth + 1);
  while (n-- > 0 && s->depth > 0) s->view = s->saved[--s->depth];
  lua_settop(L, 1);
  lua_pushinteger(L, s->depth + 1);
  return 2;
}

// A value of the format letter c cut short at the cursor.
[[noreturn]] void Short(lua_State* L, Slice* s, char c) {
  const char* what = "varint";
  switch (c) {
    case 'c': what = "sub string"; break;
    case 's':
    case 't':
    case 'S': what = "bytes"; break;
    case 'd':
    case 'x':
    case 'y':
    case 'f': what = "fixed32"; break;
    case 'q':
    case 'X':
    case 'Y':
    case 'F': what = "fixed64"; break;
    default: break;
  }
  luaL_error(L, c == 'c' ? "invalid %s at offset %d" : "invalid %s value at offset %d", what,
             int(s->view.pos - s->view.start + 1));
  __builtin_unreachable();
}

int SliceUnpack(lua_State* L) {
  Slice* s = static_cast<Slice*>(luaL_testudata(L, 1, kSliceMeta));
  if (!s) {
    // unpack(data, fmt, ...) on the module: a scratch slice over the data.
    const char* p;
    size_t n;
    if (!ToData(L, 1, &p, &n) || lua_type(L, 1) == LUA_TLIGHTUSERDATA)
      luaL_error(L, "string/buffer/slice expected, got %s", luaL_typename(L, 1));
    s = static_cast<Slice*>(lua_newuserdatauv(L, sizeof(Slice), 1));
    *s = Slice{p, n, SliceView{0, 0, n}, nullptr, 0, 0};
    luaL_setmetatable(L, kSliceMeta);
    lua_pushvalue(L, 1);
    lua_setiuservalue(L, -2, 1);
  }
  size_t flen;
  const char* fmt = luaL_checklstring(L, 2, &flen);
  const Options& opt = Opts(L);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(s->data ? s->data : "");
  int arg = 3;
  int results = 0;
  for (size_t k = 0; k < flen; ++k) {
    char c = fmt[k];
    if (c == ' ') continue;
    luaL_checkstack(L, 2, "too many results");
    const uint8_t* p = base + s->view.pos;
    const uint8_t* end = base + s->view.end;
    uint64_t v = 0;
    uint32_t v32 = 0;
    if (p == end && c != '@' && c != '*' && c != '+') {
      // Nothing left in the view: no value.
      if (c == 'c') luaL_checkinteger(L, arg++);
      lua_pushnil(L);
      ++results;
      continue;
    }
    switch (c) {
      case '@':
        lua_pushinteger(L, lua_Integer(s->view.pos - s->view.start + 1));
        ++results;
        continue;
      case '*':
      case '+': {
        lua_Integer x = luaL_checkinteger(L, arg++);
        lua_Integer target = c == '*' ? lua_Integer(s->view.start) + x - 1 : lua_Integer(s->view.pos) + x;
        if (target < lua_Integer(s->view.start) || target > lua_Integer(s->view.end))
          return luaL_argerror(L, arg - 1, "position out of range");
        s->view.pos = size_t(target);
        continue;
      }
      case 'c': {
        lua_Integer count = luaL_checkinteger(L, arg++);
        if (count < 0 || uint64_t(count) > uint64_t(end - p)) Short(L, s, c);
        lua_pushlstring(L, reinterpret_cast<const char*>(p), size_t(count));
        p += count;
        break;
      }
      case 's':
      case 't':
      case 'S':
        p = wire::ReadVarint(p, end, &v);
        if (!p || v > uint64_t(end - p)) Short(L, s, c);
        lua_pushlstring(L, reinterpret_cast<const char*>(p), size_t(v));
        p += v;
        break;
      case 'v':
      case 'i':
      case 'j':
      case 'u':
      case 'b':
      case 'I':
      case 'J':
      case 'U':
        p = wire::ReadVarint(p, end, &v);
        if (!p) Short(L, s, c);
        switch (c) {
          case 'v': PushInt64(L, opt.int64, v, false); break;
          case 'i': lua_pushinteger(L, int32_t(v)); break;
          case 'j': lua_pushinteger(L, wire::UnZigZag32(uint32_t(v))); break;
          case 'u': lua_pushinteger(L, uint32_t(v)); break;
          case 'b': lua_pushboolean(L, v != 0); break;
          case 'I': PushInt64(L, opt.int64, v, true); break;
          case 'J': PushInt64(L, opt.int64, uint64_t(wire::UnZigZag64(v)), true); break;
          default: PushInt64(L, opt.int64, v, false); break;
        }
        break;
      case 'd':
      case 'x':
      case 'y':
      case 'f':
        p = wire::ReadFixed32(p, end, &v32);
        if (!p) Short(L, s, c);
        if (c == 'y')
          lua_pushinteger(L, int32_t(v32));
        else if (c == 'f')
          lua_pushnumber(L, wire::BitsToFloat(v32));
        else
          lua_pushinteger(L, v32);
        break;
      case 'q':
      case 'X':
      case 'Y':
      case 'F':
        p = wire::ReadFixed64(p, end, &v);
        if (!p) Short(L, s, c);
        if (c == 'F')
          lua_pushnumber(L, wire::BitsToDouble(v));
        else if (c == 'q')
          PushInt64(L, opt.int64, v, false);
        else
          PushInt64(L, opt.int64, v, c == 'Y');
        break;
      default: return luaL_error(L, "invalid formater: '%c'", c);
    }
    s->view.pos = size_t(p - base);
    ++results;
  }
  return results;
}

int SliceResult(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  size_t from, count;
  SubRange(L, 2, s->view.end - s->view.start, lua_Integer(s->view.pos - s->view.start + 1), &from, &count);
  lua_pushlstring(L, count ? s->data + s->view.start + from : "", count);
  return 1;
}

int SliceToHex(lua_State* L) {
  Slice* s = CheckSlice(L, 1);
  size_t from, count;
  SubRange(L, 2, s->view.end - s->view.start, lua_Integer(s->view.pos - s->view.start + 1), &from, &count);
  PushHexString(L, count ? s->data + s->view.start + from : "", count);
  return 1;
}

const luaL_Reg kBufferFuncs[] = {
    {"new", BufferNew},       {"delete", BufferDelete}, {"reset", BufferReset},     {"pack", BufferPack},
    {"result", BufferResult}, {"tohex", BufferToHex},   {"fromhex", BufferFromHex}, {nullptr, nullptr},
};

const luaL_Reg kSliceFuncs[] = {
    {"new", SliceNew},     {"delete", SliceDelete}, {"reset", SliceReset},   {"level", SliceLevel},
    {"enter", SliceEnter}, {"leave", SliceLeave},   {"unpack", SliceUnpack}, {"result", SliceResult},
    {"tohex", SliceToHex}, {nullptr, nullptr},
};

// Creates a module table of funcs (upvalue: the context), callable as its "new",
// and the metatable `meta` whose __index is that table. Leaves the module on the stack.
void MakeModule(lua_State* L, int ctxIdx, const luaL_Reg* funcs, const char* meta, lua_CFunction call,
                lua_CFunction len, lua_CFunction tostr, lua_CFunction gc) {
  lua_createtable(L, 0, 12);
  lua_pushvalue(L, ctxIdx);
  luaL_setfuncs(L, funcs, 1);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, ctxIdx);
  lua_pushcclosure(L, call, 1);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  luaL_newmetatable(L, meta);
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, len);
  lua_setfield(L, -2, "__len");
  lua_pushcfunction(L, tostr);
  lua_setfield(L, -2, "__tostring");
  lua_pushcfunction(L, gc);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
}

}  // namespace

void OpenBufferModules(lua_State* L, int ctxIdx) {
  MakeModule(L, ctxIdx, kBufferFuncs, kBufferMeta, BufferCall, BufferLen, BufferToString, BufferGc);
  lua_setiuservalue(L, ctxIdx, kBufferModule);
  MakeModule(L, ctxIdx, kSliceFuncs, kSliceMeta, SliceCall, SliceLen, SliceToString, SliceGc);
  lua_setiuservalue(L, ctxIdx, kSliceModule);
}

}  // namespace shell::pb
