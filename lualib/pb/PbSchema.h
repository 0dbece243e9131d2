#pragma once
// The type database behind the "pb" module: message and enum types read from binary
// FileDescriptorSet data (as `protoc -o x.pb --include_imports` writes it). Loads
// accumulate; a type loaded again replaces its earlier definition in place, so
// pointers to types stay valid until Clear(). Knows nothing of Lua: every name a
// script sees is given a slot number (`Ref`) that the Lua side maps to an interned
// string. Main thread only, like the Lua state that owns it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shell::pb {

// FieldDescriptorProto.Type numbering.
enum class Kind : uint8_t {
  None = 0,
  Double = 1,
  Float = 2,
  Int64 = 3,
  Uint64 = 4,
  Int32 = 5,
  Fixed64 = 6,
  Fixed32 = 7,
  Bool = 8,
  String = 9,
  Group = 10,
  Message = 11,
  Bytes = 12,
  Uint32 = 13,
  Enum = 14,
  Sfixed32 = 15,
  Sfixed64 = 16,
  Sint32 = 17,
  Sint64 = 18,
};

// Wire type a value of this kind is written with (unpacked); 6, which no value uses, for
// a field without a type.
int WireTypeOf(Kind k);
// "int32", "message", ... as written in .proto files; "<unknown>" for none.
const char* KindName(Kind k);
// True for the numeric kinds that may be packed.
bool IsPackable(Kind k);
// True for int64, uint64, sint64, fixed64, sfixed64.
bool Is64Bit(Kind k);

struct Type;

struct Field {
  std::string name;
  std::string typeName;  // full name with leading '.', message/enum/group fields only
  std::string defaultText;
  Type* type = nullptr;  // message or enum type; may be an undefined placeholder
  uint32_t number = 0;
  int32_t oneof = -1;      // index into Type::oneofs; proto3 `optional` fields have none
  int32_t oneofDecl = -1;  // oneof_index as declared (synthetic oneofs included)
  int nameRef = 0;
  int defaultRef = 0;  // string/bytes default, or enum default value name
  int declIndex = 0;
  uint32_t index = 0;  // position in Type::fields
  Kind kind = Kind::None;
  uint8_t wireType = 0;           // WireTypeOf(kind)
  bool packable = false;          // IsPackable(kind)
  bool implicitPresence = false;  // proto3 singular field outside a oneof: zero is not sent
  uint8_t label = 1;              // 1 optional, 2 required, 3 repeated
  bool repeated = false;
  bool packed = false;  // written packed (repeated numeric kinds only)
  bool proto3Optional = false;
  bool hasDefault = false;
  // Declared default, parsed by kind.
  int64_t defInt = 0;
  double defNum = 0;
  bool defBool = false;
  // Encoded key for the natural wire type and for the packed form.
  uint8_t tag[5] = {};
  uint8_t tagLen = 0;
  uint8_t packedTag[5] = {};
  uint8_t packedTagLen = 0;

  inline bool IsMap() const;
};

struct EnumValue {
  std::string name;
  int32_t number = 0;
  int nameRef = 0;
};

struct Oneof {
  std::string name;
  int nameRef = 0;
  std::vector<uint32_t> members;  // indices into Type::fields
};

struct Type {
  std::string name;      // ".pkg.Outer.Inner"
  std::string basename;  // "Outer.Inner"
  int nameRef = 0;
  uint32_t order = 0;  // position among the schema's types (load order)
  bool defined = false;
  bool dead = false;  // removed by ClearType: fields of this type are ignored until it is loaded again
  bool isEnum = false;
  bool isMap = false;
  bool proto3 = false;
  uint64_t userFlags = 0;  // owned by the Lua side (hook present, ...)

  std::vector<Field> fields;        // sorted by number
  std::vector<uint32_t> declOrder;  // indices into fields, declaration order
  std::vector<Oneof> oneofs;
  uint32_t tableHint = 0;  // hash slots a decoded table needs

