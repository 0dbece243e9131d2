// The "pb" module: schema states, loading, encode/decode entry points, type
// information, options and hooks.
#include "lualib/pb/PbModule.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>

#include "lualib/pb/PbLua.h"
#include "platform/base/RegularFile.h"

namespace shell::pb {

// Implements the Lua-facing side of a protobuf codec: loading schemas, encoding, decoding, type
// queries, hooks and options. GetContext builds one Context per lua_State and must run before
// PushContext is used; most functions here then reach it through their first upvalue. PushState
// finds or creates the current pb.State, whose Schema resolves type names before the work goes to
// Encode or Decode. State methods and the shared-state switch work by exchanging ctx->stateRef
// around the same functions. A successful load also publishes its schema to the whole process
// under a mutex.
void OpenBufferModules(lua_State* L, int ctxIdx);             // pb_buffer.cpp
void AddStateMethods(lua_State* L, int ctxIdx, int metaIdx);  // below

namespace {

// The address of this constant, not its value, is the registry key of the Context, so it cannot
// clash with string keys.
const char kContextKey = 0;
constexpr size_t kScratchKeep = 1 << 20;  // a larger encode buffer is released after use

// Works only in a C function whose first upvalue is the context userdata, so each registration of
// a function that calls it must supply that.
Context* Ctx(lua_State* L) { return static_cast<Context*>(lua_touserdata(L, lua_upvalueindex(1))); }

int ContextGc(lua_State* L) {
  Context* c = static_cast<Context*>(lua_touserdata(L, 1));
  BytesFree(L, &c->scratch);
  return 0;
}

// The schema of the last successful load in the process, for pb.unsafe.use "global".
std::mutex gSharedLock;
// Holds a reference of its own, so the schema can outlive the lua_State that loaded it.
std::shared_ptr<Schema> gShared;

void ShareSchema(const std::shared_ptr<Schema>& s) {
  std::lock_guard<std::mutex> lock(gSharedLock);
  gShared = s;
}

// Returns a copy of the pointer: the caller has its own reference once the lock is released, even
// if another load replaces gShared right after.
std::shared_ptr<Schema> SharedSchema() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  return gShared;
}

// owner is built with placement new inside Lua memory, so its destructor is called by hand. A null
// schema marks a box whose owner is not constructed yet or is already destroyed, and both are
// skipped.
int StateGc(lua_State* L) {
  StateBox* box = static_cast<StateBox*>(lua_touserdata(L, 1));
  if (box->schema) {
    box->owner.~shared_ptr();
    box->schema = nullptr;
  }
  return 0;
}

int StateToString(lua_State* L) {
  lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
  return 1;
}

// Turns an allocation failure into null, so that no C++ exception travels through Lua's frames;
// NewState raises a Lua error instead.
std::shared_ptr<Schema> NewSchema() noexcept {
  try {
    return std::make_shared<Schema>();
  } catch (...) {
    return nullptr;
  }
}

// Pushes a new "pb.State" over the given schema, or a new empty one.
StateBox* NewState(lua_State* L, std::shared_ptr<Schema> schema = nullptr) {
  StateBox* box = static_cast<StateBox*>(lua_newuserdatauv(L, sizeof(StateBox), kStateSlots));
  // Set before the metatable is attached: the calls below can raise, and StateGc must then find a
  // null schema, because owner is still raw memory.
  box->schema = nullptr;
  box->interned = 0;
  luaL_setmetatable(L, kStateMeta);
  // Every slot starts with an empty table, so later code can index names, hooks and defaults
  // without a nil test.
  for (int slot = 1; slot <= kStateSlots; ++slot) {
    lua_createtable(L, 0, 0);
    lua_setiuservalue(L, -2, slot);
  }
  if (!schema) schema = NewSchema();
  if (!schema) luaL_error(L, "not enough memory");
  new (&box->owner) std::shared_ptr<Schema>(std::move(schema));
  box->schema = box->owner.get();
  return box;
}

// stateIdx may also be an upvalue index, which is how the iterators use it.
Schema* SchemaOf(lua_State* L, int stateIdx) { return static_cast<StateBox*>(lua_touserdata(L, stateIdx))->schema; }

// The message type named by argument idx.
const Type* CheckMessage(lua_State* L, Schema* s, int idx) {
  size_t n;
  const char* name = luaL_checklstring(L, idx, &n);
  const Type* t = s->Find(std::string_view(name, n));
  // luaL_argerror does not return, so past these two checks t is non-null and not an enum.
  if (!t) luaL_argerror(L, idx, lua_pushfstring(L, "type '%s' does not exists", name));
  if (t->isEnum) luaL_argerror(L, idx, lua_pushfstring(L, "type '%s' is an enum, not a message", name));
  return t;
}

// Unlike CheckMessage, gives null for an unknown name and lets enums through.
const Type* OptType(lua_State* L, Schema* s, int idx) {
  size_t n;
  const char* name = luaL_checklstring(L, idx, &n);
  return s->Find(std::string_view(name, n));
}

// Writes the encoding of the value at idx into the scratch buffer (or a temporary one
// while the scratch buffer is in use) and pushes it as a string.
void EncodeToString(lua_State* L, Context* ctx, int stateIdx, const Type* t, int idx) {
  // An encode hook can call encode again while the outer call is still filling scratch. The inner
  // call gets a buffer of its own, so the bytes already written are left alone.
  if (ctx->scratchBusy) {
    Buffer* tmp = static_cast<Buffer*>(lua_newuserdatauv(L, sizeof(Buffer), 0));
    tmp->bytes = Bytes{nullptr, 0, 0};
    luaL_setmetatable(L, kBufferMeta);
    Encode(L, ctx, stateIdx, t, idx, &tmp->bytes, nullptr);
    lua_pushlstring(L, tmp->bytes.data ? tmp->bytes.data : "", tmp->bytes.size);
    return;
  }
  // Encode receives the flag too, because an error leaves by longjmp and skips the reset below. A
  // flag left set would send every later encode down the temporary path.
  ctx->scratchBusy = true;
  ctx->scratch.size = 0;
  Encode(L, ctx, stateIdx, t, idx, &ctx->scratch, &ctx->scratchBusy);
  ctx->scratchBusy = false;
  lua_pushlstring(L, ctx->scratch.data ? ctx->scratch.data : "", ctx->scratch.size);
  // The string is a copy by now, so the memory can go. Otherwise one huge message would hold its
  // peak size for the life of the lua_State.
  if (ctx->scratch.cap > kScratchKeep) BytesFree(L, &ctx->scratch);
}

// Leaves the data argument at idx readable for the whole call: a buffer's bytes are
// copied (hooks could change the buffer), a slice's source is kept on the stack.
int PinnedData(lua_State* L, int idx, const char** p, size_t* n) {
  int used = CheckData(L, idx, p, n);
  // A string is held by its own argument slot, so only full userdata need work. Either branch
  // leaves one value on the stack, which must stay there until the data has been read.
  if (lua_type(L, idx) == LUA_TUSERDATA) {
    if (luaL_testudata(L, idx, kBufferMeta)) {
      *p = lua_pushlstring(L, *p, *n);
    } else {
      lua_getiuservalue(L, idx, 1);
    }
  }
  return used;
}

int LoadBytes(lua_State* L, Context* ctx, const char* p, size_t n) {
  StateBox* box = PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  size_t pos = 0;
  bool ok = box->schema->Load(reinterpret_cast<const uint8_t*>(p), n, &pos);
  // Shares the Schema object itself, not a copy, so later loads and clears in this state also show
  // in states made from it.
  if (ok) ShareSchema(box->owner);
  // Runs whatever ok says: FlushNames compares counts itself, so names added before a failure
  // would be interned as well.
  FlushNames(L, stateIdx);
  lua_pushboolean(L, ok);
  lua_pushinteger(L, lua_Integer(pos));
  return 2;
}

// ---- module functions ----

int Load(lua_State* L) {
  const char* p = nullptr;
  size_t n = 0;
  CheckData(L, 1, &p, &n);
  return LoadBytes(L, Ctx(L), p, n);
}

int LoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  // An existing path must be a regular file, since opening something like a pipe can block. A
  // missing one goes on to fopen, whose errno supplies the message.
  if (std::error_code ec; std::filesystem::exists(path, ec) && !RegularFile::Is(path)) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s: not a regular file", path);
    return 2;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot open %s: %s", path, std::strerror(errno));
    return 2;
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    char* dst = luaL_prepbuffer(&b);
    size_t got = std::fread(dst, 1, LUAL_BUFFERSIZE, f);
    luaL_addsize(&b, got);
    // A short read means the end or an error, and ferror tells them apart below. A file of exactly
    // LUAL_BUFFERSIZE bytes takes a second read that returns 0.
    if (got < LUAL_BUFFERSIZE) break;
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    lua_pushnil(L);
    lua_pushfstring(L, "cannot read %s", path);
    return 2;
  }
  // The string stays on the stack and keeps p valid while LoadBytes parses it.
  luaL_pushresult(&b);
  size_t n;
  const char* p = lua_tolstring(L, -1, &n);
  return LoadBytes(L, Ctx(L), p, n);
}

