#pragma once
// Declaring bindings: the registry of script-visible classes and enumerations, and the
// builders that fill it. A binding lives in <Class>_lua.cpp next to its class:
//
//   LUMORA_LUA_BINDING(ByteBuffer) {
//     lua::Class<ByteBuffer>("ByteBuffer", "Growable binary buffer")
//         .Constructor<int, bool>("(capacity, littleEndian)")
//         .Method("WriteInt", &ByteBuffer::WriteInt, "(value) Appends a 32-bit integer")
//         .Property("Position", &ByteBuffer::GetPosition, &ByteBuffer::SetPosition)
//         .Static("Create", &ByteBuffer::Create);
//   }
//
// Bindings register themselves; every environment created afterwards gets every declared
// class, in the order of their binding names. A doc text may start with "(a, b)" naming
// the parameters (or "(a: type, ...)" for raw functions); the rest is the one-line doc.
// Declaring a member twice under one name adds an overload. See docs/LUA_BINDINGS.md.
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/base/Event.h"
#include "platform/lua/LuaStack.h"
#include "platform/scene/SceneObject.h"

namespace shell::lua {

struct Overload;
struct Member;
struct ClassInfo;

// Runs a bound callable: returns the number of results, or -1 with the error kept for
// the trampoline (which raises it once no C++ object of the call is alive).
using Invoker = int (*)(lua_State* L, const Overload* ov) noexcept;
using DocFn = std::string (*)();

enum class MemberKind { Constructor, Method, Static, Property, StaticProperty, Constant };

struct Overload {
  Invoker invoke = nullptr;
  std::shared_ptr<const void> data;  // the bound callable
  const Member* member = nullptr;
  bool hasSelf = false;       // the object is at stack index 1
  bool isSetter = false;
  int first = 1;              // stack index of the first explicit argument
  int minArgs = 0;
  int maxArgs = 0;
  bool (*match)(lua_State* L, int first, int n) = nullptr;
  std::vector<DocFn> params;
  std::vector<DocFn> results;  // the result, then out and ref parameters
  lua_CFunction raw = nullptr;  // a hand-written function instead of `invoke`
  std::vector<std::string> paramNames;  // from a leading "(a, b)" of this overload's doc text
};

struct Member {
  MemberKind kind = MemberKind::Method;
  std::string name;
  std::string fullName;  // "Class.name", used in error messages
  std::string doc;       // one line
  std::string rawSignature;             // for raw functions: the text inside the "(...)"
  std::string rawResult;                // for raw functions: the type after "(...):"
  const ClassInfo* owner = nullptr;
  std::vector<std::unique_ptr<Overload>> overloads;  // constructors, methods, statics
  std::unique_ptr<Overload> getter;                  // properties
  std::unique_ptr<Overload> setter;
  DocFn type = nullptr;                              // property and constant type
  std::function<void(lua_State*)> pushValue;         // constants
};

struct ClassInfo {
  uint32_t id = 0;
  std::string name;
  std::string ns;  // "Lumora.SDK", or empty
  std::string doc;
  std::string binding;  // name of the binding that declared it
  const std::type_info* type = nullptr;
  const std::type_info* baseType = nullptr;
  const ClassInfo* base = nullptr;
  void* (*toBase)(void*) = nullptr;  // this class's pointer to the base's pointer
  bool engine = false;               // a shell::Object, referenced by handle
  void* (*castObject)(Object*) = nullptr;  // dynamic cast from Object (engine classes)
  Component* (*addComponent)(SceneObject*) = nullptr;
  std::vector<std::unique_ptr<Member>> members;

  std::string QualifiedName() const { return ns.empty() ? name : ns + "." + name; }
  bool IsA(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->base)
      if (c == other) return true;
    return false;
  }
  // Converts a pointer of this class to a pointer of `target` (a base or this class).
  void* CastTo(void* p, const ClassInfo* target) const {
    for (const ClassInfo* c = this; c && c != target; c = c->base) p = c->toBase(p);
    return p;
  }
};

struct EnumInfo {
  std::string name;
  std::string ns;
  std::string doc;
  std::string binding;
  const std::type_info* type = nullptr;
  std::vector<std::pair<std::string, lua_Integer>> values;
  std::vector<std::string> docs;
  std::string QualifiedName() const { return ns.empty() ? name : ns + "." + name; }
};