  std::vector<EnumValue> values;  // declaration order

  const Field* FindField(uint32_t number) const {
    if (!dense_) return FindSparse(number);
    if (number >= byNumber_.size()) return nullptr;
    int32_t i = byNumber_[number];
    return i < 0 ? nullptr : &fields[size_t(i)];
  }
  const Field* FindField(std::string_view name) const;
  const EnumValue* FindValue(int32_t number) const {
    if (!enumDense_.empty()) {
      uint64_t i = uint64_t(int64_t(number) - enumMin_);
      if (i >= enumDense_.size()) return nullptr;
      int32_t k = enumDense_[size_t(i)];
      return k < 0 ? nullptr : &values[size_t(k)];
    }
    return FindSparseValue(number);
  }
  const EnumValue* FindValue(std::string_view name) const;
  // Default of an enum type: the value numbered 0 in proto3, the first value otherwise.
  const EnumValue* DefaultValue() const;

  void Reset();
  void Rebuild();

 private:
  const Field* FindSparse(uint32_t number) const;
  const EnumValue* FindSparseValue(int32_t number) const;
  int64_t enumMin_ = 0;
  std::vector<int32_t> enumDense_;  // number - enumMin_ -> value index, when numbers are compact
  bool dense_ = false;
  std::vector<int32_t> byNumber_;  // number -> field index, when numbers are compact
  std::vector<std::pair<int32_t, uint32_t>> valuesByNumber_;
  std::unordered_map<std::string_view, int32_t> valuesByName_;
};

inline bool Field::IsMap() const { return repeated && kind == Kind::Message && type && type->isMap; }

class Schema {
 public:
  Schema();
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  // Adds the types of a binary FileDescriptorSet. On success returns true and sets
  // *pos to size + 1; on malformed or inconsistent input returns false, leaves the
  // schema unchanged and sets *pos to the 1-based position where reading stopped (size + 1
  // when the data read but did not make a consistent schema). Never throws.
  bool Load(const uint8_t* data, size_t size, size_t* pos) noexcept;

  // A defined type by full name, with or without the leading '.'; nullptr if none.
  Type* Find(std::string_view name) const noexcept;
  // Drops every type.
  void Clear() noexcept;
  // Drops one type: it is no longer found, and fields that refer to it are ignored by the
  // codec until a type of that name is loaded again. False when unknown.
  bool ClearType(std::string_view name) noexcept;
  // Removes one field of a message type. False when unknown.
  bool ClearField(std::string_view type, std::string_view field) noexcept;

  // Defined types in load order.
  std::vector<Type*> Types() const;
  // Every known type (undefined placeholders included) by position; nullptr past the end.
  Type* TypeAt(size_t i) const { return i < types_.size() ? types_[i].get() : nullptr; }
  // Any known type by full name (with or without the leading '.'), defined or not.
  Type* FindAny(std::string_view name) const noexcept;

  // Names are given Refs 1, 2, ... in order and never dropped: a Lua side that has
  // interned the first n of them interns Refs n .. NameCount()-1 next.
  size_t NameCount() const { return names_.size(); }
  const std::string& NameOf(int ref) const { return names_[size_t(ref)]; }
  int EmptyRef() const { return emptyRef_; }

  // Bumped by every change; the codec checks it after calling back into scripts.
  uint64_t Generation() const { return generation_; }

 private:
  friend class SchemaLoader;
  Type* Obtain(std::string_view fullNoDot);
  int Ref(std::string_view text);

  std::vector<std::unique_ptr<Type>> types_;
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Type*, NameHash, std::equal_to<>> byName_;  // full name without '.'
  std::vector<std::string> names_;                                            // Ref -> text; slot 0 unused
  std::unordered_map<std::string, int> refs_;
  // Every extension field loaded, by the type it extends: a type defined or loaded
  // again gets them back, whichever was loaded first.
  std::vector<std::pair<Type*, Field>> extensions_;
  int emptyRef_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace shell::pb