int EncodeFn(lua_State* L) {
  Context* ctx = Ctx(L);
  // Fixes the stack at three slots, so absent arguments read as nil and the state lands at index
  // 4.
  lua_settop(L, 3);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  const Type* t = CheckMessage(L, SchemaOf(L, stateIdx), 1);
  // With a buffer as third argument the encoding is appended to it and the same buffer is
  // returned. Scratch is not involved, hence the null busy flag.
  if (!lua_isnil(L, 3)) {
    Buffer* b = static_cast<Buffer*>(luaL_checkudata(L, 3, kBufferMeta));
    Encode(L, ctx, stateIdx, t, 2, &b->bytes, nullptr);
    lua_pushvalue(L, 3);
    return 1;
  }
  EncodeToString(L, ctx, stateIdx, t, 2);
  return 1;
}

int DecodeFn(lua_State* L) {
  Context* ctx = Ctx(L);
  // Taken before PushState: with a single argument the state lands at index 2, where it could pass
  // for data. The tests below therefore compare with top first.
  int top = lua_gettop(L);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  const Type* t = CheckMessage(L, SchemaOf(L, stateIdx), 1);
  if (top < 2 || lua_isnil(L, 2)) {  // no data: an empty message
    Decode(L, ctx, stateIdx, t, "", 0, 0);
    return 1;
  }
  const char* p;
  size_t n;
  int used = PinnedData(L, 2, &p, &n);
  // The target table follows the data, whose width varies. decode(type, string, tbl) has used = 1
  // and tbl at 3; decode(type, address, length, tbl) has used = 2 and tbl at 4.
  int tableIdx = 0;
  if (top >= 2 + used && !lua_isnil(L, 2 + used)) {
    luaL_checktype(L, 2 + used, LUA_TTABLE);
    tableIdx = 2 + used;
  }
  Decode(L, ctx, stateIdx, t, p, n, tableIdx);
  return 1;
}

// pack(type[, buffer], field values in number order...) -> bytes, or the buffer.
int Pack(lua_State* L) {
  Context* ctx = Ctx(L);
  int top = lua_gettop(L);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  const Type* t = CheckMessage(L, SchemaOf(L, stateIdx), 1);
  // The values start after the buffer: pack(type, buf, a, b) has top 4, so first is 3 and count is
  // 2. Without a buffer they start at 2 and count is top - 1.
  if (Buffer* b = static_cast<Buffer*>(luaL_testudata(L, 2, kBufferMeta))) {
    EncodeFields(L, ctx, stateIdx, t, 3, top - 2, &b->bytes, nullptr);
    lua_pushvalue(L, 2);
    return 1;
  }
  // Same rules as in EncodeToString: a nested call gets its own buffer, and EncodeFields clears
  // the busy flag before it raises.
  if (ctx->scratchBusy) {
    Buffer* tmp = static_cast<Buffer*>(lua_newuserdatauv(L, sizeof(Buffer), 0));
    tmp->bytes = Bytes{nullptr, 0, 0};
    luaL_setmetatable(L, kBufferMeta);
    EncodeFields(L, ctx, stateIdx, t, 2, top - 1, &tmp->bytes, nullptr);
    lua_pushlstring(L, tmp->bytes.data ? tmp->bytes.data : "", tmp->bytes.size);
    return 1;
  }
  ctx->scratchBusy = true;
  ctx->scratch.size = 0;
  EncodeFields(L, ctx, stateIdx, t, 2, top - 1, &ctx->scratch, &ctx->scratchBusy);
  ctx->scratchBusy = false;
  lua_pushlstring(L, ctx->scratch.data ? ctx->scratch.data : "", ctx->scratch.size);
  if (ctx->scratch.cap > kScratchKeep) BytesFree(L, &ctx->scratch);
  return 1;
}