class Registry {
 public:
  // Adds a binding function; called by the registrar of LUMORA_LUA_BINDING before main.
  static void Declare(const char* name, void (*fn)());
  // Runs every declared binding once, in the order of their names, and links base
  // classes. Environments call it; later calls do nothing. Throws lua::Error for a
  // binding error (unbound base, duplicate binding name).
  static void Finalize();
  static const std::vector<std::unique_ptr<ClassInfo>>& Classes();
  static const std::vector<std::unique_ptr<EnumInfo>>& Enums();
  static const ClassInfo* Find(const std::type_info& type);
  static const EnumInfo* FindEnum(const std::type_info& type);

  // Used by the builders.
  static ClassInfo& AddClass(std::string_view name, const std::type_info& type);
  static EnumInfo& AddEnum(std::string_view name, const std::type_info& type);
  static const char* CurrentBinding();
};

struct Registrar {
  Registrar(const char* name, void (*fn)()) { Registry::Declare(name, fn); }
};

#define LUMORA_LUA_BINDING(Name)                                                                \
  static void LumoraLuaBinding_##Name();                                                        \
  [[maybe_unused]] static ::shell::lua::Registrar lumoraLuaRegistrar_##Name(#Name,              \
                                                                            &LumoraLuaBinding_##Name); \
  static void LumoraLuaBinding_##Name()

