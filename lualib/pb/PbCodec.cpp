// Lua table <-> wire format. Both directions walk the schema, never per-call
// dictionaries: field names are pushed from the state's interned names table, result
// tables are created with their final sizes, and encoding writes straight into one
// reusable buffer. Errors are raised from frames holding only trivial locals.
//
// Damaged input is read as lua-protobuf reads it: a key that cannot be read ends the
// message quietly (what was decoded so far stays), a value of an unknown field that
// cannot be skipped is passed over from just after its key, and a value of a known
// field that is cut short or of the wrong wire type raises.
#include <bit>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "lualib/pb/PbLua.h"
#include "lualib/pb/PbWire.h"

namespace shell::pb {

namespace {

const char* WireName(int wt) {
  static const char* const kNames[] = {"varint", "64bit", "bytes", "gstart", "gend", "32bit", "<unknown>", "<unknown>"};
  return kNames[wt & 7];
}

// Stands in for a message type that is declared but not loaded: no fields, so its
// values encode and decode as empty messages until the type is loaded.
const Type kUnloaded{};

// A field whose type was removed by pb.clear(type) is passed over by both directions.
inline bool Ignored(const Field* f) { return f->type && f->type->dead; }

// ---------------------------------------------------------------- decoding

struct Decoder {
  lua_State* L;
  Context* ctx;
  const Options* opt;
  Schema* schema;
  const uint8_t* base;
  int names;
  int ctxIdx;  // context userdata, holder of the container metatables
  int stateIdx;
  uint64_t gen;
  int depth;
  bool forceDefaults;
  bool bareTop;  // the outermost message gets no defaults and no hook (pb.unpack)
  bool hooks;    // decode hooks run (the option is on)
  const Type* chain[kMaxDepth + 2];
};

[[noreturn]] void Fail(Decoder* d, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  lua_pushvfstring(d->L, fmt, ap);
  va_end(ap);
  lua_error(d->L);
  __builtin_unreachable();
}

// 1-based offset of p in the decoded bytes, as error messages give it.
inline lua_Integer Off(const Decoder* d, const uint8_t* p) { return lua_Integer(p - d->base) + 1; }

[[noreturn, gnu::noinline]] void BadVarint(Decoder* d, const uint8_t* at) {
  Fail(d, "invalid varint value at offset %I", Off(d, at));
}

[[noreturn, gnu::noinline]] void BadFixed(Decoder* d, const uint8_t* at, int bits) {
  Fail(d, "invalid fixed%d value at offset %I", bits, Off(d, at));
}

[[noreturn, gnu::noinline]] void BadBytes(Decoder* d, const uint8_t* at, const uint8_t* end) {
  uint64_t len = 0;
  const uint8_t* vp = wire::ReadVarint(at, end, &len);
  if (!vp) Fail(d, "invalid bytes length: 0 (at offset %I)", Off(d, at));
  Fail(d, "unfinished bytes (len %I at offset %I)", lua_Integer(len), Off(d, vp));
}

[[noreturn, gnu::noinline]] void Mismatch(Decoder* d, const uint8_t* at, const Field* f, int wt) {
  Fail(d, "type mismatch for %sfield '%s' at offset %I, %s expected for type %s, got %s",
       f->repeated ? "repeated " : "", f->name.c_str(), Off(d, at), WireName(f->wireType), KindName(f->kind),
       WireName(wt));
}

[[noreturn, gnu::noinline]] void NoType(Decoder* d, const Field* f) {
  Fail(d, "unknown type %s (%d)", KindName(f->kind), int(f->kind));
}

// Reads the length of a length-delimited value at p; *vp is where its bytes start.
inline const uint8_t* ReadBytes(Decoder* d, const uint8_t* p, const uint8_t* end, const uint8_t** vp) {
  uint64_t len;
  const uint8_t* q = wire::ReadVarint(p, end, &len);
  if (!q || len > uint64_t(end - q)) BadBytes(d, p, end);
  *vp = q;
  return q + len;
}

// Skips one value of an unknown field (key already read); nullptr when it cannot be
// skipped. A group ends at the end key of its own number.
const uint8_t* SkipField(const uint8_t* p, const uint8_t* end, int wt, uint32_t number, int depth) {
  uint64_t v;
  switch (wt) {
    case wire::Varint: return wire::ReadVarint(p, end, &v);
    case wire::Fixed64: return end - p < 8 ? nullptr : p + 8;
    case wire::Fixed32: return end - p < 4 ? nullptr : p + 4;
    case wire::Bytes:
      p = wire::ReadVarint(p, end, &v);
      if (!p || v > uint64_t(end - p)) return nullptr;
      return p + v;
    case wire::GroupStart:
      if (depth <= 0) return nullptr;
      while (p < end) {
        uint64_t key;
        p = wire::ReadVarint(p, end, &key);
        if (!p) return nullptr;
        const uint32_t n = uint32_t(key) >> 3;
        const int w = int(key & 7);
        if (w == wire::GroupEnd) return n == number ? p : nullptr;
        p = SkipField(p, end, w, n, depth - 1);
        if (!p) return nullptr;
      }
      return nullptr;
    default: return nullptr;
  }
}

const Type* SubMessage(Decoder* d, const Type* t, const Field* f) {
  const Type* sub = f->type;
  if (sub && !sub->defined) return &kUnloaded;
  if (!sub || sub->isEnum)
    Fail(d, "message type '%s' of field '%s' of '%s' is not loaded", f->typeName.c_str(), f->name.c_str(),
         t->name.c_str());
  return sub;
}

inline void PushName(Decoder* d, int ref) { lua_rawgeti(d->L, d->names, ref); }

void CallHook(Decoder* d, const Type* t, int idx);

// Pushes an enum value: its name when known and names are asked for, else the number
// (64-bit, as the int64 option says).
inline void PushEnum(Decoder* d, const Type* et, uint64_t v) {
  const EnumValue* ev = nullptr;
  if (d->opt->enumAsName && et && et->isEnum && int64_t(v) == int64_t(int32_t(v))) ev = et->FindValue(int32_t(v));
  if (ev)
    PushName(d, ev->nameRef);
  else if (d->opt->int64 == Int64Mode::Number)
    lua_pushinteger(d->L, lua_Integer(v));
  else
    PushInt64(d->L, d->opt->int64, v, false);
  if (d->hooks && et && (et->userFlags & kHasHook)) CallHook(d, et, lua_gettop(d->L));
}

inline void PushI64(Decoder* d, uint64_t v, bool isSigned) {
  if (d->opt->int64 == Int64Mode::Number)
    lua_pushinteger(d->L, lua_Integer(v));
  else
    PushInt64(d->L, d->opt->int64, v, isSigned);
}

// Reads a varint: the one-byte case inline, the rest out of line.
[[gnu::always_inline]] inline const uint8_t* Varint(const uint8_t* p, const uint8_t* end, uint64_t* v) {
  if (__builtin_expect(p < end && *p < 0x80, 1)) {
    *v = *p;
    return p + 1;
  }
  return wire::ReadVarint(p, end, v);
}

// Reads one value of f's kind (wire type already checked) and pushes it.
[[gnu::always_inline]] inline const uint8_t* PushScalar(Decoder* d, const Field* f, const uint8_t* p,
                                                        const uint8_t* end) {
  lua_State* L = d->L;
  const uint8_t* at = p;
  uint64_t v;
  uint32_t v32;
  switch (f->kind) {
    case Kind::Int32:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      lua_pushinteger(L, int32_t(v));
      return p;
    case Kind::Uint32:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      lua_pushinteger(L, uint32_t(v));
      return p;
    case Kind::Int64:
    case Kind::Uint64:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      PushI64(d, v, f->kind == Kind::Int64);
      return p;
    case Kind::Sint32:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      lua_pushinteger(L, wire::UnZigZag32(uint32_t(v)));
      return p;
    case Kind::Sint64:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      PushI64(d, uint64_t(wire::UnZigZag64(v)), true);
      return p;
    case Kind::Bool:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      lua_pushboolean(L, v != 0);
      return p;
    case Kind::Enum:
      if (!(p = Varint(p, end, &v))) BadVarint(d, at);
      PushEnum(d, f->type, v);
      return p;
    case Kind::Fixed32:
    case Kind::Sfixed32:
    case Kind::Float:
      if (!(p = wire::ReadFixed32(p, end, &v32))) BadFixed(d, at, 32);
      if (f->kind == Kind::Fixed32)
        lua_pushinteger(L, v32);
      else if (f->kind == Kind::Sfixed32)
        lua_pushinteger(L, int32_t(v32));
      else
        lua_pushnumber(L, wire::BitsToFloat(v32));
      return p;
    case Kind::Fixed64:
    case Kind::Sfixed64:
    case Kind::Double:
      if (!(p = wire::ReadFixed64(p, end, &v))) BadFixed(d, at, 64);
      if (f->kind == Kind::Double)
        lua_pushnumber(L, wire::BitsToDouble(v));
      else
        PushI64(d, v, f->kind == Kind::Sfixed64);
      return p;
    case Kind::String:
    case Kind::Bytes: {
      const uint8_t* vp;
      p = ReadBytes(d, p, end, &vp);
      lua_pushlstring(L, reinterpret_cast<const char*>(vp), size_t(p - vp));
      return p;
    }
    default: NoType(d, f);
  }
}

// Zero value of a kind: 0, 0.0, false, "", the enum default.
void PushZero(Decoder* d, const Field* f) {
  lua_State* L = d->L;
  switch (f->kind) {
    case Kind::Float:
    case Kind::Double: lua_pushnumber(L, 0.0); break;
    case Kind::Bool: lua_pushboolean(L, 0); break;
    case Kind::String:
    case Kind::Bytes: PushName(d, d->schema->EmptyRef()); break;
    case Kind::Enum: {
      const EnumValue* ev = f->type && f->type->isEnum ? f->type->DefaultValue() : nullptr;
      if (!ev)
        lua_pushinteger(L, 0);
      else if (d->opt->enumAsName)
        PushName(d, ev->nameRef);
      else
        lua_pushinteger(L, ev->number);
      break;
    }
    default: lua_pushinteger(L, 0); break;
  }
}

bool PushDeclared(Decoder* d, const Field* f) {
  lua_State* L = d->L;
  if (!f->hasDefault) return false;
  switch (f->kind) {
    case Kind::String:
    case Kind::Bytes: PushName(d, f->defaultRef); break;
    case Kind::Enum: {
      const EnumValue* ev = f->type && f->type->isEnum ? f->type->FindValue(f->defaultText) : nullptr;
      if (ev && !d->opt->enumAsName)
        lua_pushinteger(L, ev->number);
      else
        PushName(d, f->defaultRef);
      break;
    }
    case Kind::Bool: lua_pushboolean(L, f->defBool); break;
    case Kind::Float:
    case Kind::Double: lua_pushnumber(L, f->defNum); break;
    case Kind::Int64:
    case Kind::Sint64:
    case Kind::Sfixed64: PushI64(d, uint64_t(f->defInt), true); break;
    case Kind::Uint64:
    case Kind::Fixed64: PushI64(d, uint64_t(f->defInt), false); break;
    case Kind::Uint32:
    case Kind::Fixed32: lua_pushinteger(L, uint32_t(f->defInt)); break;
    default: lua_pushinteger(L, int32_t(f->defInt)); break;
  }
  return true;
}

void PushFieldDefault(Decoder* d, const Field* f) {
  if (!PushDeclared(d, f)) PushZero(d, f);
}

DefaultsMode ModeFor(const Decoder* d, const Type* t) {
  if (d->forceDefaults) return DefaultsMode::Use;
  DefaultsMode m = d->opt->defaults;
  if (m == DefaultsMode::Auto) return t->proto3 ? DefaultsMode::Use : DefaultsMode::None;
  return m;
}

// Decodes [p, end) into the table at tidx (the top of the stack); a group ends at its
// end key instead. keys, when not 0, is the stack index of t's field names pushed in
// field order. Returns the position after the message.
const uint8_t* DecodeMessage(Decoder* d, const Type* t, const uint8_t* p, const uint8_t* end, int tidx, bool fresh,
                             uint32_t group, int keys = 0);

// Pushes a new table for a message of type sub encoded in [p, end) (end unknown for a
// group: nullptr). When every field gets a value (defaults on) it has a slot per field;
// otherwise a slot per key present, so that a sparse message of a large type stays small.
void NewMessageTable(Decoder* d, const Type* sub, const uint8_t* p, const uint8_t* end) {
  uint32_t hint = sub->tableHint;
  if (hint > 8 && ModeFor(d, sub) != DefaultsMode::Use) {
    uint32_t n = uint32_t(sub->oneofs.size());
    if (!end) {
      n = 8;
    } else {
      while (p < end && n < hint) {
        uint64_t key;
        p = wire::ReadVarint(p, end, &key);
        if (!p) break;
        p = SkipField(p, end, int(key & 7), uint32_t(key) >> 3, 1);
        if (!p) break;
        ++n;
      }
    }
    if (n < hint) hint = n;
  }
  lua_createtable(d->L, 0, int(hint));
}

// Creates the table for a message value at the top of the stack: the existing table
// under the key at kidx when merging, else a new one. Returns whether it is new.
bool PushMessageTable(Decoder* d, const Type* sub, int tidx, int kidx, bool merge, const uint8_t* p,
                      const uint8_t* end) {
  lua_State* L = d->L;
  if (merge) {
    lua_pushvalue(L, kidx);
    if (lua_rawget(L, tidx) == LUA_TTABLE) return false;
    lua_pop(L, 1);
  }
  NewMessageTable(d, sub, p, end);
  return true;
}

void ApplyContainerMeta(Decoder* d, bool isMap);

// Looks a field of t up by number; fields of cleared types count as unknown.
inline const Field* LookupField(const Type* t, uint32_t number, size_t next) {
  const size_t nf = t->fields.size();
  const Field* f = next < nf && t->fields[next].number == number ? &t->fields[next] : t->FindField(number);
  return f && Ignored(f) ? nullptr : f;
}

// Decodes one map entry in [p, end) into the map table at midx.
void DecodeMapEntry(Decoder* d, const Type* t, const Field* f, const uint8_t* p, const uint8_t* end, int midx) {
  lua_State* L = d->L;
  const Type* entry = SubMessage(d, t, f);
  const Field* kf = entry->FindField(1);
  const Field* vf = entry->FindField(2);
  if (!kf || !vf) Fail(d, "map entry type '%s' lacks its key or value", entry->name.c_str());
  lua_pushnil(L);
  lua_pushnil(L);
  int kslot = lua_gettop(L) - 1, vslot = kslot + 1;
  bool haveKey = false, haveValue = false;
  while (p < end) {
    uint64_t key = 0;
    const uint8_t* q = wire::ReadVarint(p, end, &key);
    if (!q) break;
    const uint32_t number = uint32_t(key) >> 3;
    const int wt = int(key & 7);
    const Field* ef = number == 1 ? kf : number == 2 ? vf : nullptr;
    if (ef && Ignored(ef)) ef = nullptr;
    if (!ef) {
      const uint8_t* s = SkipField(q, end, wt, number, kMaxDepth - d->depth);
      p = s ? s : q;
      continue;
    }
    p = q;
    if (wt != ef->wireType) Mismatch(d, p, ef, wt);
    if (ef->kind == Kind::Message) {
      const Type* sub = SubMessage(d, entry, ef);
      const uint8_t* vp;
      p = ReadBytes(d, p, end, &vp);
      NewMessageTable(d, sub, vp, p);
      DecodeMessage(d, sub, vp, p, lua_gettop(L), true, 0);
    } else if (ef->kind == Kind::Group) {
      Fail(d, "group in map entry of '%s'", f->name.c_str());
    } else {
      p = PushScalar(d, ef, p, end);
    }
    lua_replace(L, number == 1 ? kslot : vslot);
    (number == 1 ? haveKey : haveValue) = true;
  }
  if (!haveKey) {
    PushZero(d, kf);
    lua_replace(L, kslot);
  }
  if (!haveValue) {
    if (vf->kind == Kind::Message) {
      const Type* sub = SubMessage(d, entry, vf);
      lua_createtable(L, 0, int(sub->tableHint));
      DecodeMessage(d, sub, nullptr, nullptr, lua_gettop(L), true, 0);
    } else {
      PushZero(d, vf);
    }
    lua_replace(L, vslot);
  }
  lua_rawset(L, midx);
}

// Number of varints in [p, p+n): the bytes without the continuation bit.
inline lua_Integer CountVarints(const uint8_t* p, size_t n) {
  lua_Integer c = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // One bit per final byte, summed by a multiply (no popcount instruction needed).
    c += lua_Integer((((~w & 0x8080808080808080ull) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; n; --n) c += *p++ < 0x80;
  return c;
}

// Decodes the run of consecutive occurrences of repeated field f that starts with the
// value after the key at `from`; returns the position after the run. With `create` the
// table is made with the run's size (encoders write a repeated field in one run);
// otherwise the run is appended to the table already under the field's name.
const uint8_t* DecodeRepeated(Decoder* d, const Type* t, const Field* f, const uint8_t* from, const uint8_t* end,
                              int tidx, bool create) {
  lua_State* L = d->L;
  const bool isMap = f->IsMap();
  const int natural = f->wireType;
  const bool packable = f->packable;

  // Pass 1: find the run, count its elements and check that every value is whole, so
  // that pass 2 reads without checks. The first key is already known to be f's.
  lua_Integer count = 0;
  const uint8_t* q = from;
  uint64_t key = 0;
  const uint8_t* k = wire::ReadVarint(q, end, &key);
  for (;;) {
    q = k;
    const int wt = int(key & 7);
    if (packable && wt == wire::Bytes) {
      const uint8_t* vp;
      q = ReadBytes(d, q, end, &vp);
      const size_t len = size_t(q - vp);
      // A value cut short at the end is found by pass 2, which raises there.
      if (natural == wire::Varint)
        count += CountVarints(vp, len);
      else
        count += lua_Integer(len / (natural == wire::Fixed32 ? 4 : 8));
    } else {
      if (wt != natural) Mismatch(d, q, f, wt);
      ++count;
      const uint8_t* at = q;
      switch (natural) {
        case wire::Varint: {
          uint64_t v;
          if (!(q = wire::ReadVarint(q, end, &v))) BadVarint(d, at);
          break;
        }
        case wire::Fixed32:
          if (end - q < 4) BadFixed(d, at, 32);
          q += 4;
          break;
        case wire::Fixed64:
          if (end - q < 8) BadFixed(d, at, 64);
          q += 8;
          break;
        case wire::Bytes: {
          const uint8_t* vp;
          q = ReadBytes(d, q, end, &vp);
          break;
        }
        case wire::GroupStart:
          if (!(q = SkipField(q, end, wt, f->number, kMaxDepth - d->depth)))
            Fail(d, "unterminated group %d in message '%s'", int(f->number), t->name.c_str());
          break;
        default: NoType(d, f);
      }
    }
    if (q >= end) break;
    k = wire::ReadVarint(q, end, &key);
    if (!k || (uint32_t(key) >> 3) != f->number || (key & 7) == wire::GroupEnd) break;
  }
  const uint8_t* runEnd = q;

  // The table.
  PushName(d, f->nameRef);
  const int kidx = lua_gettop(L);
  lua_Integer n = 0;
  if (!create) {
    lua_pushvalue(L, kidx);
    if (lua_rawget(L, tidx) == LUA_TTABLE) {
      if (!isMap) n = lua_Integer(lua_rawlen(L, -1));
    } else {
      lua_pop(L, 1);
      create = true;
    }
  }
  if (create) {
    const int sz = count > 0x7fffffff ? 0x7fffffff : int(count);
    lua_createtable(L, isMap ? 0 : sz, isMap ? sz : 0);
    ApplyContainerMeta(d, isMap);
    lua_pushvalue(L, kidx);
    lua_pushvalue(L, kidx + 1);
    lua_rawset(L, tidx);
  }
  const int aidx = kidx + 1;

  // Pass 2: decode the run (validated by pass 1).
  const Type* sub = nullptr;
  int keys = 0;
  if (f->kind == Kind::Message || f->kind == Kind::Group) {
    sub = SubMessage(d, t, f);
    // Every element stores its fields under the same names: push them once.
    if (!isMap && lua_checkstack(L, int(sub->fields.size()) + 16)) {
      keys = aidx + 1;
      for (const Field& sf : sub->fields) PushName(d, sf.nameRef);
    }
  }
  const int elem = lua_gettop(L) + 1;
  for (q = from; q < runEnd;) {
    q = wire::ReadVarint(q, runEnd, &key);
    const int wt = int(key & 7);
    if (wt == wire::Bytes && packable) {
      const uint8_t* vp;
      const uint8_t* ve = ReadBytes(d, q, runEnd, &vp);
      while (vp < ve) {
        vp = PushScalar(d, f, vp, ve);
        lua_rawseti(L, aidx, ++n);
      }
      q = ve;
    } else if (isMap) {
      const uint8_t* vp;
      q = ReadBytes(d, q, runEnd, &vp);
      DecodeMapEntry(d, t, f, vp, q, aidx);
    } else if (f->kind == Kind::Message) {
      const uint8_t* vp;
      q = ReadBytes(d, q, runEnd, &vp);
      NewMessageTable(d, sub, vp, q);
      DecodeMessage(d, sub, vp, q, elem, true, 0, keys);
      lua_rawseti(L, aidx, ++n);
    } else if (f->kind == Kind::Group) {
      NewMessageTable(d, sub, q, nullptr);
      q = DecodeMessage(d, sub, q, runEnd, elem, true, f->number, keys);
      lua_rawseti(L, aidx, ++n);
    } else {
      q = PushScalar(d, f, q, runEnd);
      lua_rawseti(L, aidx, ++n);
    }
  }
  lua_settop(L, kidx - 1);
  return runEnd;
}

// Sets msg[oneof] = member name, dropping a different member set before.
void SetOneof(Decoder* d, const Type* t, const Field* f, int tidx) {
  lua_State* L = d->L;
  const Oneof& o = t->oneofs[size_t(f->oneof)];
  PushName(d, o.nameRef);
  lua_pushvalue(L, -1);
  if (lua_rawget(L, tidx) == LUA_TSTRING) {
    int prev = lua_gettop(L);
    for (uint32_t m : o.members) {
      const Field& other = t->fields[m];
      if (&other == f) continue;
      PushName(d, other.nameRef);
      if (lua_rawequal(L, -1, prev)) {
        lua_pushnil(L);
        lua_rawset(L, tidx);
        break;
      }
      lua_pop(L, 1);
    }
    lua_settop(L, prev);
  }
  lua_pop(L, 1);
  PushName(d, f->nameRef);
  lua_rawset(L, tidx);
}

bool InChain(const Decoder* d, const Type* t) {
  for (int i = 1; i <= d->depth; ++i)
    if (d->chain[i] == t) return true;
  return false;
}

// Sets the defaults of the fields not seen, as the options say for t.
void FillDefaults(Decoder* d, const Type* t, int tidx, bool fresh, const uint64_t* seen) {
  lua_State* L = d->L;
  const DefaultsMode mode = ModeFor(d, t);
  const bool use = mode == DefaultsMode::Use;
  const bool arrays = use || mode == DefaultsMode::Metatable || d->opt->defaultArray;
  if (use || arrays || d->opt->defaultMessage) {
    for (size_t i = 0; i < t->fields.size(); ++i) {
      if (seen[i >> 6] & (uint64_t(1) << (i & 63))) continue;
      const Field* f = &t->fields[i];
      if (Ignored(f)) continue;
      bool isMessage = f->kind == Kind::Message || f->kind == Kind::Group;
      if (f->repeated) {
        if (!arrays) continue;
      } else if (isMessage) {
        if (!d->opt->defaultMessage || f->oneof >= 0 || !f->type || !f->type->defined || f->type->isEnum ||
            InChain(d, f->type))
          continue;
      } else if (!use || f->oneof >= 0 || f->proto3Optional || (!t->proto3 && !f->hasDefault)) {
        continue;
      }
      PushName(d, f->nameRef);
      if (!fresh) {
        lua_pushvalue(L, -1);
        if (lua_rawget(L, tidx) != LUA_TNIL) {
          lua_pop(L, 2);
          continue;
        }
        lua_pop(L, 1);
      }
      if (f->repeated) {
        lua_createtable(L, 0, 0);
        ApplyContainerMeta(d, f->IsMap());
      } else if (isMessage) {
        lua_createtable(L, 0, int(f->type->tableHint));
        DecodeMessage(d, f->type, nullptr, nullptr, lua_gettop(L), true, 0);
      } else {
        PushFieldDefault(d, f);
      }
      lua_rawset(L, tidx);
    }
  }
  if (mode == DefaultsMode::Metatable && t != &kUnloaded) {
    PushDefaults(L, d->ctx, d->stateIdx, t);
    lua_setmetatable(L, tidx);
  }
}

// Replaces the value at idx by what the decode hook of t returns, unless it returns nil.
void CallHook(Decoder* d, const Type* t, int idx) {
  lua_State* L = d->L;
  lua_getiuservalue(L, d->stateIdx, kHooks);
  PushName(d, t->nameRef);
  if (lua_rawget(L, -2) != LUA_TFUNCTION) {
    lua_pop(L, 2);
    return;
  }
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  if (d->schema->Generation() != d->gen) Fail(d, "the schema changed inside a decode hook");
  if (!lua_isnil(L, -1))
    lua_replace(L, idx);
  else
    lua_pop(L, 1);
  lua_pop(L, 1);
}

const uint8_t* DecodeMessage(Decoder* d, const Type* t, const uint8_t* p, const uint8_t* end, int tidx, bool fresh,
                             uint32_t group, int keys) {
  lua_State* L = d->L;
  if (d->depth >= kMaxDepth) Fail(d, "message nesting too deep at offset %I", p ? Off(d, p) : lua_Integer(0));
  // Room for the next four levels (each uses fewer than 16 slots).
  if ((d->depth & 3) == 0 && !lua_checkstack(L, 64)) Fail(d, "stack overflow decoding '%s'", t->name.c_str());
  d->chain[++d->depth] = t;
  const int top = tidx;  // callers push the table last
  const size_t nf = t->fields.size();
  uint64_t small[4] = {0, 0, 0, 0};
  uint64_t* seen = small;
  if (nf > 256) {
    size_t words = (nf + 63) / 64;
    seen = static_cast<uint64_t*>(lua_newuserdatauv(L, words * sizeof(uint64_t), 0));
    std::memset(seen, 0, words * sizeof(uint64_t));
  }
  const int names = d->names;
  const int kidx = top + 1 + (seen != small);  // slot of a field name while its value is decoded
  size_t seenCount = 0;
  bool ended = group == 0;
  // Encoders write fields in number order: try the field after the last one first.
  size_t next = 0;
  while (p < end) {
    uint64_t key = 0;
    const uint8_t* q = Varint(p, end, &key);
    if (!q) {  // a key that cannot be read ends the message
      p = end;
      break;
    }
    const uint32_t number = uint32_t(key) >> 3;
    const int wt = int(key & 7);
    if (wt == wire::GroupEnd && group != 0 && number == group) {
      p = q;
      ended = true;
      break;
    }
    const Field* f = LookupField(t, number, next);
    if (!f) {
      const uint8_t* s = SkipField(q, end, wt, number, kMaxDepth - d->depth);
      p = s ? s : q;
      continue;
    }
    const uint32_t fi = f->index;
    next = fi + 1;
    const uint64_t bit = uint64_t(1) << (fi & 63);
    const bool was = (seen[fi >> 6] & bit) != 0;
    if (!was) {
      seen[fi >> 6] |= bit;
      ++seenCount;
    }
    if (f->repeated) {
      p = DecodeRepeated(d, t, f, p, end, tidx, fresh && !was);
      continue;
    }
    p = q;
    if (keys)
      lua_pushvalue(L, keys + int(fi));
    else
      lua_rawgeti(L, names, f->nameRef);
    if (wt != f->wireType) Mismatch(d, p, f, wt);
    if (f->kind == Kind::Message) {
      const Type* sub = SubMessage(d, t, f);
      const uint8_t* vp;
      p = ReadBytes(d, p, end, &vp);
      bool isNew = PushMessageTable(d, sub, tidx, kidx, !fresh || was, vp, p);
      DecodeMessage(d, sub, vp, p, kidx + 1, isNew, 0);
    } else if (f->kind == Kind::Group) {
      const Type* sub = SubMessage(d, t, f);
      bool isNew = PushMessageTable(d, sub, tidx, kidx, !fresh || was, p, nullptr);
      p = DecodeMessage(d, sub, p, end, kidx + 1, isNew, number);
    } else {
      p = PushScalar(d, f, p, end);
    }
    lua_rawset(L, tidx);
    if (f->oneof >= 0) SetOneof(d, t, f, tidx);
  }
  if (!ended) Fail(d, "unterminated group %d in message '%s'", int(group), t->name.c_str());
  if ((seenCount < nf || d->opt->defaults == DefaultsMode::Metatable) && !(d->bareTop && d->depth == 1))
    FillDefaults(d, t, tidx, fresh, seen);
  lua_settop(L, top);
  if (d->hooks && (t->userFlags & kHasHook) && !(d->bareTop && d->depth == 1)) CallHook(d, t, tidx);
  --d->depth;
  return p;
}

void ApplyContainerMeta(Decoder* d, bool isMap) {
  lua_State* L = d->L;
  if (!(isMap ? d->ctx->hasMapMeta : d->ctx->hasArrayMeta)) return;
  if (lua_getiuservalue(L, d->ctxIdx, isMap ? kMapMeta : kArrayMeta) == LUA_TTABLE)
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

// ---------------------------------------------------------------- encoding

struct Encoder {
  lua_State* L;
  Context* ctx;
  const Options* opt;
  Schema* schema;
  Bytes* b;
  bool* busy;
  int names;
  int stateIdx;
  uint64_t gen;
  int depth;
  int arg;  // when not 0, errors are reported as errors of this argument (pb.pack)
};

[[noreturn]] void EFail(Encoder* e, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char* msg = lua_pushvfstring(e->L, fmt, ap);
  va_end(ap);
  if (e->busy) *e->busy = false;
  if (e->arg) luaL_argerror(e->L, e->arg, msg);
  lua_error(e->L);
  __builtin_unreachable();
}

inline uint8_t* Room(Encoder* e, size_t n) {
  Bytes* b = e->b;
  if (b->cap - b->size < n && !BytesReserve(e->L, b, n)) EFail(e, "not enough memory");
  return reinterpret_cast<uint8_t*>(b->data) + b->size;
}

inline void Advance(Encoder* e, uint8_t* to) { e->b->size = size_t(to - reinterpret_cast<uint8_t*>(e->b->data)); }

// Writes the length of the value that starts after the 1-byte placeholder at lenPos.
void FixLength(Encoder* e, size_t lenPos) {
  Bytes* b = e->b;
  size_t len = b->size - lenPos - 1;
  if (len < 0x80) {
    b->data[lenPos] = char(len);
    return;
  }
  size_t k = wire::VarintSize(len);
  Room(e, k - 1);
  std::memmove(b->data + lenPos + k, b->data + lenPos + 1, len);
  wire::WriteVarint(reinterpret_cast<uint8_t*>(b->data) + lenPos, len);
  b->size += k - 1;
}

const Type* ESubMessage(Encoder* e, const Type* t, const Field* f) {
  const Type* sub = f->type;
  if (sub && !sub->defined) return &kUnloaded;
  if (!sub || sub->isEnum)
    EFail(e, "message type '%s' of field '%s' of '%s' is not loaded", f->typeName.c_str(), f->name.c_str(),
          t->name.c_str());
  return sub;
}

// Replaces the value at v by what the encode hook of type ht returns, if anything.
void CallEncHook(Encoder* e, const Type* ht, int v) {
  lua_State* L = e->L;
  lua_getiuservalue(L, e->stateIdx, kEncHooks);
  lua_rawgeti(L, e->names, ht->nameRef);
  if (lua_rawget(L, -2) != LUA_TFUNCTION) {
    lua_pop(L, 2);
    return;
  }
  lua_pushvalue(L, v);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    if (e->busy) *e->busy = false;
    lua_error(L);
  }
  if (e->schema->Generation() != e->gen) EFail(e, "the schema changed inside an encode hook");
  if (!lua_isnil(L, -1))
    lua_replace(L, v);
  else
    lua_pop(L, 1);
  lua_pop(L, 1);
}

inline void MaybeEncHook(Encoder* e, const Type* ht, int v) {
  if (e->opt->encHooks && ht && (ht->userFlags & kHasEncHook)) CallEncHook(e, ht, v);
}

[[noreturn, gnu::noinline]] void IntegerError(Encoder* e, const Field* f, int v) {
  if (lua_type(e->L, v) == LUA_TNUMBER)
    EFail(e, "number has no integer representation for field '%s'", f->name.c_str());
  EFail(e, "number/'#number' expected for field '%s', got %s", f->name.c_str(), luaL_typename(e->L, v));
}

[[gnu::noinline]] uint64_t ToIntegerSlow(Encoder* e, const Field* f, int v) {
  uint64_t out;
  if (!ToInt64(e->L, v, &out)) IntegerError(e, f, v);
  return out;
}

inline uint64_t ToInteger(Encoder* e, const Field* f, int v) {
  int isnum;
  lua_Integer i = lua_tointegerx(e->L, v, &isnum);
  if (__builtin_expect(isnum, 1)) return uint64_t(i);
  return ToIntegerSlow(e, f, v);
}

double ToNumber(Encoder* e, const Field* f, int v) {
  int isnum;
  lua_Number n = lua_tonumberx(e->L, v, &isnum);
  if (!isnum) EFail(e, "number expected for field '%s', got %s", f->name.c_str(), luaL_typename(e->L, v));
  return n;
}

// An enum value: a value name of the enum, or a number ("#" text included).
[[gnu::noinline]] uint64_t EnumNumber(Encoder* e, const Field* f, int v) {
  lua_State* L = e->L;
  const int ty = lua_type(L, v);
  if (ty == LUA_TSTRING) {
    size_t n;
    const char* s = lua_tolstring(L, v, &n);
    const EnumValue* ev = f->type && f->type->isEnum ? f->type->FindValue(std::string_view(s, n)) : nullptr;
    if (ev) return uint64_t(int64_t(ev->number));
    uint64_t out;
    if (ToInt64(L, v, &out)) return out;
    EFail(e, "can not encode unknown enum '%s' at field '%s'", s, f->name.c_str());
  }
  if (ty == LUA_TNUMBER) {
    uint64_t out;
    if (ToInt64(L, v, &out)) return out;
    EFail(e, "number has no integer representation for field '%s'", f->name.c_str());
  }
  EFail(e, "number/string expected at enum field '%s', got %s", f->name.c_str(), luaL_typename(L, v));
}

// The wire payload of a scalar value of f's kind: the varint value or the fixed bits.
[[gnu::always_inline]] inline uint64_t ScalarBits(Encoder* e, const Field* f, int v) {
  switch (f->kind) {
    case Kind::Int32: return uint64_t(int64_t(int32_t(ToInteger(e, f, v))));
    case Kind::Uint32:
    case Kind::Fixed32:
    case Kind::Sfixed32: return uint32_t(ToInteger(e, f, v));
    case Kind::Int64:
    case Kind::Uint64:
    case Kind::Fixed64:
    case Kind::Sfixed64: return ToInteger(e, f, v);
    case Kind::Sint32: return wire::ZigZag32(int32_t(ToInteger(e, f, v)));
    case Kind::Sint64: return wire::ZigZag64(int64_t(ToInteger(e, f, v)));
    case Kind::Bool: return lua_toboolean(e->L, v) ? 1 : 0;
    case Kind::Enum: MaybeEncHook(e, f->type, v); return EnumNumber(e, f, v);
    case Kind::Float: return wire::FloatToBits(float(ToNumber(e, f, v)));
    case Kind::Double: return wire::DoubleToBits(ToNumber(e, f, v));
    default: EFail(e, "unknown type %s (%d)", KindName(f->kind), int(f->kind));
  }
}

inline uint8_t* PutBits(uint8_t* p, int wt, uint64_t x) {
  if (wt == wire::Varint) return wire::WriteVarint(p, x);
  if (wt == wire::Fixed32) return wire::WriteFixed32(p, uint32_t(x));
  return wire::WriteFixed64(p, x);
}

// Writes f's key; Room must have reserved 5 bytes for it.
inline uint8_t* PutKey(uint8_t* p, const uint8_t* key, uint8_t len) {
  std::memcpy(p, key, 5);
  return p + len;
}

// keys, when not 0, is the stack index of t's field names pushed in field order.
void EncodeMessage(Encoder* e, const Type* t, int idx, int keys = 0);

// Writes a message or group field for the value at v, of Lua type ty. An empty table
// is written too (key and zero length): the message is present.
[[gnu::noinline]] void EncodeSubMessage(Encoder* e, const Type* t, const Field* f, int v, int ty, int keys = 0) {
  lua_State* L = e->L;
  const Type* sub = ESubMessage(e, t, f);
  if (e->opt->encHooks && (sub->userFlags & kHasEncHook)) {
    CallEncHook(e, sub, v);
    ty = lua_type(L, v);
  }
  if (ty != LUA_TTABLE) EFail(e, "table expected at field '%s', got %s", f->name.c_str(), luaL_typename(L, v));
  uint8_t* p = PutKey(Room(e, 5 + 1), f->tag, f->tagLen);
  if (f->kind == Kind::Group) {
    Advance(e, p);
    EncodeMessage(e, sub, v, keys);
    p = Room(e, 5);
    Advance(e, wire::WriteVarint(p, (uint64_t(f->number) << 3) | wire::GroupEnd));
  } else {
    Advance(e, p + 1);
    size_t lenPos = e->b->size - 1;
    EncodeMessage(e, sub, v, keys);
    FixLength(e, lenPos);
  }
}

[[noreturn, gnu::noinline]] void StringError(Encoder* e, const Field* f, int v) {
  EFail(e, "string expected for field '%s', got %s", f->name.c_str(), luaL_typename(e->L, v));
}

// Writes field f (key and value) for the value at v, of Lua type ty. skipZero drops
// zero scalars. Leaves the stack as it found it.
[[gnu::always_inline]] inline void EncodeField(Encoder* e, const Type* t, const Field* f, int v, int ty,
                                               bool skipZero) {
  switch (f->kind) {
    case Kind::Message:
    case Kind::Group: EncodeSubMessage(e, t, f, v, ty); return;
    case Kind::String:
    case Kind::Bytes: {
      if (ty != LUA_TSTRING) StringError(e, f, v);
      size_t n;
      const char* s = lua_tolstring(e->L, v, &n);
      if (skipZero && n == 0) return;
      uint8_t* p = PutKey(Room(e, 5 + wire::kMaxVarint + n), f->tag, f->tagLen);
      p = wire::WriteVarint(p, n);
      std::memcpy(p, s, n);
      Advance(e, p + n);
      return;
    }
    default: {
      uint64_t x = ScalarBits(e, f, v);
      if (skipZero && x == 0) return;
      uint8_t* p = PutKey(Room(e, 5 + wire::kMaxVarint), f->tag, f->tagLen);
      Advance(e, PutBits(p, f->wireType, x));
      return;
    }
  }
}

// Elements are left on the stack and popped in batches of this many.
constexpr int kBatch = 32;

void EncodeArray(Encoder* e, const Type* t, const Field* f, int v) {
  lua_State* L = e->L;
  if (!lua_checkstack(L, kBatch + 8)) EFail(e, "stack overflow encoding '%s'", t->name.c_str());
  const int base = lua_gettop(L);
  int top = base;
  if (f->packed) {
    // Written even when empty: the key and a zero length.
    const int wt = f->wireType;
    uint8_t* p = Room(e, 5 + 1);
    std::memcpy(p, f->packedTag, 5);
    Advance(e, p + f->packedTagLen + 1);
    const size_t lenPos = e->b->size - 1;
    for (lua_Integer i = 1;; ++i) {
      if (top - base >= kBatch) lua_settop(L, top = base);
      ++top;
      if (lua_rawgeti(L, v, i) == LUA_TNIL) break;
      uint64_t x = ScalarBits(e, f, top);
      Advance(e, PutBits(Room(e, wire::kMaxVarint), wt, x));
    }
    lua_settop(L, base);
    FixLength(e, lenPos);
    return;
  }
  if (f->kind == Kind::Message || f->kind == Kind::Group) {
    // Every element looks its fields up by the same names: push them once.
    const Type* sub = ESubMessage(e, t, f);
    const int nf = int(sub->fields.size());
    if (!lua_checkstack(L, nf)) EFail(e, "stack overflow encoding '%s'", t->name.c_str());
    for (const Field& sf : sub->fields) lua_rawgeti(L, e->names, sf.nameRef);
    const int keys = base + 1;
    const int elems = base + nf;
    top = elems;
    for (lua_Integer i = 1;; ++i) {
      if (top - elems >= kBatch) lua_settop(L, top = elems);
      ++top;
      int ty = lua_rawgeti(L, v, i);
      if (ty == LUA_TNIL) break;
      EncodeSubMessage(e, t, f, top, ty, keys);
    }
    lua_settop(L, base);
    return;
  }
  for (lua_Integer i = 1;; ++i) {
    if (top - base >= kBatch) lua_settop(L, top = base);
    ++top;
    int ty = lua_rawgeti(L, v, i);
    if (ty == LUA_TNIL) break;
    EncodeField(e, t, f, top, ty, false);
  }
  lua_settop(L, base);
}

void EncodeMap(Encoder* e, const Type* t, const Field* f, int v) {
  lua_State* L = e->L;
  const Type* entry = ESubMessage(e, t, f);
  const Field* kf = entry->FindField(1);
  const Field* vf = entry->FindField(2);
  if (!kf || !vf) EFail(e, "map entry type '%s' lacks its key or value", entry->name.c_str());
  if (!lua_checkstack(L, 8)) EFail(e, "stack overflow encoding '%s'", t->name.c_str());
  lua_pushnil(L);
  while (lua_next(L, v)) {
    const int kidx = lua_gettop(L) - 1;
    uint8_t* p = PutKey(Room(e, 5 + 1), f->tag, f->tagLen);
    Advance(e, p + 1);
    const size_t lenPos = e->b->size - 1;
    // The key is converted in place by lua_tolstring: work on a copy, never on the
    // key lua_next walks with.
    const int kty = lua_type(L, kidx);
    lua_pushvalue(L, kidx);
    EncodeField(e, entry, kf, kidx + 2, kty, false);
    EncodeField(e, entry, vf, kidx + 1, lua_type(L, kidx + 1), false);
    FixLength(e, lenPos);
    lua_settop(L, kidx);
  }
}

// Writes field f for the value at v (not nil), of Lua type ty.
inline void EncodeAnyField(Encoder* e, const Type* t, const Field& f, int v, int ty, bool skipZero) {
  if (f.repeated) {
    if (ty != LUA_TTABLE) EFail(e, "table expected at field '%s', got %s", f.name.c_str(), luaL_typename(e->L, v));
    if (f.IsMap())
      EncodeMap(e, t, &f, v);
    else
      EncodeArray(e, t, &f, v);
  } else {
    EncodeField(e, t, &f, v, ty, skipZero && f.implicitPresence);
  }
}

void EncodeMessage(Encoder* e, const Type* t, int idx, int keys) {
  lua_State* L = e->L;
  if (e->depth >= kMaxDepth)
    EFail(e, "message nesting too deep encoding '%s' (a table containing itself?)", t->name.c_str());
  const int nf = int(t->fields.size());
  if (!lua_checkstack(L, nf + 8)) EFail(e, "stack overflow encoding '%s'", t->name.c_str());
  ++e->depth;
  const bool skipZero = !e->opt->encodeDefaults;
  const int names = e->names;
  const int base = lua_gettop(L);
  // Each field's value stays in its own slot until the message is done.
  int v = base;
  int k = keys;
  for (const Field& f : t->fields) {
    if (keys)
      lua_pushvalue(L, k++);
    else
      lua_rawgeti(L, names, f.nameRef);
    const int ty = lua_rawget(L, idx);
    ++v;
    if (ty == LUA_TNIL || Ignored(&f)) continue;
    EncodeAnyField(e, t, f, v, ty, skipZero);
  }
  lua_settop(L, base);
  --e->depth;
}

void InitEncoder(Encoder* e, lua_State* L, Context* ctx, int stateIdx, Bytes* out, bool* busy) {
  StateBox* box = static_cast<StateBox*>(lua_touserdata(L, stateIdx));
  FlushNames(L, stateIdx);
  lua_checkstack(L, 8);
  e->L = L;
  e->ctx = ctx;
  e->opt = &ctx->opt;
  e->schema = box->schema;
  e->b = out;
  e->busy = busy;
  lua_getiuservalue(L, stateIdx, kNames);
  e->names = lua_gettop(L);
  e->stateIdx = stateIdx;
  e->gen = box->schema->Generation();
  e->depth = 0;
  e->arg = 0;
}

void InitDecoder(Decoder* d, lua_State* L, Context* ctx, int stateIdx, const uint8_t* base, int flags) {
  StateBox* box = static_cast<StateBox*>(lua_touserdata(L, stateIdx));
  FlushNames(L, stateIdx);
  lua_checkstack(L, 8);
  d->L = L;
  d->ctx = ctx;
  d->opt = &ctx->opt;
  d->schema = box->schema;
  d->base = base;
  PushContext(L);
  d->ctxIdx = lua_gettop(L);
  lua_getiuservalue(L, stateIdx, kNames);
  d->names = lua_gettop(L);
  d->stateIdx = stateIdx;
  d->gen = box->schema->Generation();
  d->depth = 0;
  d->forceDefaults = (flags & kDecodeAllDefaults) != 0;
  d->bareTop = (flags & kDecodeBareTop) != 0;
  d->hooks = ctx->opt.hooks;
}

void DecodeUnprotected(lua_State* L, Context* ctx, int stateIdx, const Type* t, const char* p, size_t n, int tableIdx,
                       int flags) {
  Decoder d;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  InitDecoder(&d, L, ctx, stateIdx, b, flags);
  if (tableIdx)
    lua_pushvalue(L, tableIdx);
  else
    NewMessageTable(&d, t, b, b + n);
  DecodeMessage(&d, t, b, b + n, lua_gettop(L), tableIdx == 0, 0);
  lua_replace(L, d.ctxIdx);
  lua_settop(L, d.ctxIdx);
}

// A decode run with the collector held, in a protected call so that it is started
// again whatever happens.
struct HeldDecode {
  Context* ctx;
  const Type* t;
  const char* p;
  size_t n;
  bool table;
  int flags;
};

// Arguments: the HeldDecode, the state, the table to fill or nil.
int DecodeHeld(lua_State* L) {
  const HeldDecode* h = static_cast<const HeldDecode*>(lua_touserdata(L, 1));
  DecodeUnprotected(L, h->ctx, 2, h->t, h->p, h->n, h->table ? 3 : 0, h->flags);
  return 1;
}

// Whether to decode n bytes with the collector held. While a long result is being
// built, each collection cycle marks all of it again (and the generational collector
// promotes it and falls back to full collections), so the cost per element grows with
// the length of the message; held, the result is marked once, when it is complete.
// The restart costs a collection step, which small messages would not otherwise meet.
bool HoldCollector(lua_State* L, size_t n) {
  constexpr size_t kMinBytes = 16 << 10;
  return n >= kMinBytes && lua_gc(L, LUA_GCISRUNNING);
}

}  // namespace

void Decode(lua_State* L, Context* ctx, int stateIdx, const Type* t, const char* p, size_t n, int tableIdx, int flags) {
  stateIdx = lua_absindex(L, stateIdx);
  if (tableIdx) tableIdx = lua_absindex(L, tableIdx);
  // Hooks may run any script, whose garbage the collector must see.
  if (ctx->opt.hooks || !HoldCollector(L, n)) {
    DecodeUnprotected(L, ctx, stateIdx, t, p, n, tableIdx, flags);
    return;
  }
  HeldDecode h{ctx, t, p, n, tableIdx != 0, flags};
  lua_checkstack(L, 4);
  lua_pushcfunction(L, DecodeHeld);
  lua_pushlightuserdata(L, &h);
  lua_pushvalue(L, stateIdx);
  if (tableIdx)
    lua_pushvalue(L, tableIdx);
  else
    lua_pushnil(L);
  lua_gc(L, LUA_GCSTOP);
  const int status = lua_pcall(L, 3, 1, 0);
  lua_gc(L, LUA_GCRESTART);
  if (status != LUA_OK) lua_error(L);
}

void Encode(lua_State* L, Context* ctx, int stateIdx, const Type* t, int valueIdx, Bytes* out, bool* busy) {
  stateIdx = lua_absindex(L, stateIdx);
  valueIdx = lua_absindex(L, valueIdx);
  Encoder e;
  InitEncoder(&e, L, ctx, stateIdx, out, busy);
  lua_pushvalue(L, valueIdx);
  int v = lua_gettop(L);
  MaybeEncHook(&e, t, v);
  if (lua_type(L, v) != LUA_TTABLE)
    EFail(&e, "table expected to encode '%s', got %s", t->name.c_str(), luaL_typename(L, v));
  EncodeMessage(&e, t, v);
  lua_settop(L, e.names - 1);
}

void EncodeFields(lua_State* L, Context* ctx, int stateIdx, const Type* t, int first, int count, Bytes* out,
                  bool* busy) {
  stateIdx = lua_absindex(L, stateIdx);
  Encoder e;
  InitEncoder(&e, L, ctx, stateIdx, out, busy);
  const bool skipZero = !ctx->opt.encodeDefaults;
  for (int i = 0; i < count && size_t(i) < t->fields.size(); ++i) {
    const Field& f = t->fields[size_t(i)];
    const int v = first + i;
    const int ty = lua_type(L, v);
    if (ty == LUA_TNIL || Ignored(&f)) continue;
    e.arg = v;
    EncodeAnyField(&e, t, f, v, ty, skipZero);
  }
  lua_settop(L, e.names - 1);
}

void PushDefaults(lua_State* L, Context* ctx, int stateIdx, const Type* t) {
  stateIdx = lua_absindex(L, stateIdx);
  FlushNames(L, stateIdx);
  lua_getiuservalue(L, stateIdx, kDefaults);
  lua_getiuservalue(L, stateIdx, kNames);
  lua_rawgeti(L, -1, t->nameRef);
  if (lua_rawget(L, -3) == LUA_TTABLE) {
    lua_replace(L, -3);
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  Decoder d;
  d.L = L;
  d.ctx = ctx;
  d.opt = &ctx->opt;
  d.schema = static_cast<StateBox*>(lua_touserdata(L, stateIdx))->schema;
  d.base = nullptr;
  d.names = lua_gettop(L);
  d.ctxIdx = 0;
  d.stateIdx = stateIdx;
  d.gen = d.schema->Generation();
  d.depth = 0;
  d.forceDefaults = true;
  d.bareTop = false;
  d.hooks = false;
  lua_createtable(L, 0, int(t->fields.size()));
  for (const Field& f : t->fields) {
    if (f.repeated || f.oneof >= 0 || f.proto3Optional || f.kind == Kind::Message || f.kind == Kind::Group) continue;
    if (!t->proto3 && !f.hasDefault) continue;  // proto2: only declared defaults
    PushName(&d, f.nameRef);
    PushFieldDefault(&d, &f);
    lua_rawset(L, -3);
  }
  // The table serves as the metatable of decoded messages (use_default_metatable).
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  // cache[name] = table
  lua_rawgeti(L, d.names, t->nameRef);
  lua_pushvalue(L, -2);
  lua_rawset(L, d.names - 1);
  lua_replace(L, d.names - 1);
  lua_pop(L, 1);
}

namespace {
// A decoder over the state at `stateIdx` with its names table pushed (at d.names), for
// pushing single field values outside a message decode; the caller removes d.names.
Decoder FieldDecoder(lua_State* L, Context* ctx, int stateIdx) {
  stateIdx = lua_absindex(L, stateIdx);
  FlushNames(L, stateIdx);
  lua_getiuservalue(L, stateIdx, kNames);
  Decoder d;
  d.L = L;
  d.ctx = ctx;
  d.opt = &ctx->opt;
  d.schema = static_cast<StateBox*>(lua_touserdata(L, stateIdx))->schema;
  d.base = nullptr;
  d.names = lua_gettop(L);
  d.ctxIdx = 0;
  d.stateIdx = stateIdx;
  d.gen = d.schema->Generation();
  d.depth = 0;
  d.forceDefaults = false;
  d.bareTop = false;
  d.hooks = false;
  return d;
}
}  // namespace

void PushValueDefault(lua_State* L, Context* ctx, int stateIdx, const Field* f) {
  Decoder d = FieldDecoder(L, ctx, stateIdx);
  PushFieldDefault(&d, f);
  lua_remove(L, d.names);
}

bool PushDeclaredDefault(lua_State* L, Context* ctx, int stateIdx, const Field* f) {
  Decoder d = FieldDecoder(L, ctx, stateIdx);
  bool ok = PushDeclared(&d, f);
  lua_remove(L, d.names);
  return ok;
}

bool PushUnpackDefault(lua_State* L, Context* ctx, int stateIdx, const Type* t, const Field* f) {
  stateIdx = lua_absindex(L, stateIdx);
  Decoder d;
  InitDecoder(&d, L, ctx, stateIdx, nullptr, 0);
  d.hooks = false;
  const DefaultsMode mode = ModeFor(&d, t);
  bool pushed = true;
  if (mode == DefaultsMode::None || Ignored(f)) {
    pushed = false;
  } else if (f->kind == Kind::Message || f->kind == Kind::Group) {
    // An element of the field's type (a map's entry type) with nothing set.
    const Type* sub = f->type && f->type->defined && !f->type->isEnum ? f->type : &kUnloaded;
    lua_createtable(L, 0, int(sub->tableHint));
    DecodeMessage(&d, sub, nullptr, nullptr, lua_gettop(L), true, 0);
  } else if (f->repeated) {
    lua_createtable(L, 0, 0);
    ApplyContainerMeta(&d, false);
  } else if (f->oneof >= 0 || f->proto3Optional || (!t->proto3 && !f->hasDefault)) {
    pushed = false;
  } else {
    PushFieldDefault(&d, f);
  }
  if (pushed) lua_replace(L, d.ctxIdx);
  lua_settop(L, d.ctxIdx - (pushed ? 0 : 1));
  return pushed;
}

}  // namespace shell::pb