// unpack(type, data) (or unpack(data, type)) -> every field's value in number order; an
// absent field gives what PushUnpackDefault says. The message's own hook is not called.
int Unpack(lua_State* L) {
  Context* ctx = Ctx(L);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  Schema* s = SchemaOf(L, stateIdx);
  int typeArg = 1, dataArg = 2;
  // The order is swapped when argument 1 is not a string, or when it names no type while argument
  // 2 is a string that does. If both name types, the first is taken as the type.
  if (lua_type(L, 1) != LUA_TSTRING || (!OptType(L, s, 1) && lua_type(L, 2) == LUA_TSTRING && OptType(L, s, 2))) {
    typeArg = 2;
    dataArg = 1;
  }
  const Type* t = CheckMessage(L, s, typeArg);
  const char* p;
  size_t n;
  PinnedData(L, dataArg, &p, &n);
  // The outermost message is decoded without its defaults and its hook, so that absent
  // fields show.
  Decode(L, ctx, stateIdx, t, p, n, 0, kDecodeBareTop);
  int msg = lua_gettop(L);
  // Room for one result per field plus the names table and temporaries; Lua guarantees a C
  // function only LUA_MINSTACK free slots.
  luaL_checkstack(L, int(t->fields.size()) + 4, "too many fields to unpack");
  lua_getiuservalue(L, stateIdx, kNames);
  int names = lua_gettop(L);
  int results = 0;
  for (const Field& f : t->fields) {
    // The name is the key into the decoded table. Raw access bypasses a metatable, so a default
    // supplied through __index is not mistaken for data.
    lua_rawgeti(L, names, f.nameRef);
    if (lua_rawget(L, msg) == LUA_TNIL) {
      lua_pop(L, 1);
      // Each field must leave exactly one value, or the results after it would shift.
      if (!PushUnpackDefault(L, ctx, stateIdx, t, &f)) lua_pushnil(L);
    }
    ++results;
  }
  return results;
}

// clear() empties the schema, clear(type) one type and clear(type, field) one field. An unknown
// type is ignored without an error.
int Clear(lua_State* L) {
  Context* ctx = Ctx(L);
  lua_settop(L, 2);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  Schema* s = SchemaOf(L, stateIdx);
  if (lua_isnoneornil(L, 1)) {
    s->Clear();
    // Hooks and defaults go with the types. Slot kNames is left alone, together with the interned
    // count that describes it.
    for (int slot = kHooks; slot <= kDefaults; ++slot) {
      lua_createtable(L, 0, 0);
      lua_setiuservalue(L, stateIdx, slot);
    }
    return 0;
  }
  size_t n;
  const char* name = luaL_checklstring(L, 1, &n);
  Type* t = s->Find(std::string_view(name, n));
  if (!t) return 0;
  // The cached default table describes the type before the change, so it is dropped. This comes
  // first because t is read here, before ClearType can touch the type.
  lua_getiuservalue(L, stateIdx, kDefaults);
  lua_getiuservalue(L, stateIdx, kNames);
  lua_rawgeti(L, -1, t->nameRef);
  lua_pushnil(L);
  lua_rawset(L, -4);
  if (lua_isnoneornil(L, 2)) {
    s->ClearType(std::string_view(name, n));
  } else {
    size_t fn;
    const char* field = luaL_checklstring(L, 2, &fn);
    s->ClearField(std::string_view(name, n), std::string_view(field, fn));
  }
  return 0;
}

// Format letters of buffer:pack and slice:unpack and the type names they stand for.
struct TypeFormat {
  const char* name;
  char fmt;
};
// Order matters for letters that occur twice: the first row wins when a letter is looked up, so
// 'v' gives "enum", while both "enum" and "varint" give 'v'.
const TypeFormat kTypeFormats[] = {
    {"double", 'F'},
    {"float", 'f'},
    {"int64", 'I'},
    {"uint64", 'U'},
    {"int32", 'i'},
    {"fixed64", 'X'},
    {"fixed32", 'x'},
    {"bool", 'b'},
    {"string", 't'},
    {"group", 'g'},
    {"message", 'S'},
    {"bytes", 's'},
    {"uint32", 'u'},
    {"enum", 'v'},
    {"sfixed32", 'y'},
    {"sfixed64", 'Y'},
    {"sint32", 'j'},
    {"sint64", 'J'},
    // wire types
    {"varint", 'v'},
    {"64bit", 'q'},
    {"32bit", 'd'},
    {"gstart", '!'},
    {"gend", '!'},
};

// typefmt(letter) -> the type name it reads ("!" for none); typefmt(type name) -> its
// letter ("!" for none); typefmt(loaded message or enum type) -> "message" or "enum".
int Typefmt(lua_State* L) {
  size_t n;
  const char* name = luaL_checklstring(L, 1, &n);
  // A one-byte argument is taken as a letter and is not looked up in the schema, even if a loaded
  // type has that name.
  if (n == 1) {
    const char* r = "!";
    for (const TypeFormat& tf : kTypeFormats)
      if (tf.fmt == name[0]) {
        r = tf.name;
        break;
      }
    // The rows found for 'd' and 'q' carry wire type names, so the scalar names are put in their
    // place.
    if (name[0] == 'd') r = "fixed32";
    if (name[0] == 'q') r = "fixed64";
    lua_pushstring(L, r);
    return 1;
  }
  // Built-in names come before the schema: a loaded type called "bytes" still gives 's'.
  for (const TypeFormat& tf : kTypeFormats)
    if (std::strcmp(name, tf.name) == 0) {
      lua_pushlstring(L, &tf.fmt, 1);
      return 1;
    }
  PushState(L, Ctx(L));
  if (const Type* t = SchemaOf(L, -1)->Find(std::string_view(name, n))) {
    lua_pushstring(L, t->isEnum ? "enum" : "message");
    return 1;
  }
  lua_pushliteral(L, "!");
  return 1;
}

const char* KindLabel(const Type* t) { return t->isEnum ? "enum" : t->isMap ? "map" : "message"; }

// Returns full name, basename and kind, or nil for an unknown name; an empty name that finds
// nothing raises instead.
int TypeFn(lua_State* L) {
  PushState(L, Ctx(L));
  const Type* t = OptType(L, SchemaOf(L, -1), 1);
  if (!t && lua_rawlen(L, 1) == 0) return luaL_argerror(L, 1, "type '' does not exists");
  if (!t) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushlstring(L, t->name.data(), t->name.size());
  lua_pushlstring(L, t->basename.data(), t->basename.size());
  lua_pushstring(L, KindLabel(t));
  return 3;
}

// pb.types() -> iterator, nil, nil. The iterator is stateless: iter(_, name) gives the
// defined type after the one named (the first without a name, nothing after an unknown
// one). It keeps the state it was made for (upvalue 1), whichever is current later.
int TypesIter(lua_State* L) {
  Schema* s = SchemaOf(L, lua_upvalueindex(1));
  size_t i = 0;
  if (!lua_isnoneornil(L, 2)) {
    size_t n;
    const char* name = luaL_checklstring(L, 2, &n);
    const Type* prev = s->FindAny(std::string_view(name, n));
    // A type marked dead still supplies its order, so iteration can go on after a type that is no
    // longer defined.
    if (!prev || (!prev->defined && !prev->dead)) return 0;
    i = size_t(prev->order) + 1;
  }
  for (;; ++i) {
    const Type* t = s->TypeAt(i);
    if (!t) return 0;
    if (!t->defined) continue;
    lua_pushlstring(L, t->name.data(), t->name.size());
    lua_pushlstring(L, t->basename.data(), t->basename.size());
    lua_pushstring(L, KindLabel(t));
    return 3;
  }
}

