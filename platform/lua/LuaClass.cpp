#include "platform/lua/LuaClass.h"

#include <algorithm>
#include <map>
#include <typeindex>

#include "platform/lua/LuaEnvImpl.h"

namespace shell::lua {
namespace {

struct RegistryState {
  std::vector<std::pair<std::string, void (*)()>> declared;
  std::vector<std::unique_ptr<ClassInfo>> classes;
  std::vector<std::unique_ptr<EnumInfo>> enums;
  std::map<std::type_index, ClassInfo*> byType;
  std::map<std::type_index, EnumInfo*> enumByType;
  bool finalized = false;
  std::string error;  // a failed finalization, reported to every later environment
  const char* current = "";
};

RegistryState& State() {
  static RegistryState state;
  return state;
}

thread_local std::string tlsPending;
void FinalizeBindings(RegistryState& s);
thread_local bool tlsPendingWhere = true;

}  // namespace


void Registry::Declare(const char* name, void (*fn)()) { State().declared.emplace_back(name, fn); }

void Registry::Finalize() {
  RegistryState& s = State();
  if (!s.error.empty()) throw Error(s.error);
  if (s.finalized) return;
  s.finalized = true;
  try {
    FinalizeBindings(s);
  } catch (const Error& e) {
    s.error = e.message();
    throw;
  }
}

namespace {
void FinalizeBindings(RegistryState& s) {
  auto declared = s.declared;
  std::stable_sort(declared.begin(), declared.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < declared.size(); ++i)
    if (declared[i].first == declared[i - 1].first)
      throw Error("Lua binding '" + declared[i].first + "' is declared twice");
  for (auto& [name, fn] : declared) {
    s.current = name.c_str();
    fn();
  }
  s.current = "";
  for (auto& c : s.classes) {
    if (!c->baseType) continue;
    auto it = s.byType.find(std::type_index(*c->baseType));
    if (it == s.byType.end())
      throw Error("Lua binding of '" + c->name + "' names a base class that is not bound (" + c->baseType->name() + ")");
    c->base = it->second;
    if (c->base->engine != c->engine) throw Error("Lua binding of '" + c->name + "' mixes engine and native classes");
  }
  for (auto& c : s.classes)
    for (const ClassInfo* b = c->base; b; b = b->base)
      if (b == c.get()) throw Error("Lua binding of '" + c->name + "' has a cyclic base");
  for (auto& c : s.classes)
    for (auto& m : c->members) {
      if (m->overloads.size() < 2) continue;
      for (auto& ov : m->overloads)
        if (ov->raw) throw Error("Lua binding '" + m->fullName + "' mixes a raw function with overloads");
    }
}
}  // namespace

const std::vector<std::unique_ptr<ClassInfo>>& Registry::Classes() { return State().classes; }
const std::vector<std::unique_ptr<EnumInfo>>& Registry::Enums() { return State().enums; }

const ClassInfo* Registry::Find(const std::type_info& type) {
  auto& m = State().byType;
  auto it = m.find(std::type_index(type));
  return it == m.end() ? nullptr : it->second;
}

const EnumInfo* Registry::FindEnum(const std::type_info& type) {
  auto& m = State().enumByType;
  auto it = m.find(std::type_index(type));
  return it == m.end() ? nullptr : it->second;
}

ClassInfo& Registry::AddClass(std::string_view name, const std::type_info& type) {
  RegistryState& s = State();
  if (s.byType.count(std::type_index(type)))
    throw Error("Lua binding of class '" + std::string(name) + "' is declared twice");
  auto c = std::make_unique<ClassInfo>();
  c->id = static_cast<uint32_t>(s.classes.size());
  c->name = std::string(name);
  c->type = &type;
  c->binding = s.current;
  ClassInfo& ref = *c;
  s.byType[std::type_index(type)] = &ref;
  s.classes.push_back(std::move(c));
  return ref;
}

EnumInfo& Registry::AddEnum(std::string_view name, const std::type_info& type) {
  RegistryState& s = State();
  if (s.enumByType.count(std::type_index(type)))
    throw Error("Lua binding of enumeration '" + std::string(name) + "' is declared twice");
  auto e = std::make_unique<EnumInfo>();
  e->name = std::string(name);
  e->type = &type;
  e->binding = s.current;
  EnumInfo& ref = *e;
  s.enumByType[std::type_index(type)] = &ref;
  s.enums.push_back(std::move(e));
  return ref;
}

const char* Registry::CurrentBinding() { return State().current; }

const ClassInfo* FindClass(const std::type_info& type) { return Registry::Find(type); }

namespace detail {

std::string TypeNameAt(lua_State* L, int index) {
  int t = lua_type(L, index);
  if (t == LUA_TNONE) return "no value";
  if (t == LUA_TUSERDATA) {
    if (const ClassInfo* c = BoxClass(L, index)) return c->name;
    int mt = luaL_getmetafield(L, index, "__name");
    if (mt != LUA_TNIL) {
      std::string n = mt == LUA_TSTRING ? lua_tostring(L, -1) : "";
      lua_pop(L, 1);
      if (!n.empty()) return n;
    }
  }
  return lua_typename(L, t);
}

void ThrowType(lua_State* L, int index, std::string_view expected) {
  throw ArgError(index, std::string(expected) + " expected, got " + TypeNameAt(L, index), ArgError::Kind::Type);
}

void ThrowArg(int index, std::string text, ArgError::Kind kind) { throw ArgError(index, std::move(text), kind); }

const ClassInfo* RequireClass(const ClassInfo* cls, const std::type_info& type) {
  if (!cls) throw Error(std::string("C++ type ") + type.name() + " is not bound to Lua");
  return cls;
}

std::string ClassDocName(const ClassInfo* cls, const std::type_info& type) {
  if (!cls) cls = Registry::Find(type);
  return cls ? cls->name : "userdata";
}

std::string EnumDocName(const std::type_info& type) {
  const EnumInfo* e = Registry::FindEnum(type);
  return e ? e->name : "integer";
}

namespace {
// The index of the ')' that closes the '(' at `open`, or npos.
size_t ClosingParen(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0) return i;
  }
  return std::string_view::npos;
}
}  // namespace

