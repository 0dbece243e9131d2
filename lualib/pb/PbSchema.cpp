#include "lualib/pb/PbSchema.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "lualib/pb/PbWire.h"

namespace shell::pb {

int WireTypeOf(Kind k) {
  switch (k) {
    case Kind::Double:
    case Kind::Fixed64:
    case Kind::Sfixed64: return wire::Fixed64;
    case Kind::Float:
    case Kind::Fixed32:
    case Kind::Sfixed32: return wire::Fixed32;
    case Kind::String:
    case Kind::Bytes:
    case Kind::Message: return wire::Bytes;
    case Kind::Group: return wire::GroupStart;
    case Kind::None: return 6;
    default: return wire::Varint;
  }
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Double: return "double";
    case Kind::Float: return "float";
    case Kind::Int64: return "int64";
    case Kind::Uint64: return "uint64";
    case Kind::Int32: return "int32";
    case Kind::Fixed64: return "fixed64";
    case Kind::Fixed32: return "fixed32";
    case Kind::Bool: return "bool";
    case Kind::String: return "string";
    case Kind::Group: return "group";
    case Kind::Message: return "message";
    case Kind::Bytes: return "bytes";
    case Kind::Uint32: return "uint32";
    case Kind::Enum: return "enum";
    case Kind::Sfixed32: return "sfixed32";
    case Kind::Sfixed64: return "sfixed64";
    case Kind::Sint32: return "sint32";
    case Kind::Sint64: return "sint64";
    default: return "<unknown>";
  }
}

bool IsPackable(Kind k) {
  return k != Kind::String && k != Kind::Bytes && k != Kind::Message && k != Kind::Group && k != Kind::None;
}

bool Is64Bit(Kind k) {
  return k == Kind::Int64 || k == Kind::Uint64 || k == Kind::Sint64 || k == Kind::Fixed64 || k == Kind::Sfixed64;
}

// ---- Type ----

