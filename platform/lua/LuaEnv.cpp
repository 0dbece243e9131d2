#include "platform/lua/LuaEnv.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/base/EngineLog.h"
#include "platform/base/Settings.h"
#include "platform/lua/LuaEnvImpl.h"

namespace shell::lua {
namespace detail {
int CallOne(lua_State* L);
void PushMember(lua_State* L, const Member& m);
int InstanceIndex(lua_State* L);
int EngineInstanceIndex(lua_State* L);
int InstanceNewIndex(lua_State* L);
int InstanceGc(lua_State* L);
int InstanceEq(lua_State* L);
int InstanceToString(lua_State* L);
int ClassIndex(lua_State* L);
int ClassNewIndex(lua_State* L);
}  // namespace detail

namespace {

std::atomic<uint64_t> g_generation{0};

// Tables of decoded messages and per-frame work die young, which the generational
// collector handles with far less marking; "lua.gc_mode = incremental" selects Lua's
// default collector instead.
void SelectCollector(lua_State* L) {
  const std::string mode = Settings::Get("lua.gc_mode", "generational");
  if (mode == "incremental") return;
  if (mode != "generational")
    EngineLog::Write(LogType::Warning, "lua bridge: unknown lua.gc_mode '" + mode +
                                           "' (generational or incremental); using generational");
  lua_gc(L, LUA_GCGEN, 0, 0);
}

int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "lua bridge: unprotected Lua error: %s\n", msg ? msg : "(not a string)");
  std::abort();
}

void Warn(void* ud, const char* msg, int tocont) {
  auto* im = static_cast<LuaEnv::Impl*>(ud);
  if (im->warning.empty() && !tocont && msg[0] == '@') {
    std::string_view control(msg);
    if (control == "@on") im->warningsOn = true;
    else if (control == "@off") im->warningsOn = false;
    return;
  }
  im->warning += msg;
  if (tocont) return;
  if (im->warningsOn) EngineLog::Write(LogType::Warning, "Lua warning: " + im->warning);
  im->warning.clear();
}

// Sets t[path...][name] = value at the top, creating namespace tables; pops the value.
void SetQualified(lua_State* L, const std::string& ns, const std::string& name) {
  lua_pushglobaltable(L);
  size_t pos = 0;
  while (!ns.empty() && pos <= ns.size()) {
    size_t dot = ns.find('.', pos);
    std::string part = ns.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    lua_pushlstring(L, part.data(), part.size());
    if (lua_rawget(L, -2) != LUA_TTABLE) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

void Chain(const ClassInfo* cls, std::vector<const ClassInfo*>& out) {
  if (cls->base) Chain(cls->base, out);
  out.push_back(cls);
}

// ---- module searchers ----

int CustomSearcherBody(lua_State* L) noexcept {
  auto* loader = static_cast<LuaEnv::Loader*>(lua_touserdata(L, lua_upvalueindex(1)));
  try {
    std::string name = luaL_optstring(L, 1, "");
    std::string requested = name;
    std::optional<std::vector<uint8_t>> bytes = (*loader)(name);
    if (!bytes) {
      lua_pushfstring(L, "no custom file '%s'", requested.c_str());
      return 1;
    }
    std::string chunk = "@" + name;
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(), chunk.c_str()) != LUA_OK) {
      detail::SetPending("error loading module '" + requested + "' from custom loader:\n\t" + lua_tostring(L, -1), false);
      return -1;
    }
    lua_pushlstring(L, name.data(), name.size());
    return 2;
  } catch (const Error& e) {
    detail::SetPending(e.message(), false);
  } catch (const std::exception& e) {
    detail::SetPending(e.what(), true);
  } catch (...) {
    detail::SetPending("unknown native exception in a module loader", true);
  }
  return -1;
}

int CustomSearcher(lua_State* L) {
  int n = CustomSearcherBody(L);
  if (n < 0) return detail::RaisePending(L);
  return n;
}

int OpenHelper(lua_State* L);

int HelperSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  if (std::string_view(name) != LuaEnv::kHelperModule) return 0;
  lua_pushcfunction(L, &OpenHelper);
  lua_pushstring(L, ":bridge:");
  return 2;
}

// ---- the helper module ----

int HelperHeldFunctions(lua_State* L) {
  detail::EnvCore& core = *LuaEnv::From(L)->impl().core;
  lua_createtable(L, static_cast<int>(core.functionCount), 0);
  lua_Integer i = 0;
  for (detail::RefSlot* s = core.functions; s; s = s->next) {
    lua_pushlstring(L, s->origin.data(), s->origin.size());
    lua_rawseti(L, -2, ++i);
  }
  return 1;
}

int HelperPrintHeldFunctions(lua_State* L) {
  detail::EnvCore& core = *LuaEnv::From(L)->impl().core;
  std::string text = "Lua functions still referenced from native code: " + std::to_string(core.functionCount);
  for (detail::RefSlot* s = core.functions; s; s = s->next) text += "\n  " + s->origin;
  EngineLog::Write(LogType::Error, text);
  lua_pushinteger(L, static_cast<lua_Integer>(core.functionCount));
  return 1;
}

int HelperIsNull(lua_State* L) {
  lua_pushboolean(L, IsDestroyed(L, 1));
  return 1;
}

int HelperObjectCount(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(LuaEnv::From(L)->ObjectCount()));
  return 1;
}

int HelperGeneration(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(LuaEnv::From(L)->Generation()));
  return 1;
}

int OpenHelper(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"HeldFunctions", &HelperHeldFunctions},
      {"PrintHeldFunctions", &HelperPrintHeldFunctions},
      {"IsNull", &HelperIsNull},
      {"ObjectCount", &HelperObjectCount},
      {"Generation", &HelperGeneration},
      {nullptr, nullptr},
  };
  luaL_newlib(L, kFunctions);
  return 1;
}

}  // namespace

// ---- installation ----