namespace detail {

// ---- callable signatures ----
template <class... A>
struct TypeList {};

template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
  using Ret = R;
  using Args = TypeList<A...>;
  static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
template <class R, class... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
#define LUMORA_LUA_MEMBER_TRAITS(QUAL, SELF)                   \
  template <class R, class C, class... A>                      \
  struct FnTraits<R (C::*)(A...) QUAL> {                       \
    using Ret = R;                                             \
    using Args = TypeList<A...>;                               \
    using Self = SELF;                                         \
    static constexpr bool kMember = true;                      \
  };
LUMORA_LUA_MEMBER_TRAITS(, C&)
LUMORA_LUA_MEMBER_TRAITS(const, const C&)
LUMORA_LUA_MEMBER_TRAITS(noexcept, C&)
LUMORA_LUA_MEMBER_TRAITS(const noexcept, const C&)
#undef LUMORA_LUA_MEMBER_TRAITS

// Lambdas and functors: the parameters of operator().
template <class F>
struct CallableTraits {
  using T = FnTraits<decltype(&F::operator())>;
  using Ret = typename T::Ret;
  using Args = typename T::Args;
};
template <class F>
  requires std::is_pointer_v<F> || std::is_member_function_pointer_v<F> || std::is_function_v<F>
struct CallableTraits<F> {
  using Ret = typename FnTraits<F>::Ret;
  using Args = typename FnTraits<F>::Args;
};

template <class L>
struct Front;
template <class H, class... T>
struct Front<TypeList<H, T...>> {
  using Head = H;
  using Tail = TypeList<T...>;
};

// ---- argument layout ----
template <class... A>
constexpr std::array<int, sizeof...(A) + 1> Offsets() {
  std::array<int, sizeof...(A) + 1> out{};
  constexpr bool consumes[] = {Param<A>::kConsumes..., false};
  int k = 0;
  for (size_t i = 0; i < sizeof...(A); ++i) out[i] = consumes[i] ? k++ : 0;
  out[sizeof...(A)] = k;
  return out;
}
template <class... A>
constexpr int MaxArgs() {
  return Offsets<A...>()[sizeof...(A)];
}
template <class... A>
constexpr int MinArgs() {
  constexpr bool consumes[] = {Param<A>::kConsumes..., false};
  constexpr bool optional[] = {Param<A>::kOptional..., true};
  int k = 0, min = 0;
  for (size_t i = 0; i < sizeof...(A); ++i) {
    if (!consumes[i]) continue;
    ++k;
    if (!optional[i]) min = k;
  }
  return min;
}

template <class... A, size_t... I>
bool MatchImpl([[maybe_unused]] lua_State* L, [[maybe_unused]] int first, [[maybe_unused]] int n,
               std::index_sequence<I...>) {
  [[maybe_unused]] constexpr auto off = Offsets<A...>();
  return ((!Param<A>::kConsumes || off[I] >= n || Param<A>::Is(L, first + off[I])) && ...);
}
template <class... A>
bool Match(lua_State* L, int first, int n) {
  if (n < MinArgs<A...>() || n > MaxArgs<A...>()) return false;
  return MatchImpl<A...>(L, first, n, std::index_sequence_for<A...>{});
}

// Result type as pushed: references to objects stay references, others decay.
template <class R>
using PushedResult = std::conditional_t<std::is_lvalue_reference_v<R> && kIsObjectClass<Bare<R>>, R, Bare<R>>;

template <class R, class... A, class Held, class Call, size_t... I>
int Finish([[maybe_unused]] lua_State* L, [[maybe_unused]] Held& held, Call&& call, std::index_sequence<I...>) {
  int n = 0;
  if constexpr (std::is_void_v<R>) {
    call();
  } else {
    n = Result<PushedResult<R>>::Push(L, call());
  }
  ((n += Param<A>::PushBack(L, std::get<I>(held))), ...);
  return n;
}

template <class R, class SelfP, class... A, class F, size_t... I>
int CallImpl(lua_State* L, [[maybe_unused]] int first, const F& f, std::index_sequence<I...> seq) {
  [[maybe_unused]] constexpr auto off = Offsets<A...>();
  if constexpr (std::is_void_v<SelfP>) {
    std::tuple<typename Param<A>::Held...> held{Param<A>::Get(L, first + off[I])...};
    return Finish<R, A...>(
        L, held, [&]() -> decltype(auto) { return std::invoke(f, Param<A>::Pass(std::get<I>(held))...); }, seq);
  } else {
    typename Param<SelfP>::Held self = Param<SelfP>::Get(L, 1);
    std::tuple<typename Param<A>::Held...> held{Param<A>::Get(L, first + off[I])...};
    return Finish<R, A...>(
        L, held,
        [&]() -> decltype(auto) {
          return std::invoke(f, Param<SelfP>::Pass(self), Param<A>::Pass(std::get<I>(held))...);
        },
        seq);
  }
}

// Keeps the message of the exception being handled for RaisePending.
void CapturePending(const Overload* ov) noexcept;
// Keeps a message for RaisePending (`where`: prefix the caller's position).
void SetPending(std::string text, bool where);
// Raises the kept message as a Lua error (with the caller's position). Never returns.
int RaisePending(lua_State* L);

template <class F, class R, class SelfP, class... A>
int Invoke(lua_State* L, const Overload* ov) noexcept {
  try {
    const F& f = *static_cast<const F*>(ov->data.get());
    return CallImpl<R, SelfP, A...>(L, ov->first, f, std::index_sequence_for<A...>{});
  } catch (...) {
    CapturePending(ov);
  }
  return -1;
}

template <class F, class R, class SelfP, class... A>
void FillOverload(Overload& ov, F f, TypeList<A...>) {
  ov.invoke = &Invoke<F, R, SelfP, A...>;
  ov.data = std::make_shared<const F>(std::move(f));
  ov.minArgs = MinArgs<A...>();
  ov.maxArgs = MaxArgs<A...>();
  ov.match = &Match<A...>;
  ((Param<A>::kConsumes ? ov.params.push_back(&Param<A>::Doc) : void()), ...);
  if constexpr (!std::is_void_v<R>) ov.results.push_back(&Result<PushedResult<R>>::Doc);
  ((Param<A>::kReturns ? ov.results.push_back(&Param<A>::Doc) : void()), ...);
}

// Splits a doc text "(a, b: type): result text" into its parts; `paramNames` may be null.
// A parameter written "cb(x, y)" is a callback and names the arguments it is called with.
void ParseDoc(Member& m, std::string_view doc, std::vector<std::string>* paramNames);
Member& AddMember(ClassInfo& cls, MemberKind kind, std::string_view name, std::string_view doc);
void ParseParamNames(std::string_view doc, std::vector<std::string>& out);
// The doc text of an event's add_/remove_ method: the event's "(a, b) text" names the
// handler's arguments, so it becomes "(handler(a, b)) text".
std::string EventMethodDoc(std::string_view doc);
// Gives the first parameter of the last overload of `member` the type text of `doc`.
void SetFirstParamDoc(ClassInfo& cls, std::string_view member, DocFn doc);
[[noreturn]] void BindingError(const ClassInfo& cls, std::string_view what);

template <class T>
struct EventOf;
template <class... A>
struct EventOf<shell::Event<A...>> {
  using Handler = std::function<void(A...)>;
  static Handler Wrap(LuaFunction fn) {
    return [fn = std::move(fn)](A... args) {
      if (fn.Valid()) fn.Call<void>(args...);
    };
  }
  // The handler's type as scripts see it: "fun(p1: A, ...)" (the doc text names them).
  static std::string Doc() {
    std::string params;
    int n = 0;
    ((params += (n ? ", " : ""), params += "p" + std::to_string(++n) + ": " + Result<A>::Doc()), ...);
    return "fun(" + params + ")";
  }
};

}  // namespace detail