void ParseDoc(Member& m, std::string_view doc, std::vector<std::string>* paramNames) {
  size_t start = doc.find_first_not_of(' ');
  if (start != std::string_view::npos && doc[start] == '(') {
    size_t end = ClosingParen(doc, start);
    if (end != std::string_view::npos) {
      std::string_view inside = doc.substr(start + 1, end - start - 1);
      m.rawSignature = std::string(inside);
      // Parameters are split at the commas outside parentheses: "cb(name, size)" is one.
      size_t pos = 0;
      int depth = 0;
      for (size_t i = 0; i <= inside.size(); ++i) {
        if (i < inside.size() && inside[i] == '(') ++depth;
        if (i < inside.size() && inside[i] == ')') --depth;
        if (i < inside.size() && (inside[i] != ',' || depth > 0)) continue;
        std::string_view part = inside.substr(pos, i - pos);
        size_t colon = part.find(':');
        if (size_t paren = part.find('('); paren < colon) colon = part.find(':', ClosingParen(part, paren));
        std::string_view nm = part.substr(0, colon);
        while (!nm.empty() && nm.front() == ' ') nm.remove_prefix(1);
        while (!nm.empty() && nm.back() == ' ') nm.remove_suffix(1);
        if (!nm.empty() && paramNames) paramNames->emplace_back(nm);
        pos = i + 1;
      }
      doc = doc.substr(end + 1);
      if (!doc.empty() && doc.front() == ':') {
        doc.remove_prefix(1);
        while (!doc.empty() && doc.front() == ' ') doc.remove_prefix(1);
        // The result type ends at the first blank outside brackets ("table<string, T> text").
        size_t sp = 0;
        for (int depth = 0; sp < doc.size() && (doc[sp] != ' ' || depth > 0); ++sp) {
          if (doc[sp] == '<' || doc[sp] == '(' || doc[sp] == '{') ++depth;
          else if (doc[sp] == '>' || doc[sp] == ')' || doc[sp] == '}') --depth;
        }
        if (sp == doc.size()) sp = std::string_view::npos;
        m.rawResult = std::string(doc.substr(0, sp));
        doc = sp == std::string_view::npos ? std::string_view() : doc.substr(sp);
      }
    }
  }
  while (!doc.empty() && doc.front() == ' ') doc.remove_prefix(1);
  if (!doc.empty()) m.doc = std::string(doc);
}