void LuaEnv::Impl::InstallBindings() {
  const auto& classes = Registry::Classes();
  classMetatables.assign(classes.size(), LUA_NOREF);
  classMetatablePtrs.assign(classes.size(), nullptr);
  for (const auto& c : classes) {
    std::vector<const ClassInfo*> chain;
    Chain(c.get(), chain);
    lua_newtable(L);  // metatable
    int mt = lua_gettop(L);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(c.get()));
    lua_rawsetp(L, mt, &detail::kClassKey);
    lua_pushstring(L, c->name.c_str());
    lua_setfield(L, mt, "__name");
    lua_newtable(L);  // methods
    lua_newtable(L);  // getters
    lua_newtable(L);  // setters
    int methods = mt + 1, getters = mt + 2, setters = mt + 3;
    for (const ClassInfo* k : chain) {
      for (const auto& m : k->members) {
        if (m->kind == MemberKind::Method) {
          detail::PushMember(L, *m);
          lua_setfield(L, methods, m->name.c_str());
        } else if (m->kind == MemberKind::Property) {
          lua_pushlightuserdata(L, m->getter.get());
          lua_setfield(L, getters, m->name.c_str());
          if (m->setter) {
            lua_pushlightuserdata(L, m->setter.get());
            lua_setfield(L, setters, m->name.c_str());
          } else {
            lua_pushnil(L);
            lua_setfield(L, setters, m->name.c_str());
          }
        }
      }
    }
    bool hasProperties = false;
    for (const ClassInfo* k : chain)
      for (const auto& m : k->members) hasProperties |= m->kind == MemberKind::Property;
    if (c->engine || hasProperties) {
      lua_pushvalue(L, methods);
      lua_pushvalue(L, getters);
      lua_pushlightuserdata(L, const_cast<ClassInfo*>(c.get()));
      lua_pushcclosure(L, c->engine ? &detail::EngineInstanceIndex : &detail::InstanceIndex, 3);
    } else {
      lua_pushvalue(L, methods);  // methods only: a plain table lookup
    }
    lua_setfield(L, mt, "__index");
    lua_pushvalue(L, setters);
    lua_pushvalue(L, getters);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(c.get()));
    lua_pushcclosure(L, &detail::InstanceNewIndex, 3);
    lua_setfield(L, mt, "__newindex");
    lua_settop(L, mt);
    lua_pushcfunction(L, &detail::InstanceGc);
    lua_setfield(L, mt, "__gc");
    lua_pushcfunction(L, &detail::InstanceEq);
    lua_setfield(L, mt, "__eq");
    lua_pushcfunction(L, &detail::InstanceToString);
    lua_setfield(L, mt, "__tostring");
    classMetatablePtrs[c->id] = lua_topointer(L, -1);
    classMetatables[c->id] = luaL_ref(L, LUA_REGISTRYINDEX);

    // The class table: static members, constants, constructor.
    lua_newtable(L);
    int ct = lua_gettop(L);
    lua_newtable(L);  // its metatable
    lua_newtable(L);  // static getters
    lua_newtable(L);  // static setters
    int cmt = ct + 1, sget = ct + 2, sset = ct + 3;
    // Instance methods are reachable as Class.Method(obj, ...) too; statics win a clash.
    for (const ClassInfo* k : chain)
      for (const auto& m : k->members)
        if (m->kind == MemberKind::Method) {
          detail::PushMember(L, *m);
          lua_setfield(L, ct, m->name.c_str());
        }
    for (const auto& m : c->members) {
      switch (m->kind) {
        case MemberKind::Static:
          detail::PushMember(L, *m);
          lua_setfield(L, ct, m->name.c_str());
          break;
        case MemberKind::Constant:
          m->pushValue(L);
          lua_setfield(L, ct, m->name.c_str());
          break;
        case MemberKind::Constructor:
          detail::PushMember(L, *m);
          lua_setfield(L, cmt, "__call");
          break;
        case MemberKind::StaticProperty:
          lua_pushlightuserdata(L, m->getter.get());
          lua_setfield(L, sget, m->name.c_str());
          if (m->setter) {
            lua_pushlightuserdata(L, m->setter.get());
            lua_setfield(L, sset, m->name.c_str());
          }
          break;
        default:
          break;
      }
    }
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(c.get()));
    lua_rawsetp(L, cmt, &detail::kClassKey);
    lua_pushvalue(L, sget);
    lua_pushvalue(L, sget);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(c.get()));
    lua_pushcclosure(L, &detail::ClassIndex, 3);
    lua_setfield(L, cmt, "__index");
    lua_pushvalue(L, sset);
    lua_pushvalue(L, sget);
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(c.get()));
    lua_pushcclosure(L, &detail::ClassNewIndex, 3);
    lua_setfield(L, cmt, "__newindex");
    lua_settop(L, cmt);
    lua_setmetatable(L, ct);
    if (!c->ns.empty()) {
      lua_pushvalue(L, ct);
      SetQualified(L, c->ns, c->name);
    }
    SetQualified(L, "", c->name);
  }
  for (const auto& e : Registry::Enums()) {
    lua_createtable(L, 0, static_cast<int>(e->values.size()));
    for (const auto& [name, value] : e->values) {
      lua_pushinteger(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    if (!e->ns.empty()) {
      lua_pushvalue(L, -1);
      SetQualified(L, e->ns, e->name);
    }
    SetQualified(L, "", e->name);
  }
}

void LuaEnv::Impl::InstallSearchers() {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_rawgeti(L, -1, 1);
  preloadSearcherRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_rawgeti(L, -1, 2);
  fileSearcherRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pop(L, 1);
  RebuildSearchers();
}

void LuaEnv::Impl::RebuildSearchers() {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  int t = lua_gettop(L);
  for (lua_Integer i = static_cast<lua_Integer>(lua_rawlen(L, t)); i >= 1; --i) {
    lua_pushnil(L);
    lua_rawseti(L, t, i);
  }
  lua_Integer k = 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, preloadSearcherRef);
  lua_rawseti(L, t, ++k);
  for (auto& loader : loaders) {
    lua_pushlightuserdata(L, loader.get());
    lua_pushcclosure(L, &CustomSearcher, 1);
    lua_rawseti(L, t, ++k);
  }
  lua_pushcfunction(L, &HelperSearcher);
  lua_rawseti(L, t, ++k);
  lua_rawgeti(L, LUA_REGISTRYINDEX, fileSearcherRef);
  lua_rawseti(L, t, ++k);
  lua_pop(L, 2);
}