// Only the closure is returned. A generic for then passes nil as the first control value, which
// makes TypesIter start at position 0.
int Types(lua_State* L) {
  PushState(L, Ctx(L));
  lua_pushcclosure(L, TypesIter, 1);
  return 1;
}

// Pushes name, number, type, default, label[, oneof name, oneof index].
int PushFieldInfo(lua_State* L, Context* ctx, int stateIdx, const Type* t, const Field* f) {
  lua_pushlstring(L, f->name.data(), f->name.size());
  lua_pushinteger(L, f->number);
  if (f->type)
    lua_pushlstring(L, f->typeName.data(), f->typeName.size());
  else
    lua_pushstring(L, KindName(f->kind));
  if (!PushDeclaredDefault(L, ctx, stateIdx, f)) lua_pushnil(L);
  lua_pushstring(L, f->packed ? "packed" : f->repeated ? "repeated" : "optional");
  // A negative oneof means the field is in none, and the two extra results are left out. Otherwise
  // oneof indexes t->oneofs, while the number handed to Lua is oneofDecl.
  if (f->oneof < 0) return 5;
  const Oneof& o = t->oneofs[size_t(f->oneof)];
  lua_pushlstring(L, o.name.data(), o.name.size());
  lua_pushinteger(L, f->oneofDecl);
  return 7;
}

int FieldFn(lua_State* L) {
  Context* ctx = Ctx(L);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  const Type* t = OptType(L, SchemaOf(L, stateIdx), 1);
  const Field* f = nullptr;
  if (t && t->isEnum) {
    // An enum's "fields" are its values: name and number.
    const EnumValue* ev;
    if (lua_type(L, 2) == LUA_TNUMBER) {
      ev = t->FindValue(int32_t(luaL_checkinteger(L, 2)));
    } else {
      size_t n;
      const char* name = luaL_checklstring(L, 2, &n);
      ev = t->FindValue(std::string_view(name, n));
    }
    if (!ev) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushlstring(L, ev->name.data(), ev->name.size());
    lua_pushinteger(L, ev->number);
    return 2;
  }
  if (t) {
    if (lua_type(L, 2) == LUA_TNUMBER) {
      lua_Integer num = lua_tointeger(L, 2);
      // Protobuf field numbers end at 2^29 - 1. The range is tested on the 64-bit value, since
      // narrowing first would turn 4294967297 into 1. A fractional number reads as 0 and finds
      // nothing.
      if (num > 0 && num <= 0x1fffffff) f = t->FindField(uint32_t(num));
    } else {
      size_t n;
      const char* name = luaL_checklstring(L, 2, &n);
      f = t->FindField(std::string_view(name, n));
    }
  }
  if (!f) {
    lua_pushnil(L);
    return 1;
  }
  return PushFieldInfo(L, ctx, stateIdx, t, f);
}

// Upvalues are 1 context, 2 type name, 3 position and 4 state. The position lives in the closure,
// so the loop's arguments are ignored. The type is looked up by name at each step, so no Type
// pointer is held in between, and the iteration ends if the name no longer resolves.
int FieldsIter(lua_State* L) {
  Context* ctx = Ctx(L);
  const int stateIdx = lua_upvalueindex(4);
  const Type* t = OptType(L, SchemaOf(L, stateIdx), lua_upvalueindex(2));
  lua_Integer i = lua_tointeger(L, lua_upvalueindex(3));
  if (t && t->isEnum) {
    if (i < 0 || size_t(i) >= t->values.size()) return 0;
    lua_pushinteger(L, i + 1);
    lua_replace(L, lua_upvalueindex(3));
    const EnumValue& ev = t->values[size_t(i)];
    lua_pushlstring(L, ev.name.data(), ev.name.size());
    lua_pushinteger(L, ev.number);
    return 2;
  }
  if (!t || i < 0 || size_t(i) >= t->declOrder.size()) return 0;
  lua_pushinteger(L, i + 1);
  lua_replace(L, lua_upvalueindex(3));
  // declOrder holds indices into fields: with {2, 0, 1} the first call gives fields[2] and the
  // next fields[0].
  return PushFieldInfo(L, ctx, stateIdx, t, &t->fields[t->declOrder[size_t(i)]]);
}

// An unknown type is not an error here; its iterator ends at once. The push order must match the
// upvalue numbers in FieldsIter.
int Fields(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  PushState(L, Ctx(L));
  lua_pushcclosure(L, FieldsIter, 4);
  return 1;
}

// Maps a number to the value's name and a name to its number. Gives nil for an unknown type, a
// type that is not an enum, or an unknown value.
int EnumFn(lua_State* L) {
  PushState(L, Ctx(L));
  const Type* t = OptType(L, SchemaOf(L, -1), 1);
  if (!t || !t->isEnum) {
    lua_pushnil(L);
    return 1;
  }
  const EnumValue* ev;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    ev = t->FindValue(int32_t(luaL_checkinteger(L, 2)));
    if (ev) lua_pushlstring(L, ev->name.data(), ev->name.size());
  } else {
    size_t n;
    const char* name = luaL_checklstring(L, 2, &n);
    ev = t->FindValue(std::string_view(name, n));
    if (ev) lua_pushinteger(L, ev->number);
  }
  if (!ev) lua_pushnil(L);
  return 1;
}

int Defaults(lua_State* L) {
  Context* ctx = Ctx(L);
  size_t n;
  const char* name = luaL_checklstring(L, 1, &n);
  // The argument count tells reading from removing: defaults("T") returns the table, defaults("T",
  // nil) drops the stored one.
  bool set = lua_gettop(L) >= 2;
  if (set && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TTABLE);
  std::string_view sv(name, n);
  if (sv == "*array" || sv == "*arr" || sv == "*map") {
    // The metatables of decoded arrays and maps. Asking for one makes an empty one.
    bool isMap = sv == "*map";
    int slot = isMap ? kMapMeta : kArrayMeta;
    PushContext(L);
    int c = lua_gettop(L);
    lua_getiuservalue(L, c, slot);
    // The value fetched above stays on the stack as the result, so setting returns the previous
    // metatable. The hasMapMeta and hasArrayMeta flags mirror whether the slot is set and must
    // change with it.
    if (set) {
      lua_pushvalue(L, 2);
      lua_setiuservalue(L, c, slot);
      (isMap ? ctx->hasMapMeta : ctx->hasArrayMeta) = !lua_isnil(L, 2);
    } else if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 0);
      lua_pushvalue(L, -1);
      lua_setiuservalue(L, c, slot);
      (isMap ? ctx->hasMapMeta : ctx->hasArrayMeta) = true;
    }
    return 1;
  }
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  const Type* t = OptType(L, SchemaOf(L, stateIdx), 1);
  if (!t || t->isEnum) return luaL_argerror(L, 1, "type not found");
  if (!set) {
    PushDefaults(L, ctx, stateIdx, t);
    return 1;
  }
  // A table without an __index gets one that points to itself, so that as a metatable it answers
  // lookups of missing fields.
  lua_pushliteral(L, "__index");
  if (lua_istable(L, 2) && lua_rawget(L, 2) == LUA_TNIL) {
    lua_pushvalue(L, 2);
    lua_setfield(L, 2, "__index");
  }
  // What the __index step leaves on the stack depends on the branch taken, and the relative
  // indices below need a known top.
  lua_settop(L, stateIdx);
  // The name must be interned before it serves as a key, because a nil key would make the rawset
  // below raise.
  FlushNames(L, stateIdx);
  lua_getiuservalue(L, stateIdx, kDefaults);
  lua_getiuservalue(L, stateIdx, kNames);
  lua_rawgeti(L, -1, t->nameRef);
  lua_pushvalue(L, -1);
  lua_rawget(L, -4);  // old
  // The stack holds defaults, names, key, old. The swap and the push make it defaults, names, old,
  // key, new; rawset consumes the last two and leaves old as the result. A nil as new removes the
  // entry.
  lua_insert(L, -2);
  lua_pushvalue(L, 2);
  lua_rawset(L, -5);
  return 1;
}