Member& AddMember(ClassInfo& cls, MemberKind kind, std::string_view name, std::string_view doc) {
  auto callable = [](MemberKind k) {
    return k == MemberKind::Method || k == MemberKind::Static || k == MemberKind::Constructor;
  };
  for (auto& m : cls.members) {
    if (m->name != name) continue;
    if (m->kind == kind && callable(kind)) {
      if (!doc.empty() && m->doc.empty()) ParseDoc(*m, doc, nullptr);
      return *m;
    }
    // An instance method and a static function may share a name (obj:Find / Class.Find).
    if (callable(kind) && callable(m->kind)) continue;
    BindingError(cls, "member '" + std::string(name) + "' is declared twice");
  }
  auto m = std::make_unique<Member>();
  m->kind = kind;
  m->name = std::string(name);
  m->fullName = kind == MemberKind::Constructor ? cls.name : cls.name + "." + std::string(name);
  m->owner = &cls;
  ParseDoc(*m, doc, nullptr);
  cls.members.push_back(std::move(m));
  return *cls.members.back();
}

void ParseParamNames(std::string_view doc, std::vector<std::string>& out) {
  Member scratch;
  ParseDoc(scratch, doc, &out);
}

std::string EventMethodDoc(std::string_view doc) {
  size_t start = doc.find_first_not_of(' ');
  if (start == std::string_view::npos) return "(handler)";
  if (doc[start] != '(') return "(handler) " + std::string(doc.substr(start));
  size_t end = ClosingParen(doc, start);
  if (end == std::string_view::npos) return "(handler) " + std::string(doc.substr(start));
  return "(handler" + std::string(doc.substr(start, end + 1 - start)) + ")" + std::string(doc.substr(end + 1));
}

void SetFirstParamDoc(ClassInfo& cls, std::string_view member, DocFn doc) {
  for (auto& m : cls.members)
    if (m->name == member && !m->overloads.empty() && !m->overloads.back()->params.empty())
      m->overloads.back()->params.front() = doc;
}

void BindingError(const ClassInfo& cls, std::string_view what) {
  throw Error("Lua binding of '" + cls.name + "': " + std::string(what));
}

void CapturePending(const Overload* ov) noexcept {
  const std::string& fn = ov->member->fullName;
  tlsPendingWhere = true;
  try {
    throw;
  } catch (const ArgError& e) {
    if (ov->hasSelf && e.index() == 1) {
      if (e.kind() == ArgError::Kind::Destroyed)
        tlsPending = std::string(e.what()) + " (calling '" + fn + "')";
      else
        tlsPending = "calling '" + fn + "' on bad self (" + e.what() + ")";
    } else if (ov->isSetter) {
      tlsPending = "bad value for '" + fn + "' (" + e.what() + ")";
    } else {
      tlsPending = "bad argument #" + std::to_string(e.index() - ov->first + 1) + " to '" + fn + "' (" + e.what() + ")";
    }
  } catch (const Error& e) {
    tlsPending = e.message();
    tlsPendingWhere = false;
  } catch (const std::exception& e) {
    tlsPending = e.what();
  } catch (...) {
    tlsPending = "unknown native exception in '" + fn + "'";
  }
}

void SetPending(std::string text, bool where) {
  tlsPending = std::move(text);
  tlsPendingWhere = where;
}

int RaisePending(lua_State* L) {
  if (tlsPendingWhere) {
    luaL_where(L, 1);
    lua_pushlstring(L, tlsPending.data(), tlsPending.size());
    lua_concat(L, 2);
  } else {
    lua_pushlstring(L, tlsPending.data(), tlsPending.size());
  }
  return lua_error(L);
}

}  // namespace detail
}  // namespace shell::lua