// ---- LuaEnv ----

LuaEnv::LuaEnv() : impl_(std::make_unique<Impl>()) {
  Registry::Finalize();
  Impl& im = *impl_;
  // "lua.heap_limit_mb" caps the script heap (0: no cap); a script that reaches it gets
  // a memory error instead of growing the process without bound.
  const int limitMb = Settings::GetInt("lua.heap_limit_mb", kDefaultHeapLimitMb);
  if (limitMb > 0) im.heap->SetLimit(size_t(limitMb) << 20);
  im.L = lua_newstate(&LuaAllocator::Alloc, im.heap.get());
  if (!im.L) throw Error("cannot create a Lua state");
  im.core = std::make_shared<detail::EnvCore>();
  im.core->L = im.L;
  im.core->env = this;
  im.core->generation = ++g_generation;
  *static_cast<LuaEnv**>(lua_getextraspace(im.L)) = this;
  lua_atpanic(im.L, &Panic);
  lua_setwarnf(im.L, &Warn, &im);
  SelectCollector(im.L);
  luaL_openlibs(im.L);
  lua_newtable(im.L);  // the object cache, weak values
  lua_newtable(im.L);
  lua_pushliteral(im.L, "v");
  lua_setfield(im.L, -2, "__mode");
  lua_setmetatable(im.L, -2);
  im.cacheRef = luaL_ref(im.L, LUA_REGISTRYINDEX);
  im.InstallBindings();
  detail::InstallMath(im.L);
  im.InstallSearchers();
}

LuaEnv::~LuaEnv() {
  if (Disposed()) return;
  if (impl_->core->running > 0) {
    EngineLog::Write(LogType::Error, "lua bridge: environment destroyed while Lua code runs; leaking it");
    impl_->core->L = nullptr;
    (void)impl_->heap.release();  // the running code still uses its memory
    return;
  }
  Dispose(true);
}

LuaEnv* LuaEnv::From(lua_State* L) { return *static_cast<LuaEnv**>(lua_getextraspace(L)); }

lua_State* LuaEnv::State() const { return impl_->core->L; }
uint64_t LuaEnv::Generation() const { return impl_->core->generation; }
bool LuaEnv::Disposed() const { return impl_->core->L == nullptr; }
bool LuaEnv::Running() const { return impl_->core->running > 0; }

namespace {
lua_State* Live(const LuaEnv& env) {
  if (env.Disposed()) throw Error("the Lua environment is disposed");
  return env.State();
}
}  // namespace

std::vector<LuaValue> LuaEnv::DoString(std::string_view code, std::string_view chunkName) {
  return DoBuffer(std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()), chunkName);
}

std::vector<LuaValue> LuaEnv::DoBuffer(std::span<const uint8_t> code, std::string_view chunkName) {
  lua_State* L = Live(*this);
  int base = lua_gettop(L);
  detail::StackRestore restore{L, base};
  int handler = detail::PushTraceback(L);
  std::string name(chunkName);
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(code.data()), code.size(), name.c_str()) != LUA_OK)
    throw Error(lua_tostring(L, -1));
  detail::ProtectedCall(L, 0, LUA_MULTRET, handler, base);
  std::vector<LuaValue> out;
  for (int i = base + 2; i <= lua_gettop(L); ++i) out.push_back(LuaValue::FromStack(L, i));
  return out;
}