// Returns the previous hook and replaces it when a second argument was passed, even nil. The
// function is stored in the state under the type's name, while flag on the Type records that there
// is one, so both must change together.
int SetHook(lua_State* L, int slot, uint64_t flag) {
  Context* ctx = Ctx(L);
  const bool set = lua_gettop(L) >= 2;
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  size_t n;
  const char* name = luaL_checklstring(L, 1, &n);
  Type* t = SchemaOf(L, stateIdx)->Find(std::string_view(name, n));
  if (!t) return luaL_argerror(L, 1, "type not found");
  if (set && !lua_isnil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  FlushNames(L, stateIdx);
  lua_getiuservalue(L, stateIdx, slot);
  int hooks = lua_gettop(L);
  lua_getiuservalue(L, stateIdx, kNames);
  lua_rawgeti(L, -1, t->nameRef);
  int key = lua_gettop(L);
  lua_pushvalue(L, key);
  lua_rawget(L, hooks);  // old
  if (set) {
    lua_pushvalue(L, key);
    lua_pushvalue(L, 2);
    lua_rawset(L, hooks);
    if (lua_isnil(L, 2))
      t->userFlags &= ~flag;
    else
      t->userFlags |= flag;
  }
  return 1;
}

int Hook(lua_State* L) {
  // Drops extra arguments but keeps hook(name) and hook(name, nil) apart, since SetHook goes by
  // the count.
  lua_settop(L, lua_gettop(L) >= 2 ? 2 : 1);
  return SetHook(L, kHooks, kHasHook);
}

int EncodeHook(lua_State* L) {
  lua_settop(L, lua_gettop(L) >= 2 ? 2 : 1);
  return SetHook(L, kEncHooks, kHasEncHook);
}

// Options live in the context, so they apply to the whole lua_State and not to a single pb.State.
int Option(lua_State* L) {
  Options& o = Ctx(L)->opt;
  std::string_view name = luaL_checkstring(L, 1);
  if (name == "enum_as_name")
    o.enumAsName = true;
  else if (name == "enum_as_value")
    o.enumAsName = false;
  else if (name == "int64_as_number")
    o.int64 = Int64Mode::Number;
  else if (name == "int64_as_string")
    o.int64 = Int64Mode::String;
  else if (name == "int64_as_hexstring")
    o.int64 = Int64Mode::HexString;
  else if (name == "auto_default_values")
    o.defaults = DefaultsMode::Auto;
  else if (name == "no_default_values")
    o.defaults = DefaultsMode::None;
  else if (name == "use_default_values")
    o.defaults = DefaultsMode::Use;
  else if (name == "use_default_metatable")
    o.defaults = DefaultsMode::Metatable;
  else if (name == "enable_hooks")
    o.hooks = true;
  else if (name == "disable_hooks")
    o.hooks = false;
  else if (name == "enable_enchooks")
    o.encHooks = true;
  else if (name == "disable_enchooks")
    o.encHooks = false;
  else if (name == "encode_default_values")
    o.encodeDefaults = true;
  else if (name == "no_encode_default_values")
    o.encodeDefaults = false;
  else if (name == "decode_default_array")
    o.defaultArray = true;
  else if (name == "no_decode_default_array")
    o.defaultArray = false;
  else if (name == "decode_default_message")
    o.defaultMessage = true;
  else if (name == "no_decode_default_message")
    o.defaultMessage = false;
  else if (name == "encode_order")
    o.encodeOrder = true;
  else if (name == "no_encode_order")
    o.encodeOrder = false;
  else
    return luaL_error(L, "invalid option '%s'", lua_tostring(L, 1));
  return 0;
}

int StateFn(lua_State* L) {
  Context* ctx = Ctx(L);
  // state() only reports the current state; an argument, nil included, replaces it. The old one is
  // pushed first and stays as the result, which also keeps it alive after its reference is
  // released.
  int top = lua_gettop(L);
  if (ctx->stateRef == LUA_NOREF)
    lua_pushnil(L);
  else
    lua_rawgeti(L, LUA_REGISTRYINDEX, ctx->stateRef);
  if (top == 0) return 1;
  if (!lua_isnil(L, 1)) luaL_checkudata(L, 1, kStateMeta);
  if (ctx->usingGlobal) {
    // Choosing a state ends the use of the shared one.
    if (ctx->localRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, ctx->localRef);
    ctx->localRef = LUA_NOREF;
    ctx->usingGlobal = false;
  }
  if (ctx->stateRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, ctx->stateRef);
  // After state(nil) nothing is current, and the next PushState makes an empty state.
  ctx->stateRef = LUA_NOREF;
  if (!lua_isnil(L, 1)) {
    lua_pushvalue(L, 1);
    ctx->stateRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  return 1;
}

void PushHex(lua_State* L, const char* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  // With n = 0 the length n * 3 - 1 would wrap around to a huge size_t. It counts two digits per
  // byte and the blanks between: 2 bytes give 5 characters.
  if (n == 0) {
    lua_pushliteral(L, "");
    return;
  }
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, n * 3 - 1);
  for (size_t i = 0; i < n; ++i) {
    // Plain char may be negative, and the shift would then give an index outside digits.
    unsigned char c = static_cast<unsigned char>(p[i]);
    if (i) *out++ = ' ';
    *out++ = digits[c >> 4];
    *out++ = digits[c & 15];
  }
  luaL_pushresultsize(&b, n * 3 - 1);
}

}  // namespace

// ---- shared helpers ----