const Field* Type::FindField(std::string_view n) const {
  for (const Field& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const Field* Type::FindSparse(uint32_t number) const {
  auto it =
      std::lower_bound(fields.begin(), fields.end(), number, [](const Field& f, uint32_t n) { return f.number < n; });
  return it != fields.end() && it->number == number ? &*it : nullptr;
}

const EnumValue* Type::FindSparseValue(int32_t number) const {
  auto it = std::lower_bound(valuesByNumber_.begin(), valuesByNumber_.end(), number,
                             [](const std::pair<int32_t, uint32_t>& e, int32_t n) { return e.first < n; });
  return it != valuesByNumber_.end() && it->first == number ? &values[it->second] : nullptr;
}

const EnumValue* Type::FindValue(std::string_view n) const {
  auto it = valuesByName_.find(n);
  return it == valuesByName_.end() ? nullptr : &values[size_t(it->second)];
}

const EnumValue* Type::DefaultValue() const {
  if (values.empty()) return nullptr;
  if (proto3) return FindValue(0);
  return &values.front();
}

void Type::Reset() {
  defined = isEnum = isMap = proto3 = false;
  fields.clear();
  declOrder.clear();
  oneofs.clear();
  values.clear();
  byNumber_.clear();
  valuesByNumber_.clear();
  valuesByName_.clear();
  enumDense_.clear();
  dense_ = false;
  tableHint = 0;
}

static void EncodeKey(uint8_t* out, uint8_t* len, uint32_t number, int wt) {
  uint8_t* end = wire::WriteVarint(out, (uint64_t(number) << 3) | uint32_t(wt));
  *len = uint8_t(end - out);
}

void Type::Rebuild() {
  std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.number < b.number; });
  declOrder.resize(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) declOrder[i] = uint32_t(i);
  std::sort(declOrder.begin(), declOrder.end(),
            [this](uint32_t a, uint32_t b) { return fields[a].declIndex < fields[b].declIndex; });

  byNumber_.clear();
  uint32_t maxNumber = fields.empty() ? 0 : fields.back().number;
  dense_ = maxNumber <= 64 || maxNumber <= fields.size() * 4;
  if (dense_) {
    byNumber_.assign(size_t(maxNumber) + 1, -1);
    for (size_t i = 0; i < fields.size(); ++i) byNumber_[fields[i].number] = int32_t(i);
  }

  for (Oneof& o : oneofs) o.members.clear();
  uint32_t plain = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    Field& f = fields[i];
    f.index = uint32_t(i);
    if (f.oneof >= 0 && size_t(f.oneof) < oneofs.size())
      oneofs[size_t(f.oneof)].members.push_back(uint32_t(i));
    else
      ++plain;
    f.wireType = uint8_t(WireTypeOf(f.kind));
    f.packable = IsPackable(f.kind);
    f.implicitPresence =
        proto3 && !f.repeated && f.oneof < 0 && !f.proto3Optional && f.kind != Kind::Message && f.kind != Kind::Group;
    EncodeKey(f.tag, &f.tagLen, f.number, f.wireType);
    EncodeKey(f.packedTag, &f.packedTagLen, f.number, wire::Bytes);
  }
  // One slot per plain field, per oneof name key and per oneof member set.
  tableHint = plain + uint32_t(oneofs.size()) * 2;

  valuesByNumber_.clear();
  valuesByName_.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    valuesByNumber_.emplace_back(values[i].number, uint32_t(i));
    valuesByName_.emplace(values[i].name, int32_t(i));
  }
  // Aliases: the last declared name wins for a number.
  std::stable_sort(valuesByNumber_.begin(), valuesByNumber_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i + 1 < valuesByNumber_.size();) {
    if (valuesByNumber_[i].first == valuesByNumber_[i + 1].first)
      valuesByNumber_.erase(valuesByNumber_.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
  enumDense_.clear();
  if (!valuesByNumber_.empty()) {
    int64_t lo = valuesByNumber_.front().first, hi = valuesByNumber_.back().first;
    if (hi - lo < 256 || uint64_t(hi - lo) < valuesByNumber_.size() * 4) {
      enumMin_ = lo;
      enumDense_.assign(size_t(hi - lo + 1), -1);
      for (const auto& e : valuesByNumber_) enumDense_[size_t(e.first - lo)] = int32_t(e.second);
    }
  }
}

// ---- FileDescriptorSet reading ----

namespace {

struct RawField {
  std::string name, typeName, extendee, defaultValue;
  int64_t number = 0;
  int64_t label = 1;
  int64_t type = 0;
  int64_t oneofIndex = -1;
  int packed = -1;  // -1 not set
  bool proto3Optional = false;
  bool hasDefault = false;
};

struct RawEnum {
  std::string name;
  std::vector<std::pair<std::string, int32_t>> values;
};

struct RawMessage {
  std::string name;
  std::vector<RawField> fields;
  std::vector<RawField> extensions;
  std::vector<RawMessage> nested;
  std::vector<RawEnum> enums;
  std::vector<std::string> oneofs;
  bool mapEntry = false;
};

struct RawFile {
  std::string package, syntax;
  std::vector<RawMessage> messages;
  std::vector<RawEnum> enums;
  std::vector<RawField> extensions;
};

// A bounded view of one encoded message of the descriptor set.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  const uint8_t** farthest;  // where reading stopped, for the caller's error offset

  bool AtEnd() const { return p >= end; }
  bool Fail() {
    if (p > *farthest) *farthest = p;
    return false;
  }
  bool Key(uint32_t* number, int* wt) {
    uint64_t key;
    const uint8_t* q = wire::ReadVarint(p, end, &key);
    if (!q || key > 0xffffffffu || (key >> 3) == 0) return Fail();
    p = q;
    *number = uint32_t(key >> 3);
    *wt = int(key & 7);
    return true;
  }
  bool Varint(int wt, int64_t* out) {
    uint64_t v;
    const uint8_t* q = wt == wire::Varint ? wire::ReadVarint(p, end, &v) : nullptr;
    if (!q) return Fail();
    p = q;
    *out = int64_t(v);
    return true;
  }
  bool Sub(int wt, Cursor* out) {
    uint64_t len;
    const uint8_t* q = wt == wire::Bytes ? wire::ReadVarint(p, end, &len) : nullptr;
    if (!q || len > uint64_t(end - q)) return Fail();
    *out = Cursor{q, q + len, farthest};
    p = q + len;
    return true;
  }
  bool String(int wt, std::string* out) {
    Cursor s{};
    if (!Sub(wt, &s)) return false;
    out->assign(reinterpret_cast<const char*>(s.p), size_t(s.end - s.p));
    return true;
  }
  bool Skip(int wt, uint32_t number) {
    const uint8_t* q = wire::SkipValue(p, end, wt, number, 32);
    if (!q) return Fail();
    p = q;
    return true;
  }
};

bool ReadFieldOptions(Cursor c, RawField* f) {
  while (!c.AtEnd()) {
    uint32_t n;
    int wt;
    if (!c.Key(&n, &wt)) return false;
    int64_t v;
    if (n == 2 && wt == wire::Varint) {  // packed
      if (!c.Varint(wt, &v)) return false;
      f->packed = v != 0;
    } else if (!c.Skip(wt, n)) {
      return false;
    }
  }
  return true;
}

bool ReadField(Cursor c, RawField* f) {
  while (!c.AtEnd()) {
    uint32_t n;
    int wt;
    if (!c.Key(&n, &wt)) return false;
    bool ok;
    Cursor sub{};
    switch (n) {
      case 1: ok = c.String(wt, &f->name); break;
      case 2: ok = c.String(wt, &f->extendee); break;
      case 3: ok = c.Varint(wt, &f->number); break;
      case 4: ok = c.Varint(wt, &f->label); break;
      case 5: ok = c.Varint(wt, &f->type); break;
      case 6: ok = c.String(wt, &f->typeName); break;
      case 7:
        ok = c.String(wt, &f->defaultValue);
        f->hasDefault = true;
        break;
      case 8: ok = c.Sub(wt, &sub) && ReadFieldOptions(sub, f); break;
      case 9: ok = c.Varint(wt, &f->oneofIndex); break;
      case 17: {
        int64_t v = 0;
        ok = c.Varint(wt, &v);
        f->proto3Optional = v != 0;
        break;
      }
      default: ok = c.Skip(wt, n); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool ReadEnum(Cursor c, RawEnum* e) {
  while (!c.AtEnd()) {
    uint32_t n;
    int wt;
    if (!c.Key(&n, &wt)) return false;
    bool ok;
    Cursor sub{};
    if (n == 1) {
      ok = c.String(wt, &e->name);
    } else if (n == 2) {
      ok = c.Sub(wt, &sub);
      std::string name;
      int64_t number = 0;
      while (ok && !sub.AtEnd()) {
        uint32_t vn;
        int vwt;
        if (!sub.Key(&vn, &vwt)) return false;
        if (vn == 1)
          ok = sub.String(vwt, &name);
        else if (vn == 2)
          ok = sub.Varint(vwt, &number);
        else
          ok = sub.Skip(vwt, vn);
      }
      if (ok) e->values.emplace_back(std::move(name), int32_t(number));
    } else {
      ok = c.Skip(wt, n);
    }
    if (!ok) return false;
  }
  return true;
}

bool ReadMessage(Cursor c, RawMessage* m, int depth) {
  if (depth > 64) return c.Fail();
  while (!c.AtEnd()) {
    uint32_t n;
    int wt;
    if (!c.Key(&n, &wt)) return false;
    bool ok;
    Cursor sub{};
    switch (n) {
      case 1: ok = c.String(wt, &m->name); break;
      case 2: ok = c.Sub(wt, &sub) && ReadField(sub, &m->fields.emplace_back()); break;
      case 3: ok = c.Sub(wt, &sub) && ReadMessage(sub, &m->nested.emplace_back(), depth + 1); break;
      case 4: ok = c.Sub(wt, &sub) && ReadEnum(sub, &m->enums.emplace_back()); break;
      case 6: ok = c.Sub(wt, &sub) && ReadField(sub, &m->extensions.emplace_back()); break;
      case 7:  // MessageOptions
        ok = c.Sub(wt, &sub);
        while (ok && !sub.AtEnd()) {
          uint32_t on;
          int owt;
          int64_t v;
          if (!sub.Key(&on, &owt)) return false;
          if (on == 7 && owt == wire::Varint) {
            ok = sub.Varint(owt, &v);
            m->mapEntry = v != 0;
          } else {
            ok = sub.Skip(owt, on);
          }
        }
        break;
      case 8: {  // OneofDescriptorProto
        ok = c.Sub(wt, &sub);
        std::string name;
        while (ok && !sub.AtEnd()) {
          uint32_t on;
          int owt;
          if (!sub.Key(&on, &owt)) return false;
          ok = on == 1 ? sub.String(owt, &name) : sub.Skip(owt, on);
        }
        m->oneofs.push_back(std::move(name));
        break;
      }
      default: ok = c.Skip(wt, n); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool ReadFile(Cursor c, RawFile* f) {
  while (!c.AtEnd()) {
    uint32_t n;
    int wt;
    if (!c.Key(&n, &wt)) return false;
    bool ok;
    Cursor sub{};
    switch (n) {
      case 2: ok = c.String(wt, &f->package); break;
      case 4: ok = c.Sub(wt, &sub) && ReadMessage(sub, &f->messages.emplace_back(), 0); break;
      case 5: ok = c.Sub(wt, &sub) && ReadEnum(sub, &f->enums.emplace_back()); break;
      case 7: ok = c.Sub(wt, &sub) && ReadField(sub, &f->extensions.emplace_back()); break;
      case 12: ok = c.String(wt, &f->syntax); break;
      default: ok = c.Skip(wt, n); break;
    }
    if (!ok) return false;
  }
  return true;
}

bool ValidName(const std::string& s) { return !s.empty() && s.find('\0') == std::string::npos; }

bool ValidField(const RawField& f) {
  if (!ValidName(f.name)) return false;
  if (f.number < 1 || f.number > 536870911) return false;
  if (f.label < 1 || f.label > 3) return false;
  if (f.type < 0 || f.type > 18) return false;
  // A field without a type (0) and without a type name is kept: the codec refuses its values.
  Kind k = Kind(f.type);
  bool named = k == Kind::Message || k == Kind::Enum || k == Kind::Group;
  if (named && (f.typeName.empty() || f.typeName == ".")) return false;
  if (k == Kind::None && f.typeName == ".") return false;
  return true;
}

bool ValidEnum(const RawEnum& e) {
  if (!ValidName(e.name)) return false;
  for (const auto& v : e.values)
    if (!ValidName(v.first)) return false;
  return true;
}

bool ValidMessage(const RawMessage& m) {
  if (!ValidName(m.name)) return false;
  std::vector<int64_t> numbers;
  for (const RawField& f : m.fields) {
    if (!ValidField(f)) return false;
    if (f.oneofIndex >= int64_t(m.oneofs.size())) return false;
    numbers.push_back(f.number);
  }
  std::sort(numbers.begin(), numbers.end());
  if (std::adjacent_find(numbers.begin(), numbers.end()) != numbers.end()) return false;
  if (m.mapEntry) {
    if (m.fields.size() != 2) return false;
    for (const RawField& f : m.fields)
      if ((f.number != 1 && f.number != 2) || f.label == 3) return false;
  }
  for (const RawField& f : m.extensions)
    if (!ValidField(f) || f.extendee.empty()) return false;
  for (const RawMessage& n : m.nested)
    if (!ValidMessage(n)) return false;
  for (const RawEnum& e : m.enums)
    if (!ValidEnum(e)) return false;
  for (const std::string& o : m.oneofs)
    if (o.find('\0') != std::string::npos) return false;
  return true;
}

bool ValidFile(const RawFile& f) {
  for (const RawMessage& m : f.messages)
    if (!ValidMessage(m)) return false;
  for (const RawEnum& e : f.enums)
    if (!ValidEnum(e)) return false;
  for (const RawField& x : f.extensions)
    if (!ValidField(x) || x.extendee.empty()) return false;
  return true;
}

// C escapes as protoc writes bytes defaults: \n \t \\ \" \' \? \a \b \f \r \v, octal, \x hex.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\' || i + 1 >= s.size()) {
      out.push_back(c);
      continue;
    }
    char e = s[++i];
    auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'v': out.push_back('\v'); break;
      case 'x': {
        int v = 0, n = 0;
        while (n < 2 && i + 1 < s.size() && hex(s[i + 1]) >= 0) v = v * 16 + hex(s[++i]), ++n;
        out.push_back(char(v));
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int v = e - '0', n = 1;
          while (n < 3 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7') v = v * 8 + (s[++i] - '0'), ++n;
          out.push_back(char(v));
        } else {
          out.push_back(e);  // \\ \" \' \?
        }
    }
  }
  return out;
}

}  // namespace

// Turns parsed descriptor files into schema types.
class SchemaLoader {
 public:
  explicit SchemaLoader(Schema& s) : s_(s) {}

  void Merge(const std::vector<RawFile>& files) {
    // Declare first so that every reference resolves to the same type object.
    for (const RawFile& f : files) {
      std::string prefix = f.package.empty() ? std::string() : f.package + ".";
      for (const RawMessage& m : f.messages) Declare(m, prefix, f);
      for (const RawEnum& e : f.enums) enums_.push_back({s_.Obtain(prefix + e.name), &e, &f});
    }
    for (const auto& d : messages_) DefineMessage(d);
    for (const auto& d : enums_) DefineEnum(d);
    for (const RawFile& f : files) {
      std::string prefix = f.package.empty() ? std::string() : f.package + ".";
      for (const RawField& x : f.extensions) AddExtension(x, prefix, f);
      for (const auto& d : messages_)
        if (d.file == &f)
          for (const RawField& x : d.msg->extensions) AddExtension(x, d.scope, f);
    }
    for (Type* t : extended_) t->Rebuild();
  }

 private:
  struct MessageDecl {
    Type* type;
    const RawMessage* msg;
    const RawFile* file;
    std::string scope;  // full name without '.' plus '.', for relative references
  };
  struct EnumDecl {
    Type* type;
    const RawEnum* en;
    const RawFile* file;
  };

  void Declare(const RawMessage& m, const std::string& prefix, const RawFile& f) {
    std::string full = prefix + m.name;
    messages_.push_back({s_.Obtain(full), &m, &f, full + "."});
    for (const RawMessage& n : m.nested) Declare(n, full + ".", f);
    for (const RawEnum& e : m.enums) enums_.push_back({s_.Obtain(full + "." + e.name), &e, &f});
  }

  // Resolves a type reference: absolute (".a.B") or relative to the scope, innermost first.
  Type* Resolve(const std::string& ref, std::string scope) {
    if (ref[0] == '.') return s_.Obtain(std::string_view(ref).substr(1));
    while (!scope.empty()) {
      scope.pop_back();  // trailing '.'
      std::string candidate = scope + "." + ref;
      if (s_.byName_.count(candidate)) return s_.Obtain(candidate);
      size_t dot = scope.rfind('.');
      scope.resize(dot == std::string::npos ? 0 : dot + 1);
    }
    return s_.Obtain(ref);
  }

  void FillField(Field* out, const RawField& f, const std::string& scope, bool proto3) {
    out->name = f.name;
    out->nameRef = s_.Ref(f.name);
    out->number = uint32_t(f.number);
    out->label = uint8_t(f.label);
    out->repeated = f.label == 3;
    out->kind = Kind(f.type);
    out->proto3Optional = f.proto3Optional;
    out->oneofDecl = int32_t(f.oneofIndex);
    out->oneof = f.proto3Optional ? -1 : int32_t(f.oneofIndex);
    if (!f.typeName.empty() && (out->kind == Kind::Message || out->kind == Kind::Enum || out->kind == Kind::Group ||
                                out->kind == Kind::None)) {
      out->type = Resolve(f.typeName, scope);
      out->typeName = out->type->name;
      if (out->kind == Kind::None) out->kind = out->type->isEnum ? Kind::Enum : Kind::Message;
    }
    out->packed = out->repeated && IsPackable(out->kind) && (f.packed == 1 || (proto3 && f.packed != 0));
    if (f.hasDefault) SetDefault(out, f.defaultValue);
  }

  void SetDefault(Field* out, const std::string& text) {
    out->hasDefault = true;
    out->defaultText = text;
    switch (out->kind) {
      case Kind::String: out->defaultRef = s_.Ref(text); break;
      case Kind::Bytes:
        out->defaultText = Unescape(text);
        out->defaultRef = s_.Ref(out->defaultText);
        break;
      case Kind::Enum: out->defaultRef = s_.Ref(text); break;
      case Kind::Bool:
        // Only "true" and "false" are defaults of a bool; other text declares none.
        out->defBool = text == "true";
        out->hasDefault = text == "true" || text == "false";
        break;
      case Kind::Float:
      case Kind::Double:
        if (text == "inf")
          out->defNum = std::numeric_limits<double>::infinity();
        else if (text == "-inf")
          out->defNum = -std::numeric_limits<double>::infinity();
        else if (text == "nan")
          out->defNum = std::numeric_limits<double>::quiet_NaN();
        else
          out->defNum = std::strtod(text.c_str(), nullptr);
        break;
      case Kind::Uint64:
      case Kind::Fixed64:
      case Kind::Uint32:
      case Kind::Fixed32: out->defInt = int64_t(std::strtoull(text.c_str(), nullptr, 0)); break;
      case Kind::Message:
      case Kind::Group: out->hasDefault = false; break;
      default: out->defInt = std::strtoll(text.c_str(), nullptr, 0); break;
    }
  }

  void DefineMessage(const MessageDecl& d) {
    Type* t = d.type;
    t->Reset();
    t->defined = true;
    t->dead = false;
    t->isMap = d.msg->mapEntry;
    t->proto3 = d.file->syntax == "proto3";
    for (const std::string& o : d.msg->oneofs) t->oneofs.push_back({o, s_.Ref(o), {}});
    int decl = 0;
    for (const RawField& f : d.msg->fields) {
      Field& out = t->fields.emplace_back();
      FillField(&out, f, d.scope, t->proto3);
      out.declIndex = decl++;
    }
    for (const auto& e : s_.extensions_)
      if (e.first == t) ApplyExtension(t, e.second);
    // Synthetic oneofs of proto3 `optional` fields are not script-visible.
    std::vector<bool> synthetic(t->oneofs.size(), true);
    for (const Field& f : t->fields)
      if (f.oneofDecl >= 0 && !f.proto3Optional) synthetic[size_t(f.oneofDecl)] = false;
    std::vector<int32_t> remap(t->oneofs.size(), -1);
    std::vector<Oneof> kept;
    for (size_t i = 0; i < t->oneofs.size(); ++i)
      if (!synthetic[i]) {
        remap[i] = int32_t(kept.size());
        kept.push_back(std::move(t->oneofs[i]));
      }
    t->oneofs = std::move(kept);
    for (Field& f : t->fields)
      if (f.oneof >= 0) f.oneof = remap[size_t(f.oneof)];
    t->Rebuild();
  }

  void DefineEnum(const EnumDecl& d) {
    Type* t = d.type;
    t->Reset();
    t->defined = true;
    t->dead = false;
    t->isEnum = true;
    t->proto3 = d.file->syntax == "proto3";
    for (const auto& v : d.en->values) t->values.push_back({v.first, v.second, s_.Ref(v.first)});
    t->Rebuild();
  }

  void AddExtension(const RawField& x, const std::string& scope, const RawFile& f) {
    Type* target = Resolve(x.extendee, scope);
    Field ext;
    FillField(&ext, x, scope, f.syntax == "proto3");
    ext.oneof = ext.oneofDecl = -1;
    auto& known = s_.extensions_;
    auto same = std::find_if(known.begin(), known.end(), [&](const std::pair<Type*, Field>& e) {
      return e.first == target && e.second.number == ext.number;
    });
    if (same != known.end())
      same->second = ext;
    else
      known.emplace_back(target, ext);
    if (!ApplyExtension(target, ext)) return;
    if (std::find(extended_.begin(), extended_.end(), target) == extended_.end()) extended_.push_back(target);
    target->Rebuild();
  }

  // Appends an extension field unless its number or name is taken; the caller rebuilds.
  static bool ApplyExtension(Type* target, const Field& ext) {
    for (const Field& f : target->fields)
      if (f.number == ext.number || f.name == ext.name) return false;
    Field& out = target->fields.emplace_back(ext);
    out.declIndex = int(target->fields.size());
    return true;
  }

  Schema& s_;
  std::vector<MessageDecl> messages_;
  std::vector<EnumDecl> enums_;
  std::vector<Type*> extended_;
};

// ---- Schema ----

Schema::Schema() {
  names_.emplace_back();
  emptyRef_ = Ref("");
}

int Schema::Ref(std::string_view text) {
  auto it = refs_.find(std::string(text));
  if (it != refs_.end()) return it->second;
  int ref = int(names_.size());
  names_.emplace_back(text);
  refs_.emplace(std::string(text), ref);
  return ref;
}

Type* Schema::Obtain(std::string_view fullNoDot) {
  auto it = byName_.find(fullNoDot);
  if (it != byName_.end()) return it->second;
  auto t = std::make_unique<Type>();
  t->name = "." + std::string(fullNoDot);
  t->nameRef = Ref(t->name);
  t->order = uint32_t(types_.size());
  Type* raw = t.get();
  types_.push_back(std::move(t));
  byName_.emplace(std::string(fullNoDot), raw);
  return raw;
}

bool Schema::Load(const uint8_t* data, size_t size, size_t* pos) noexcept {
  const uint8_t* farthest = data;
  try {
    std::vector<RawFile> files;
    Cursor c{data, data + size, &farthest};
    bool ok = true;
    while (ok && !c.AtEnd()) {
      uint32_t n;
      int wt;
      Cursor sub{};
      ok = c.Key(&n, &wt) && (n == 1 ? c.Sub(wt, &sub) && ReadFile(sub, &files.emplace_back()) : c.Skip(wt, n));
    }
    if (!ok) {
      *pos = size_t(farthest - data) + 1;
      return false;
    }
    for (const RawFile& f : files)
      if (!ValidFile(f)) {
        *pos = size + 1;
        return false;
      }
    SchemaLoader(*this).Merge(files);
    // Base names: the full name without the package of the file that defined it.
    for (const RawFile& f : files) {
      size_t skip = f.package.empty() ? 1 : f.package.size() + 2;
      auto setBase = [&](auto&& self, const RawMessage& m, const std::string& prefix) -> void {
        Type* t = Obtain(prefix + m.name);
        t->basename = t->name.substr(skip);
        for (const RawMessage& n : m.nested) self(self, n, prefix + m.name + ".");
        for (const RawEnum& e : m.enums) {
          Type* et = Obtain(prefix + m.name + "." + e.name);
          et->basename = et->name.substr(skip);
        }
      };
      std::string prefix = f.package.empty() ? std::string() : f.package + ".";
      for (const RawMessage& m : f.messages) setBase(setBase, m, prefix);
      for (const RawEnum& e : f.enums) {
        Type* et = Obtain(prefix + e.name);
        et->basename = e.name;
      }
    }
    ++generation_;
    *pos = size + 1;
    return true;
  } catch (...) {
    *pos = size_t(farthest - data) + 1;
    return false;
  }
}

Type* Schema::FindAny(std::string_view name) const noexcept {
  if (!name.empty() && name[0] == '.') name.remove_prefix(1);
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

Type* Schema::Find(std::string_view name) const noexcept {
  Type* t = FindAny(name);
  return t && t->defined ? t : nullptr;
}

void Schema::Clear() noexcept {
  extensions_.clear();
  types_.clear();
  byName_.clear();
  ++generation_;
}

bool Schema::ClearType(std::string_view name) noexcept {
  Type* t = Find(name);
  if (!t) return false;
  t->Reset();
  t->dead = true;
  ++generation_;
  return true;
}

bool Schema::ClearField(std::string_view type, std::string_view field) noexcept {
  Type* t = Find(type);
  if (!t || t->isEnum) return false;
  for (size_t i = 0; i < t->fields.size(); ++i)
    if (t->fields[i].name == field) {
      ++generation_;
      t->fields.erase(t->fields.begin() + std::ptrdiff_t(i));
      try {
        t->Rebuild();
      } catch (...) {
        t->Reset();  // out of memory: drop the type rather than keep stale lookups
      }
      return true;
    }
  return false;
}

std::vector<Type*> Schema::Types() const {
  std::vector<Type*> out;
  for (const auto& t : types_)
    if (t->defined) out.push_back(t.get());
  return out;
}

}  // namespace shell::pb