template <class T>
class Class {
 public:
  // Declares class T under `name` (a global table; also reachable as Namespace.name).
  explicit Class(std::string_view name, std::string_view doc = {}) : info_(&Registry::AddClass(name, typeid(T))) {
    info_->doc = std::string(doc);
    gClassOf<T> = info_;
    if constexpr (std::is_base_of_v<Object, T>) {
      // Engine classes inherit Component's or Object's binding unless Base<B>() names another.
      if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<Component, T>) Base<Component>();
      else if constexpr (!std::is_same_v<Object, T>) Base<Object>();
      info_->engine = true;
      info_->castObject = [](Object* o) -> void* { return dynamic_cast<T*>(o); };
      if constexpr (std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        info_->addComponent = [](SceneObject* owner) -> Component* { return owner->template AddComponent<T>(); };
      }
    }
  }

  // Nested namespace tables, e.g. "Lumora.SDK".
  Class& Namespace(std::string_view ns) {
    info_->ns = std::string(ns);
    return *this;
  }

  // A component class that scripts may not add with AddComponent.
  Class& NotAddable() {
    info_->addComponent = nullptr;
    return *this;
  }

  // The bound base class: its members are inherited.
  template <class B>
  Class& Base() {
    static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>() needs a base class of T");
    info_->baseType = &typeid(B);
    info_->toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
    return *this;
  }

  // A constructor creating a Lua-owned T from these argument types.
  template <class... A>
  Class& Constructor(std::string_view doc = {}) {
    static_assert(!std::is_base_of_v<Object, T>, "engine objects are created by a factory: Constructor(fn)");
    auto make = [](A... a) -> std::unique_ptr<T> { return std::make_unique<T>(static_cast<A&&>(a)...); };
    return AddCallable<decltype(make), std::unique_ptr<T>, void>(MemberKind::Constructor, "__call", make, doc,
                                                                 detail::TypeList<A...>{});
  }
  // A constructor through a factory; its result is pushed as any result would be.
  template <class F>
  Class& Constructor(F factory, std::string_view doc = {}) {
    using Tr = detail::CallableTraits<F>;
    return AddCallable<F, typename Tr::Ret, void>(MemberKind::Constructor, "__call", factory, doc, typename Tr::Args{});
  }

  // An instance method: a member function, or a callable taking the object first.
  template <class F>
  Class& Method(std::string_view name, F fn, std::string_view doc = {}) {
    if constexpr (std::is_member_function_pointer_v<F>) {
      using Tr = detail::FnTraits<F>;
      return AddCallable<F, typename Tr::Ret, SelfOf<F>>(MemberKind::Method, name, fn, doc, typename Tr::Args{});
    } else {
      using Tr = detail::CallableTraits<F>;
      using Fr = detail::Front<typename Tr::Args>;
      return AddCallable<F, typename Tr::Ret, typename Fr::Head>(MemberKind::Method, name, fn, doc, typename Fr::Tail{});
    }
  }

  // A static function (a field of the class table).
  template <class F>
  Class& Static(std::string_view name, F fn, std::string_view doc = {}) {
    using Tr = detail::CallableTraits<F>;
    return AddCallable<F, typename Tr::Ret, void>(MemberKind::Static, name, fn, doc, typename Tr::Args{});
  }

  // A hand-written instance method or static function (arguments as Lua passes them).
  // The doc text should start with the signature, e.g. "(fmt: string, ...: any) Logs".
  Class& RawMethod(std::string_view name, lua_CFunction fn, std::string_view doc = {}) {
    return AddRaw(MemberKind::Method, name, fn, doc);
  }
  Class& RawStatic(std::string_view name, lua_CFunction fn, std::string_view doc = {}) {
    return AddRaw(MemberKind::Static, name, fn, doc);
  }

  // A read-only property: a const member function or a callable taking the object.
  template <class G>
  Class& Property(std::string_view name, G getter, std::string_view doc = {}) {
    Member& m = detail::AddMember(*info_, MemberKind::Property, name, doc);
    m.getter = MakeAccessor<true>(m, getter, false);
    return *this;
  }
  // A read-write property.
  template <class G, class S>
    requires(!std::is_convertible_v<S, std::string_view>)
  Class& Property(std::string_view name, G getter, S setter, std::string_view doc = {}) {
    Member& m = detail::AddMember(*info_, MemberKind::Property, name, doc);
    m.getter = MakeAccessor<true>(m, getter, false);
    m.setter = MakeAccessor<true>(m, setter, true);
    return *this;
  }
  // A data member as a property (read-only when it is const).
  template <class M>
  Class& Field(std::string_view name, M T::*member, std::string_view doc = {}) {
    auto get = [member](const T& self) -> const M& { return self.*member; };
    if constexpr (std::is_const_v<M>) {
      return Property(name, get, doc);
    } else {
      auto set = [member](T& self, const M& v) { self.*member = v; };
      return Property(name, get, set, doc);
    }
  }

  // Static properties of the class table: getter R(), setter void(V).
  template <class G>
  Class& StaticProperty(std::string_view name, G getter, std::string_view doc = {}) {
    Member& m = detail::AddMember(*info_, MemberKind::StaticProperty, name, doc);
    m.getter = MakeAccessor<false>(m, getter, false);
    return *this;
  }
  template <class G, class S>
    requires(!std::is_convertible_v<S, std::string_view>)
  Class& StaticProperty(std::string_view name, G getter, S setter, std::string_view doc = {}) {
    Member& m = detail::AddMember(*info_, MemberKind::StaticProperty, name, doc);
    m.getter = MakeAccessor<false>(m, getter, false);
    m.setter = MakeAccessor<false>(m, setter, true);
    return *this;
  }
  // A static variable as a static property (read-only when it is const).
  template <class V>
  Class& StaticField(std::string_view name, V* var, std::string_view doc = {}) {
    auto get = [var]() -> const V& { return *var; };
    if constexpr (std::is_const_v<V>) {
      return StaticProperty(name, get, doc);
    } else {
      auto set = [var](const V& v) { *var = v; };
      return StaticProperty(name, get, set, doc);
    }
  }
  // A constant field of the class table, set when the environment is created.
  template <class V>
  Class& Constant(std::string_view name, V value, std::string_view doc = {}) {
    Member& m = detail::AddMember(*info_, MemberKind::Constant, name, doc);
    m.type = &Result<detail::Bare<V>>::Doc;
    m.pushValue = [value](lua_State* L) { PushArg(L, value); };
    return *this;
  }

  // A multicast event member (shell::Event<...>): methods add_<name>(fn) and remove_<name>(fn).
  // A leading "(a, b)" of the doc names the handler's arguments.
  template <class E>
  Class& Event(std::string_view name, E T::*event, std::string_view doc = {}) {
    using W = detail::EventOf<E>;
    std::string methodDoc = detail::EventMethodDoc(doc);
    Method(std::string("add_") + std::string(name),
           [event](T& self, LuaFunction fn) { (self.*event).Add(W::Wrap(fn), fn.Identity()); }, methodDoc);
    Method(std::string("remove_") + std::string(name),
           [event](T& self, FunctionId fn) { (self.*event).RemoveTag(fn.id); }, methodDoc);
    detail::SetFirstParamDoc(*info_, std::string("add_") + std::string(name), &W::Doc);
    detail::SetFirstParamDoc(*info_, std::string("remove_") + std::string(name), &W::Doc);
    return *this;
  }
  // A static multicast event: Class.add_<name>(fn) and Class.remove_<name>(fn).
  template <class E>
  Class& StaticEvent(std::string_view name, E* event, std::string_view doc = {}) {
    using W = detail::EventOf<E>;
    std::string methodDoc = detail::EventMethodDoc(doc);
    Static(std::string("add_") + std::string(name),
           [event](LuaFunction fn) { event->Add(W::Wrap(fn), fn.Identity()); }, methodDoc);
    Static(std::string("remove_") + std::string(name), [event](FunctionId fn) { event->RemoveTag(fn.id); },
           methodDoc);
    detail::SetFirstParamDoc(*info_, std::string("add_") + std::string(name), &W::Doc);
    detail::SetFirstParamDoc(*info_, std::string("remove_") + std::string(name), &W::Doc);
    return *this;
  }

  const ClassInfo& info() const { return *info_; }

 private:
  template <class F, class R, class SelfP, class... A>
  Class& AddCallable(MemberKind kind, std::string_view name, F f, std::string_view doc, detail::TypeList<A...> args) {
    Member& m = detail::AddMember(*info_, kind, name, doc);
    auto ov = std::make_unique<Overload>();
    ov->member = &m;
    detail::ParseParamNames(doc, ov->paramNames);
    ov->hasSelf = !std::is_void_v<SelfP>;
    ov->first = (ov->hasSelf || kind == MemberKind::Constructor) ? 2 : 1;
    detail::FillOverload<F, R, SelfP>(*ov, std::move(f), args);
    m.overloads.push_back(std::move(ov));
    return *this;
  }

  Class& AddRaw(MemberKind kind, std::string_view name, lua_CFunction fn, std::string_view doc) {
    Member& m = detail::AddMember(*info_, kind, name, doc);
    auto ov = std::make_unique<Overload>();
    ov->member = &m;
    ov->raw = fn;
    ov->hasSelf = kind == MemberKind::Method;
    m.overloads.push_back(std::move(ov));
    return *this;
  }

  template <bool kInstance, class F>
  std::unique_ptr<Overload> MakeAccessor(Member& m, F f, bool setter) {
    auto ov = std::make_unique<Overload>();
    ov->member = &m;
    ov->isSetter = setter;
    if constexpr (std::is_member_function_pointer_v<F>) {
      static_assert(kInstance, "a static property needs a static function");
      using Tr = detail::FnTraits<F>;
      detail::FillOverload<F, typename Tr::Ret, SelfOf<F>>(*ov, std::move(f), typename Tr::Args{});
    } else if constexpr (kInstance) {
      using Tr = detail::CallableTraits<F>;
      static_assert(!std::is_same_v<typename Tr::Args, detail::TypeList<>>, "an instance accessor takes the object first");
      using Fr = detail::Front<typename Tr::Args>;
      detail::FillOverload<F, typename Tr::Ret, typename Fr::Head>(*ov, std::move(f), typename Fr::Tail{});
    } else {
      using Tr = detail::CallableTraits<F>;
      detail::FillOverload<F, typename Tr::Ret, void>(*ov, std::move(f), typename Tr::Args{});
    }
    ov->hasSelf = kInstance;
    ov->first = kInstance ? 2 : 1;
    if (setter ? ov->params.size() != 1 : (ov->params.size() != 0 || ov->results.size() != 1))
      detail::BindingError(*info_, "accessor of '" + m.name + "' has a wrong signature");
    if (setter) {
      if (!ov->params.empty()) m.type = ov->params.front();
    } else if (!ov->results.empty()) {
      m.type = ov->results.front();
    }
    return ov;
  }

  // A member function of T or of one of its bases is called on T (the object is checked
  // against T's binding, then converted to the base).
  template <class F>
  using SelfOf = std::conditional_t<std::is_const_v<std::remove_reference_t<typename detail::FnTraits<F>::Self>>, const T&, T&>;

  ClassInfo* info_;
};

template <class E>
class Enum {
 public:
  static_assert(std::is_enum_v<E>);
  // Declares enumeration E as a global table of name -> number.
  explicit Enum(std::string_view name, std::string_view doc = {}) : info_(&Registry::AddEnum(name, typeid(E))) {
    info_->doc = std::string(doc);
  }
  Enum& Namespace(std::string_view ns) {
    info_->ns = std::string(ns);
    return *this;
  }
  Enum& Value(std::string_view name, E value, std::string_view doc = {}) {
    info_->values.emplace_back(std::string(name), static_cast<lua_Integer>(value));
    info_->docs.emplace_back(doc);
    return *this;
  }

 private:
  EnumInfo* info_;
};

}  // namespace shell::lua