Context* GetContext(lua_State* L) {
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kContextKey) == LUA_TUSERDATA) {
    Context* c = static_cast<Context*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return c;
  }
  lua_pop(L, 1);
  Context* c = static_cast<Context*>(lua_newuserdatauv(L, sizeof(Context), kContextSlots));
  c->opt = Options{};
  c->scratch = Bytes{nullptr, 0, 0};
  c->scratchBusy = false;
  c->hasArrayMeta = c->hasMapMeta = false;
  c->stateRef = LUA_NOREF;
  c->localRef = LUA_NOREF;
  c->usingGlobal = false;
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, ContextGc);
  lua_setfield(L, -2, "__gc");
  // Attached only after scratch is initialised, because ContextGc frees it.
  lua_setmetatable(L, -2);
  int ctxIdx = lua_gettop(L);
  lua_pushvalue(L, ctxIdx);
  // Registered before the metatables and submodules are set up, so a GetContext call made from
  // there finds this context instead of building a second.
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kContextKey);

  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, StateGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, StateToString);
    lua_setfield(L, -2, "__tostring");
    AddStateMethods(L, ctxIdx, lua_gettop(L));
  }
  lua_pop(L, 1);
  // OpenBufferModules must leave the stack balanced, since the pop after it is meant for the
  // context.
  OpenBufferModules(L, ctxIdx);
  lua_pop(L, 1);
  return c;
}

void PushContext(lua_State* L) { lua_rawgetp(L, LUA_REGISTRYINDEX, &kContextKey); }

StateBox* PushState(lua_State* L, Context* ctx) {
  if (ctx->stateRef != LUA_NOREF) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ctx->stateRef);
    return static_cast<StateBox*>(lua_touserdata(L, -1));
  }
  StateBox* box = NewState(L);
  // luaL_ref pops its value, so a copy is referenced and the original stays for the caller.
  lua_pushvalue(L, -1);
  ctx->stateRef = luaL_ref(L, LUA_REGISTRYINDEX);
  return box;
}

void FlushNames(lua_State* L, int stateIdx) {
  StateBox* box = static_cast<StateBox*>(lua_touserdata(L, stateIdx));
  const Schema* s = box->schema;
  const size_t count = s->NameCount();
  if (box->interned == count) return;
  lua_getiuservalue(L, stateIdx, kNames);
  // Entry 0 is skipped. With 5 interned and a count of 8, entries 5, 6 and 7 are added; a first
  // run with a count of 4 adds 1 to 3.
  for (size_t i = box->interned ? box->interned : 1; i < count; ++i) {
    const std::string& text = s->NameOf(int(i));
    lua_pushlstring(L, text.data(), text.size());
    lua_rawseti(L, -2, lua_Integer(i));
  }
  lua_pop(L, 1);
  // Updated only after the loop: if a push raises, the next call writes the same entries again.
  box->interned = count;
}

// The pointer refers to the owner's memory, not to a copy, so it lasts only while the owner is
// alive and unchanged; PinnedData exists for calls that run hooks. Numbers are not data here,
// although Lua could convert them.
int ToData(lua_State* L, int idx, const char** p, size_t* n) {
  switch (lua_type(L, idx)) {
    case LUA_TSTRING: *p = lua_tolstring(L, idx, n); return 1;
    case LUA_TLIGHTUSERDATA: {
      int isnum;
      lua_Integer len = lua_tointegerx(L, idx + 1, &isnum);
      if (!isnum) luaL_argerror(L, idx + 1, "length expected after the address");
      if (len < 0) luaL_argerror(L, idx + 1, "negative length");
      void* addr = lua_touserdata(L, idx);
      if (!addr && len > 0) luaL_argerror(L, idx, "null address");
      *p = addr ? static_cast<const char*>(addr) : "";
      *n = size_t(len);
      return 2;
    }
    case LUA_TUSERDATA:
      if (Buffer* b = static_cast<Buffer*>(luaL_testudata(L, idx, kBufferMeta))) {
        *p = b->bytes.data ? b->bytes.data : "";
        *n = b->bytes.size;
        return 1;
      }
      // Only the unread part of the current view counts: pos 4 and end 7 give 3 bytes from offset
      // 4, whatever size is.
      if (Slice* s = static_cast<Slice*>(luaL_testudata(L, idx, kSliceMeta))) {
        *p = s->data ? s->data + s->view.pos : "";
        *n = s->view.end - s->view.pos;
        return 1;
      }
      return 0;
    default: return 0;
  }
}

int CheckData(lua_State* L, int idx, const char** p, size_t* n) {
  int used = ToData(L, idx, p, n);
  if (!used) luaL_argerror(L, idx, lua_pushfstring(L, "string/buffer/slice expected, got %s", luaL_typename(L, idx)));
  return used;
}

