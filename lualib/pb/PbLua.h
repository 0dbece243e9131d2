#pragma once
// Internals shared by the "pb", "pb.buffer" and "pb.slice" Lua modules: options,
// the userdata layouts, data arguments and the table codec. Everything here runs on
// the thread that owns the lua_State. Lua errors longjmp through these functions, so
// none of them keeps an object with a destructor alive while it may raise.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lualib/pb/PbSchema.h"

namespace shell::pb {

inline constexpr const char* kBufferMeta = "pb.Buffer";
inline constexpr const char* kSliceMeta = "pb.Slice";
inline constexpr const char* kStateMeta = "pb.State";
inline constexpr int kMaxDepth = 100;  // message nesting limit, encode and decode

enum class DefaultsMode : uint8_t { Auto, None, Use, Metatable };
enum class Int64Mode : uint8_t { Number, String, HexString };

struct Options {
  bool enumAsName = true;
  Int64Mode int64 = Int64Mode::Number;
  DefaultsMode defaults = DefaultsMode::Auto;
  bool hooks = false;
  bool encHooks = false;
  bool encodeDefaults = false;
  bool defaultArray = false;
  bool defaultMessage = false;
  bool encodeOrder = false;  // fields are always written in number order
};

// Type::userFlags bits.
inline constexpr uint64_t kHasHook = 1;
inline constexpr uint64_t kHasEncHook = 2;

// Growable byte array in memory of the Lua allocator.
struct Bytes {
  char* data;
  size_t size;
  size_t cap;
};
// Makes room for `extra` more bytes; false when out of memory (nothing changed).
bool BytesReserve(lua_State* L, Bytes* b, size_t extra);
void BytesFree(lua_State* L, Bytes* b);

// "pb.Buffer" userdata.
struct Buffer {
  Bytes bytes;
};

// "pb.Slice" userdata: a read cursor over bytes it does not own. Uservalue 1 keeps
// the source string alive; raw addresses are the caller's to keep valid.
struct SliceView {
  size_t pos, start, end;  // offsets into data; end exclusive
};
struct Slice {
  const char* data;
  size_t size;
  SliceView view;
  SliceView* saved;  // enclosing views, innermost last (Lua allocator memory)
  int depth;
  int cap;
};

// "pb.State" userdata: one type database. Uservalues: 1 interned names (Ref ->
// string), 2 decode hooks, 3 encode hooks, 4 default tables (keyed by type name).
// The schema may be shared with states of other lua_States (pb.unsafe.use "global").
struct StateBox {
  std::shared_ptr<Schema> owner;  // constructed in place; destroyed by __gc
  Schema* schema;                 // owner.get()
  size_t interned;                // names of the schema interned in uservalue 1
};
enum StateSlot { kNames = 1, kHooks = 2, kEncHooks = 3, kDefaults = 4, kStateSlots = 4 };

// Per lua_State module data, kept in the registry. Uservalues: 1 buffer module,
// 2 slice module, 3 array metatable, 4 map metatable.
struct Context {
  Options opt;
  Bytes scratch;  // encode output buffer, reused between calls
  bool scratchBusy;
  bool hasArrayMeta;  // uservalue kArrayMeta / kMapMeta is set
  bool hasMapMeta;
  int stateRef;  // registry reference to the current "pb.State", LUA_NOREF when none
  int localRef;  // while the shared state is in use: the state to go back to, or LUA_NOREF
  bool usingGlobal;
};
enum ContextSlot { kBufferModule = 1, kSliceModule = 2, kArrayMeta = 3, kMapMeta = 4, kContextSlots = 4 };

// The module data of L, created on first use together with the metatables.
Context* GetContext(lua_State* L);
// Pushes the context userdata (GetContext must have run).
void PushContext(lua_State* L);
// Pushes the current state userdata, creating one when there is none; returns it.
StateBox* PushState(lua_State* L, Context* ctx);
// Interns pending names of the state at stateIdx into its names table.
void FlushNames(lua_State* L, int stateIdx);

// Reads a data argument at idx: a string, a "pb.Buffer", a "pb.Slice" (its unread
// part) or a light userdata address followed by a length. Returns how many
// arguments it used, 0 when idx holds none of these (nothing is set then).
int ToData(lua_State* L, int idx, const char** p, size_t* n);
// As ToData, raising an argument error when idx holds no data.
int CheckData(lua_State* L, int idx, const char** p, size_t* n);

// Pushes bytes as upper-case hex pairs separated by blanks ("0A 1B").
void PushHexString(lua_State* L, const char* p, size_t n);
// Pushes the bytes of hex text (blanks between digits allowed); raises on a bad digit or
// an odd digit count.
void PushBytesFromHex(lua_State* L, const char* s, size_t n);

// Integer text as lua-protobuf reads it: an optional '#', any number of '-' (each one
// negates), then decimal digits or "0x" and hex digits ("#-12", "#0x1F", "---1"). False
// when the text is none of these or does not fit 64 bits.
bool ParseIntegerText(const char* s, size_t n, uint64_t* out);
// Pushes a 64-bit value as the int64 option says (integer, "#..." text).
void PushInt64(lua_State* L, Int64Mode mode, uint64_t v, bool isSigned);
// Converts the value at idx to a 64-bit integer (integers, integral floats, numeric
// strings and integer text); false when it is none of those.
bool ToInt64(lua_State* L, int idx, uint64_t* out);
// ToInt64 for the wire-level integer arguments of pb.conv and the buffer's raw formats;
// raises "integer format error: 'x'" or "number/string expected, got T".
uint64_t CheckInteger(lua_State* L, int idx);

// Decode flags: fill every default whatever the options say; leave the outermost
// message without defaults and without its hook (nested ones get both as the options say).
enum DecodeFlags { kDecodeAllDefaults = 1, kDecodeBareTop = 2 };
// Decodes a message of type t from [p, p+n) and pushes the result table. With
// tableIdx != 0 the table at that index is filled in place. stateIdx holds the
// "pb.State" of t.
void Decode(lua_State* L, Context* ctx, int stateIdx, const Type* t, const char* p, size_t n, int tableIdx,
            int flags = 0);
// Appends the encoding of the table at valueIdx as type t to out. busy, when given,
// is cleared before an error is raised.
void Encode(lua_State* L, Context* ctx, int stateIdx, const Type* t, int valueIdx, Bytes* out, bool* busy);
// Appends the encoding of a message of type t whose fields, in number order, are the
// `count` values from stack index `first` on (nil: absent). An error names the argument
// of the bad value. The message's own encode hook is not called.
void EncodeFields(lua_State* L, Context* ctx, int stateIdx, const Type* t, int first, int count, Bytes* out,
                  bool* busy);
// Pushes the default table of t (cached in the state).
void PushDefaults(lua_State* L, Context* ctx, int stateIdx, const Type* t);
// Pushes the declared default of scalar field f, else the zero value of its kind.
void PushValueDefault(lua_State* L, Context* ctx, int stateIdx, const Field* f);
// Pushes the declared default of f, or nothing (returns false) without one.
bool PushDeclaredDefault(lua_State* L, Context* ctx, int stateIdx, const Field* f);
// Pushes what pb.unpack gives for field f of t absent from the data, as the default
// options say (returns false and pushes nothing when that is nil): a scalar's default,
// an empty element of a message field's type, an empty table for repeated scalars.
bool PushUnpackDefault(lua_State* L, Context* ctx, int stateIdx, const Type* t, const Field* f);

}  // namespace shell::pb