LuaFunction LuaEnv::Load(std::span<const uint8_t> code, std::string_view chunkName) {
  lua_State* L = Live(*this);
  detail::StackRestore restore{L, lua_gettop(L)};
  std::string name(chunkName);
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(code.data()), code.size(), name.c_str()) != LUA_OK)
    throw Error(lua_tostring(L, -1));
  return LuaFunction::FromStack(L, -1);
}

LuaFunction LuaEnv::LoadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error("cannot open " + path.string());
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Skip a "#!" first line as the standalone interpreter does.
  size_t skip = 0;
  if (bytes.size() >= 1 && bytes[0] == '#') {
    while (skip < bytes.size() && bytes[skip] != '\n') ++skip;
  }
  std::vector<uint8_t> code(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
  return Load(code, "@" + path.string());
}

LuaTable LuaEnv::Global() const {
  lua_State* L = Live(*this);
  lua_pushglobaltable(L);
  LuaTable t = LuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  return t;
}

LuaTable LuaEnv::NewTable() {
  lua_State* L = Live(*this);
  lua_newtable(L);
  LuaTable t = LuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  return t;
}

void LuaEnv::AddLoader(Loader loader) {
  Live(*this);
  impl_->loaders.push_back(std::make_unique<Loader>(std::move(loader)));
  impl_->RebuildSearchers();
}

void LuaEnv::AddNativeLibrary(std::string_view name, lua_CFunction open) {
  lua_State* L = Live(*this);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, open);
  lua_setfield(L, -2, std::string(name).c_str());
  lua_pop(L, 1);
}

void LuaEnv::AddSearchPath(const std::filesystem::path& dir) {
  lua_State* L = Live(*this);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  std::string path = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  std::string d = dir.string();
  if (!d.empty() && d.back() == '/') d.pop_back();
  if (!path.empty()) path += ";";
  path += d + "/?.lua;" + d + "/?/init.lua";
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

void LuaEnv::Tick() {
  if (Disposed()) return;
  Impl& im = *impl_;
  for (int i = 0; i < im.maxCheckPerTick && !im.releaseQueue.empty(); ++i) {
    uint32_t slot = im.releaseQueue.front();
    im.releaseQueue.pop_front();
    im.ReleaseSlot(slot);
  }
}

void LuaEnv::SetMaxCheckPerTick(int count) { impl_->maxCheckPerTick = count < 0 ? 0 : count; }
int LuaEnv::MaxCheckPerTick() const { return impl_->maxCheckPerTick; }
size_t LuaEnv::ObjectCount() const { return impl_->liveSlots; }
size_t LuaEnv::PendingReleaseCount() const { return impl_->releaseQueue.size(); }

void LuaEnv::FullGc() {
  if (!Disposed()) lua_gc(impl_->L, LUA_GCCOLLECT);
}

size_t LuaEnv::HeldFunctionCount() const { return impl_->core->functionCount; }

std::vector<std::string> LuaEnv::HeldFunctions() const {
  std::vector<std::string> out;
  for (detail::RefSlot* s = impl_->core->functions; s; s = s->next) out.push_back(s->origin);
  return out;
}

void LuaEnv::Dispose(bool force) {
  if (Disposed()) return;
  Impl& im = *impl_;
  if (im.core->running > 0) throw Error("the Lua environment cannot be disposed while Lua code runs");
  if (!force) {
    lua_gc(im.L, LUA_GCCOLLECT);
    while (!im.releaseQueue.empty()) {
      uint32_t slot = im.releaseQueue.front();
      im.releaseQueue.pop_front();
      im.ReleaseSlot(slot);
    }
    if (im.core->functionCount > 0)
      throw Error("the Lua environment cannot be disposed: " + std::to_string(im.core->functionCount) +
                  " Lua functions are still referenced from native code");
  }
  lua_State* L = im.L;
  lua_close(L);
  im.core->L = nullptr;
  im.L = nullptr;
  im.heap.reset();
  im.ReleaseAll();
}

}  // namespace shell::lua