// A negative number comes out as its two's complement, so "-1" sets all 64 bits. out is written
// only on success.
bool ParseIntegerText(const char* s, size_t n, uint64_t* out) {
  size_t i = 0;
  if (i < n && s[i] == '#') ++i;
  bool neg = false;
  while (i < n && s[i] == '-') {
    neg = !neg;
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Rejects empty text, a bare "#" or "-", and "0x" without digits.
  if (i >= n) return false;
  uint64_t v = 0;
  for (; i < n; ++i) {
    char c = s[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = unsigned(c - 'A' + 10);
    else
      return false;
    // Tests before multiplying whether the result would pass 2^64 - 1. With v =
    // 1844674407370955161 in base 10, d = 5 just reaches the maximum, while d = 6 lowers the limit
    // to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / base) return false;
    v = v * base + d;
  }
  *out = neg ? uint64_t(0) - v : v;
  return true;
}

void PushInt64(lua_State* L, Int64Mode mode, uint64_t v, bool isSigned) {
  int64_t sv = int64_t(v);
  // Values in this range stay plain integers even in the text modes. With all 64 bits set, a
  // signed value is pushed as -1, while an unsigned one becomes "#18446744073709551615" in String
  // mode.
  bool fits = isSigned ? (sv >= INT32_MIN && sv <= int64_t(UINT32_MAX)) : v <= UINT32_MAX;
  if (mode == Int64Mode::Number || fits) {
    lua_pushinteger(L, lua_Integer(v));
    return;
  }
  bool neg = isSigned && sv < 0;
  // Unsigned negation also works for -2^63, whose magnitude does not fit int64_t. For -5000000000
  // the text is "#-5000000000" or "#-0x12A05F200", and ParseIntegerText reads both back.
  uint64_t mag = neg ? uint64_t(0) - v : v;
  char buf[32];
  if (mode == Int64Mode::String)
    std::snprintf(buf, sizeof buf, "#%s%" PRIu64, neg ? "-" : "", mag);
  else
    std::snprintf(buf, sizeof buf, "#%s0x%" PRIX64, neg ? "-" : "", mag);
  lua_pushstring(L, buf);
}

bool ToInt64(lua_State* L, int idx, uint64_t* out) {
  int isnum;
  lua_Integer i = lua_tointegerx(L, idx, &isnum);
  if (isnum) {
    *out = uint64_t(i);
    return true;
  }
  int t = lua_type(L, idx);
  if (t == LUA_TNUMBER) {
    lua_Number d = lua_tonumber(L, idx);
    // Floats from 2^63 up to but excluding 2^64 fit only the unsigned type; doubles this large
    // have no fraction to lose. The excluded bound itself would overflow the cast.
    if (d >= 9223372036854775808.0 && d < 18446744073709551616.0) {
      *out = uint64_t(d);
      return true;
    }
    return false;
  }
  if (t == LUA_TSTRING) {
    size_t n;
    const char* s = lua_tolstring(L, idx, &n);
    // Also reached by plain decimals beyond lua_Integer: Lua would read "18446744073709551615" as
    // a rounded float, while parsing the text keeps every digit.
    return ParseIntegerText(s, n, out);
  }
  return false;
}

uint64_t CheckInteger(lua_State* L, int idx) {
  uint64_t v;
  if (ToInt64(L, idx, &v)) return v;
  const int t = lua_type(L, idx);
  if (t == LUA_TNUMBER || t == LUA_TSTRING) {
    luaL_error(L, "integer format error: '%s'", luaL_tolstring(L, idx, nullptr));
  } else {
    luaL_error(L, "number/string expected, got %s", luaL_typename(L, idx));
  }
  return 0;
}

void PushHexString(lua_State* L, const char* p, size_t n) { PushHex(L, p, n); }

void PushBytesFromHex(lua_State* L, const char* s, size_t n) {
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, n / 2 + 1);
  size_t len = 0;
  // Holds the first digit of a pair, or -1 while none waits. Blanks leave it alone, so "0 A" is
  // the single byte 0x0A.
  int hi = -1;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
      continue;
    else {
      luaL_error(L, "invalid hex digit '%c' at position %d", c, int(i + 1));
      return;
    }
    if (hi < 0) {
      hi = d;
    } else {
      out[len++] = char(hi << 4 | d);
      hi = -1;
    }
  }
  // A digit still waiting has no partner, so "0A1" raises instead of losing the 1.
  if (hi >= 0) luaL_error(L, "odd number of hex digits");
  luaL_pushresultsize(&b, len);
}

}  // namespace shell::pb

using namespace shell::pb;

namespace {

// data[, i[, j]] -> the selected bytes (string.sub-style range).
void DataRange(lua_State* L, const char** p, size_t* n) {
  int used = CheckData(L, 1, p, n);
  lua_Integer len = lua_Integer(*n);
  // The range comes after the data, one place further on for an address with its length. With 5
  // bytes, i = -3 and j = -1 become 3 and 5, so p moves by 2 and n is 3.
  lua_Integer i = luaL_optinteger(L, 1 + used, 1);
  lua_Integer j = luaL_optinteger(L, 2 + used, -1);
  if (i < 0)
    i = len + i + 1 < 1 ? 1 : len + i + 1;
  else if (i == 0)
    i = 1;
  if (j < 0)
    j = len + j + 1;
  else if (j > len)
    j = len;
  // Also covers a start beyond the end, since j is at most len by now; p is therefore moved only
  // within the data.
  if (i > j) {
    *n = 0;
    return;
  }
  *p += i - 1;
  *n = size_t(j - i + 1);
}

int ToHex(lua_State* L) {
  const char* p;
  size_t n;
  DataRange(L, &p, &n);
  PushHexString(L, p, n);
  return 1;
}

int Result(lua_State* L) {
  const char* p;
  size_t n;
  DataRange(L, &p, &n);
  lua_pushlstring(L, p, n);
  return 1;
}

int FromHex(lua_State* L) {
  size_t n;
  const char* s = luaL_checklstring(L, 1, &n);
  PushBytesFromHex(L, s, n);
  return 1;
}

// AddStateMethods looks functions up here by name as well, so renaming an entry also drops the
// state method of that name.
const luaL_Reg kPbFuncs[] = {
    {"load", Load},     {"loadfile", LoadFile}, {"encode", EncodeFn}, {"decode", DecodeFn},
    {"pack", Pack},     {"unpack", Unpack},     {"clear", Clear},     {"typefmt", Typefmt},
    {"type", TypeFn},   {"types", Types},       {"field", FieldFn},   {"fields", Fields},
    {"enum", EnumFn},   {"defaults", Defaults}, {"hook", Hook},       {"encode_hook", EncodeHook},
    {"option", Option}, {"state", StateFn},     {"tohex", ToHex},     {"fromhex", FromHex},
    {"result", Result}, {nullptr, nullptr},
};

// ---- "pb.unsafe": raw addresses and the process-wide state ----

// The address argument at idx (light or full userdata, never null) and the length
// after it; the caller vouches for the bytes.
const char* CheckAddress(lua_State* L, int idx, size_t* n) {
  // A full userdata gives the address of its own block. Null is refused even with length 0, which
  // ToData would accept.
  const char* p = lua_isuserdata(L, idx) ? static_cast<const char*>(lua_touserdata(L, idx)) : nullptr;
  if (!p) luaL_argerror(L, idx, lua_pushfstring(L, "userdata expected, got %s", luaL_typename(L, idx)));
  lua_Integer len = luaL_checkinteger(L, idx + 1);
  if (len < 0) luaL_argerror(L, idx + 1, "negative length");
  *n = size_t(len);
  return p;
}

// load(address, length) -> ok, position
int UnsafeLoad(lua_State* L) {
  size_t n;
  const char* p = CheckAddress(L, 1, &n);
  return LoadBytes(L, Ctx(L), p, n);
}

// decode(type, address, length[, table]) -> table
int UnsafeDecode(lua_State* L) {
  Context* ctx = Ctx(L);
  // Counted before PushState: with three arguments index 4 holds the state, not a target table.
  int top = lua_gettop(L);
  size_t n;
  const char* p = CheckAddress(L, 2, &n);
  PushState(L, ctx);
  int stateIdx = lua_gettop(L);
  const Type* t = CheckMessage(L, SchemaOf(L, stateIdx), 1);
  int tableIdx = 0;
  if (top >= 4 && !lua_isnil(L, 4)) {
    luaL_checktype(L, 4, LUA_TTABLE);
    tableIdx = 4;
  }
  Decode(L, ctx, stateIdx, t, p, n, tableIdx);
  return 1;
}

// slice(address, length) -> a pb.Slice over those bytes (kept valid by the caller).
int UnsafeSlice(lua_State* L) {
  size_t n;
  // Called only for its checks; the slice module's own "new" receives the original arguments.
  CheckAddress(L, 1, &n);
  lua_settop(L, 2);
  PushContext(L);
  lua_getiuservalue(L, -1, kSliceModule);
  lua_getfield(L, -1, "new");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

// touserdata(data) -> address, length of the bytes of a string, buffer or slice (the
// address is valid while the data is alive and unchanged); a null address and 0 for
// anything else.
int UnsafeToUserdata(lua_State* L) {
  const char* p = nullptr;
  size_t n = 0;
  // A light address is turned away before ToData, which would read the next argument as its length
  // and raise without one.
  if (lua_type(L, 1) == LUA_TLIGHTUSERDATA || !ToData(L, 1, &p, &n)) p = nullptr, n = 0;
  lua_pushlightuserdata(L, const_cast<char*>(p));
  lua_pushinteger(L, lua_Integer(n));
  return 2;
}

// use("global") switches to the state of the last successful load in the process
// (false when there is none); use("local") back to this Lua state's own one.
int UnsafeUse(lua_State* L) {
  static const char* const kWhich[] = {"global", "local", nullptr};
  Context* ctx = Ctx(L);
  int which = luaL_checkoption(L, 1, nullptr, kWhich);
  if (which == 0) {
    std::shared_ptr<Schema> shared = SharedSchema();
    if (!shared) {
      lua_pushboolean(L, 0);
      return 1;
    }
    // The new state shares the schema but has its own names, hooks and defaults tables.
    NewState(L, std::move(shared));
    // Only the first switch saves the local reference. A repeated use("global") releases the
    // shared state it replaces, so localRef still leads back to the local one, or is LUA_NOREF if
    // there was none.
    if (!ctx->usingGlobal) {
      ctx->localRef = ctx->stateRef;
      ctx->usingGlobal = true;
    } else if (ctx->stateRef != LUA_NOREF) {
      luaL_unref(L, LUA_REGISTRYINDEX, ctx->stateRef);
    }
    ctx->stateRef = luaL_ref(L, LUA_REGISTRYINDEX);
  } else if (ctx->usingGlobal) {
    if (ctx->stateRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, ctx->stateRef);
    ctx->stateRef = ctx->localRef;
    ctx->localRef = LUA_NOREF;
    ctx->usingGlobal = false;
  }
  lua_pushboolean(L, 1);
  return 1;
}

const luaL_Reg kUnsafeFuncs[] = {{"load", UnsafeLoad},   {"decode", UnsafeDecode},
                                 {"slice", UnsafeSlice}, {"touserdata", UnsafeToUserdata},
                                 {"use", UnsafeUse},     {nullptr, nullptr}};

// st:method(...) runs pb.method(...) with st as the current state.
int StateMethod(lua_State* L) {
  luaL_checkudata(L, 1, kStateMeta);
  Context* ctx = Ctx(L);
  // The previous reference stays registered and is merely set aside, to be put back whether the
  // call succeeds or fails.
  const int saved = ctx->stateRef;
  lua_pushvalue(L, 1);
  ctx->stateRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // Puts the function where st was, so the other arguments are already in call order:
  // st:load(data) becomes load(data).
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_replace(L, 1);
  // Protected, because an error jumping straight past this function would leave st as the current
  // state.
  const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  // The call may have swapped states itself; the reference taken here is released either way.
  if (ctx->stateRef != saved && ctx->stateRef != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, ctx->stateRef);
  ctx->stateRef = saved;
  if (status != LUA_OK) return lua_error(L);
  return lua_gettop(L);
}

// st:setdefault() makes st the current state; returns the one it replaces.
int StateSetDefault(lua_State* L) {
  luaL_checkudata(L, 1, kStateMeta);
  // StateFn goes by the argument count, and one argument makes it replace the state. It runs in
  // this function's frame, so Ctx reads upvalue 1 of this closure.
  lua_settop(L, 1);
  return StateFn(L);
}

// Each name must also occur in kPbFuncs; AddStateMethods passes over one that does not.
const char* const kStateMethods[] = {"load",  "loadfile", "encode", "decode",     "pack",  "unpack",
                                     "clear", "typefmt",  "type",   "types",      "field", "fields",
                                     "enum",  "defaults", "hook",   "encode_hook"};

}  // namespace

namespace shell::pb {

// Both indices must be absolute, since other values are pushed before they are used.
void AddStateMethods(lua_State* L, int ctxIdx, int metaIdx) {
  lua_createtable(L, 0, int(sizeof(kStateMethods) / sizeof(kStateMethods[0])) + 1);
  for (const char* name : kStateMethods)
    for (const luaL_Reg* r = kPbFuncs; r->name; ++r)
      if (std::strcmp(r->name, name) == 0) {
        // The first copy becomes upvalue 1 of StateMethod, the second upvalue 1 of the wrapped
        // function, which in turn is StateMethod's upvalue 2. Both need the context there for Ctx.
        lua_pushvalue(L, ctxIdx);
        lua_pushvalue(L, ctxIdx);
        lua_pushcclosure(L, r->func, 1);
        lua_pushcclosure(L, StateMethod, 2);
        lua_setfield(L, -2, name);
      }
  lua_pushvalue(L, ctxIdx);
  lua_pushcclosure(L, StateSetDefault, 1);
  lua_setfield(L, -2, "setdefault");
  lua_setfield(L, metaIdx, "__index");
}

}  // namespace shell::pb

extern "C" int luaopen_pb(lua_State* L) {
  GetContext(L);
  lua_createtable(L, 0, int(sizeof(kPbFuncs) / sizeof(kPbFuncs[0])) + 2);
  PushContext(L);
  luaL_setfuncs(L, kPbFuncs, 1);
  // luaL_setfuncs has popped the context, so it is pushed again to reach the submodules.
  PushContext(L);
  lua_getiuservalue(L, -1, kBufferModule);
  lua_setfield(L, -3, "buffer");
  lua_getiuservalue(L, -1, kSliceModule);
  lua_setfield(L, -3, "slice");
  lua_pop(L, 1);
  return 1;
}

extern "C" int luaopen_pb_unsafe(lua_State* L) {
  GetContext(L);
  lua_createtable(L, 0, int(sizeof(kUnsafeFuncs) / sizeof(kUnsafeFuncs[0])));
  PushContext(L);
  luaL_setfuncs(L, kUnsafeFuncs, 1);
  return 1;
}

// Returns the table stored in the context, the same one that the "buffer" field of pb is given,
// not a new module.
extern "C" int luaopen_pb_buffer(lua_State* L) {
  GetContext(L);
  PushContext(L);
  lua_getiuservalue(L, -1, kBufferModule);
  lua_remove(L, -2);
  return 1;
}

extern "C" int luaopen_pb_slice(lua_State* L) {
  GetContext(L);
  PushContext(L);
  lua_getiuservalue(L, -1, kSliceModule);
  lua_remove(L, -2);
  return 1;
}
