#include "platform/host/JavaBridge.h"

#include <jni.h>

#include <atomic>
#include <chrono>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <sstream>

#include "platform/base/EngineLog.h"
#include "platform/base/Format.h"
#include "platform/base/Settings.h"
#include "platform/host/CrashReporter.h"
#include "platform/scene/Application.h"
#include "platform/scene/ObjectMessages.h"
#include "platform/base/Text.h"

#ifndef LUMORA_HOST_JAR
#define LUMORA_HOST_JAR ""
#endif

namespace shell {

namespace java_detail {
// One global reference; released when the last JavaObject/JavaClass copy goes.
struct Ref {
  jobject object;
  std::once_flag classOnce;  // the object's runtime class name, looked up once
  std::string className;
  explicit Ref(jobject global) : object(global) {}
  ~Ref();
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
};
}  // namespace java_detail

struct JavaBridgeAccess {
  static JavaObject Wrap(std::shared_ptr<java_detail::Ref> ref) { return JavaObject(std::move(ref)); }
};

namespace {

using java_detail::Want;

std::mutex g_startMutex;
std::condition_variable g_startEnded;
bool g_started = false;
std::atomic<bool> g_starting{false};  // a background start is under way
std::atomic<JavaVM*> g_vm{nullptr};
std::string g_reason;

// At exit, waits for a background start under way, so that the process never ends while the
// JVM is being created.
struct StartWaiter {
  ~StartWaiter();
};
StartWaiter g_startWaiter;

// Waits until no background start is under way; `lock` holds g_startMutex.
void WaitForStart(std::unique_lock<std::mutex>& lock) {
  g_startEnded.wait(lock, [] { return !g_starting.load(); });
}

StartWaiter::~StartWaiter() {
  std::unique_lock lock(g_startMutex);
  WaitForStart(lock);
}

// Classes and members the bridge itself needs, resolved once at start.
struct Known {
  jclass classClass, stringClass, hashMapClass, bytesClass, throwableClass, modifierClass;
  jobject intType, boolType;   // int.class, boolean.class
  jobject loader;              // the host's class loader
  jmethodID classGetName, classGetMethods, classGetConstructors, classGetField, classIsAssignableFrom,
      classIsPrimitive, classIsInstance, classForName;
  jmethodID methodGetName, methodGetParameterTypes, methodGetReturnType, methodGetModifiers;
  jmethodID ctorGetParameterTypes;
  jmethodID fieldGetType, fieldGetModifiers;
  jmethodID objectToString, objectGetClass, throwableGetMessage;
  jmethodID hashMapInit, hashMapPut;
};
Known g_known{};

// Detaches threads the bridge attached, when they end.
struct ThreadAttachment {
  bool attached = false;
  ~ThreadAttachment() {
    if (JavaVM* vm = g_vm.load(); attached && vm) vm->DetachCurrentThread();
  }
};
thread_local ThreadAttachment t_attachment;

JNIEnv* EnvOrThrow() {
  JavaVM* vm = g_vm.load();
  if (!vm) throw JavaUnavailable("Java VM not available" + (g_reason.empty() ? std::string() : ": " + g_reason));
  JNIEnv* env = nullptr;
  jint r = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
  if (r == JNI_EDETACHED) {
    JavaVMAttachArgs args{JNI_VERSION_1_8, const_cast<char*>("lumora-native"), nullptr};
    if (vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK)
      throw JavaError("cannot attach thread to the Java VM");
    t_attachment.attached = true;
  } else if (r != JNI_OK) {
    throw JavaError("cannot get the JNI environment");
  }
  return env;
}

// Local references made inside a bridge call are released when it returns.
class LocalFrame {
 public:
  explicit LocalFrame(JNIEnv* env, jint capacity = 32) : env_(env) {
    if (env_->PushLocalFrame(capacity) < 0) {
      env_->ExceptionClear();
      throw JavaError("out of Java local references");
    }
  }
  ~LocalFrame() { env_->PopLocalFrame(nullptr); }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
};

// ---- text -------------------------------------------------------------------------------

jstring NewText(JNIEnv* env, std::string_view s) {
  // UTF-16 rather than JNI's "modified UTF-8", which mangles characters outside the BMP
  // and NUL; invalid UTF-8 arrives as U+FFFD.
  std::u16string u = text::Utf8ToUtf16(s);
  jstring js = env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
  if (!js) {
    env->ExceptionClear();
    throw JavaError("cannot create a Java string");
  }
  return js;
}

std::string TextOf(JNIEnv* env, jstring js) {
  if (!js) return {};
  jsize n = env->GetStringLength(js);
  const jchar* chars = env->GetStringChars(js, nullptr);
  if (!chars) {
    env->ExceptionClear();
    throw JavaError("cannot read a Java string");
  }
  std::string out = text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(n)));
  env->ReleaseStringChars(js, chars);
  return out;
}

// ---- exceptions -------------------------------------------------------------------------

std::string SafeText(JNIEnv* env, jobject obj, jmethodID method) {
  auto text = static_cast<jstring>(env->CallObjectMethod(obj, method));
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return {};
  }
  std::string s = TextOf(env, text);
  env->DeleteLocalRef(text);
  return s;
}

// Turns a pending Java exception into a JavaException.
void ThrowPending(JNIEnv* env) {
  if (!env->ExceptionCheck()) return;
  jthrowable t = env->ExceptionOccurred();
  env->ExceptionClear();
  std::string text = SafeText(env, t, g_known.objectToString);
  std::string message = SafeText(env, t, g_known.throwableGetMessage);
  jobject cls = env->CallObjectMethod(t, g_known.objectGetClass);
  std::string className;
  if (!env->ExceptionCheck() && cls) className = SafeText(env, cls, g_known.classGetName);
  env->ExceptionClear();
  if (text.empty()) text = className.empty() ? "Java exception" : className;
  throw JavaException(std::move(className), std::move(message), std::move(text));
}

// Reflective calls of the bridge's own lookups: a pending exception is raised at once.
template <class... A>
jobject ObjCall(JNIEnv* env, jobject target, jmethodID method, A... args) {
  jobject r = env->CallObjectMethod(target, method, args...);
  ThrowPending(env);
  return r;
}
template <class... A>
bool BoolCall(JNIEnv* env, jobject target, jmethodID method, A... args) {
  jboolean r = env->CallBooleanMethod(target, method, args...);
  ThrowPending(env);
  return r == JNI_TRUE;
}
template <class... A>
jint IntCall(JNIEnv* env, jobject target, jmethodID method, A... args) {
  jint r = env->CallIntMethod(target, method, args...);
  ThrowPending(env);
  return r;
}
jobject Element(JNIEnv* env, jobjectArray array, jsize i) {
  jobject r = env->GetObjectArrayElement(array, i);
  ThrowPending(env);
  return r;
}

// ---- lookup -----------------------------------------------------------------------------

// What a member returns or holds: its JNI type letter and class name.
struct TypeInfo {
  char sig = 'V';        // V Z B C S I J F D L (object or array)
  std::string name;      // "int", "java.lang.String", "[B"
};

TypeInfo TypeOf(JNIEnv* env, jobject cls) {
  TypeInfo t;
  t.name = SafeText(env, cls, g_known.classGetName);
  static const std::pair<const char*, char> kPrimitive[] = {{"void", 'V'}, {"boolean", 'Z'}, {"byte", 'B'},
                                                            {"char", 'C'}, {"short", 'S'},   {"int", 'I'},
                                                            {"long", 'J'}, {"float", 'F'},   {"double", 'D'}};
  t.sig = 'L';
  for (auto& [n, c] : kPrimitive)
    if (t.name == n) t.sig = c;
  return t;
}

struct MemberInfo {
  jmethodID method = nullptr;
  jfieldID field = nullptr;
  TypeInfo type;
};

// Threads of the JVM may call in while the process exits: the cache is never destroyed.
std::mutex& g_cacheMutex = *new std::mutex;
std::map<std::string, MemberInfo, std::less<>>& g_cache = *new std::map<std::string, MemberInfo, std::less<>>;

char KindOf(const JavaArg& a) {
  static constexpr char kKinds[] = {'N', 'S', 'I', 'Z', 'B', 'M', 'O'};
  return kKinds[a.value().index()];
}

jobject ObjectOf(const JavaArg& a) {
  auto& o = std::get<std::shared_ptr<const JavaObject>>(a.value());
  return o ? static_cast<jobject>(o->raw()) : nullptr;
}

// How well parameter type `param` takes argument `a`: -1 not at all, 1 by widening, 2 exactly.
int Accepts(JNIEnv* env, jobject param, const JavaArg& a) {
  auto assignable = [&](jclass from) { return BoolCall(env, param, g_known.classIsAssignableFrom, from); };
  auto primitive = [&] { return BoolCall(env, param, g_known.classIsPrimitive); };
  switch (KindOf(a)) {
    case 'N': return primitive() ? -1 : 1;
    case 'S': return env->IsSameObject(param, g_known.stringClass) ? 2 : assignable(g_known.stringClass) ? 1 : -1;
    case 'I': return env->IsSameObject(param, g_known.intType) ? 2 : -1;
    case 'Z': return env->IsSameObject(param, g_known.boolType) ? 2 : -1;
    case 'B': return env->IsSameObject(param, g_known.bytesClass) ? 2 : -1;
    case 'M': return env->IsSameObject(param, g_known.hashMapClass) ? 2 : assignable(g_known.hashMapClass) ? 1 : -1;
    default: {
      jobject obj = ObjectOf(a);
      if (!obj) return primitive() ? -1 : 1;
      return BoolCall(env, param, g_known.classIsInstance, obj) ? 1 : -1;
    }
  }
}

std::string ArgList(const JavaArgs& args) {
  static constexpr const char* kNames[] = {"null", "String", "int", "boolean", "byte[]", "Map", "Object"};
  std::string s = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += kNames[args[i].value().index()];
  }
  return s + ")";
}

std::string CacheKey(JNIEnv* env, char what, std::string_view cls, std::string_view name, const JavaArgs& args) {
  std::string key;
  key.reserve(cls.size() + name.size() + args.size() + 8);
  key.append(cls).push_back(what);
  key.append(name).push_back('(');
  for (auto& a : args) {
    key.push_back(KindOf(a));
    if (KindOf(a) == 'O')
      if (jobject obj = ObjectOf(a)) {
        jobject c = ObjCall(env, obj, g_known.objectGetClass);
        key += SafeText(env, c, g_known.classGetName);
        key.push_back(';');
      }
  }
  return key;
}

// Finds the public method (what 'S' static, 'I' instance) or constructor ('C') of `cls`
// named `name` whose parameters take `args`, preferring exact parameter types.
MemberInfo FindMethod(JNIEnv* env, jclass cls, const std::string& className, char what, std::string_view name,
                      const JavaArgs& args) {
  std::string key = CacheKey(env, what, className, name, args);
  {
    std::lock_guard lock(g_cacheMutex);
    if (auto it = g_cache.find(key); it != g_cache.end()) return it->second;
  }
  LocalFrame frame(env, 64);
  bool ctor = what == 'C';
  auto members = static_cast<jobjectArray>(
      env->CallObjectMethod(cls, ctor ? g_known.classGetConstructors : g_known.classGetMethods));
  ThrowPending(env);
  jsize n = env->GetArrayLength(members);
  jobject best = nullptr;
  int bestScore = -1;
  for (jsize i = 0; i < n; ++i) {
    LocalFrame inner(env, 16);
    jobject m = Element(env, members, i);
    if (!ctor) {
      if (SafeText(env, m, g_known.methodGetName) != name) continue;
      bool isStatic = (IntCall(env, m, g_known.methodGetModifiers) & 0x0008) != 0;
      if (isStatic != (what == 'S')) continue;
    }
    auto params = static_cast<jobjectArray>(
        env->CallObjectMethod(m, ctor ? g_known.ctorGetParameterTypes : g_known.methodGetParameterTypes));
    ThrowPending(env);
    if (env->GetArrayLength(params) != static_cast<jsize>(args.size())) continue;
    int score = 0;
    for (size_t k = 0; k < args.size() && score >= 0; ++k) {
      int s = Accepts(env, Element(env, params, static_cast<jsize>(k)), args[k]);
      score = s < 0 ? -1 : score + s;
    }
    ThrowPending(env);
    if (score > bestScore) {
      if (best) env->DeleteGlobalRef(best);
      best = env->NewGlobalRef(m);
      bestScore = score;
    }
  }
  if (!best) {
    const char* kind = ctor ? "constructor" : what == 'S' ? "static method" : "method";
    throw JavaError(FormatText("no public {0} {1}.{2}{3}", kind, className, ctor ? std::string("<init>") : std::string(name),
                               ArgList(args)));
  }
  MemberInfo info;
  info.method = env->FromReflectedMethod(best);
  if (ctor) {
    info.type = {'L', className};
  } else {
    jobject ret = ObjCall(env, best, g_known.methodGetReturnType);
    info.type = TypeOf(env, ret);
  }
  env->DeleteGlobalRef(best);
  std::lock_guard lock(g_cacheMutex);
  g_cache.emplace(std::move(key), info);
  return info;
}

MemberInfo FindField(JNIEnv* env, jclass cls, const std::string& className, bool wantStatic, std::string_view name) {
  std::string key = className + (wantStatic ? 'f' : 'g') + std::string(name);
  {
    std::lock_guard lock(g_cacheMutex);
    if (auto it = g_cache.find(key); it != g_cache.end()) return it->second;
  }
  LocalFrame frame(env);
  jobject field = env->CallObjectMethod(cls, g_known.classGetField, NewText(env, name));
  if (env->ExceptionCheck() || !field) {
    env->ExceptionClear();
    throw JavaError(FormatText("no public field {0}.{1}", className, name));
  }
  bool isStatic = (IntCall(env, field, g_known.fieldGetModifiers) & 0x0008) != 0;
  if (isStatic != wantStatic)
    throw JavaError(FormatText("field {0}.{1} is {2}", className, name, isStatic ? "static" : "not static"));
  MemberInfo info;
  info.field = env->FromReflectedField(field);
  info.type = TypeOf(env, ObjCall(env, field, g_known.fieldGetType));
  std::lock_guard lock(g_cacheMutex);
  g_cache.emplace(std::move(key), info);
  return info;
}

std::string ClassNameOf(JNIEnv* env, jobject obj) {
  jobject cls = ObjCall(env, obj, g_known.objectGetClass);
  std::string name = SafeText(env, cls, g_known.classGetName);
  env->DeleteLocalRef(cls);
  return name;
}

// ---- values -----------------------------------------------------------------------------

std::vector<jvalue> ToJava(JNIEnv* env, const JavaArgs& args) {
  std::vector<jvalue> out(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& v = args[i].value();
    jvalue& j = out[i];
    switch (v.index()) {
      case 0: j.l = nullptr; break;
      case 1: j.l = NewText(env, std::get<std::string>(v)); break;
      case 2: j.i = std::get<int32_t>(v); break;
      case 3: j.z = std::get<bool>(v) ? JNI_TRUE : JNI_FALSE; break;
      case 4: {
        auto& bytes = std::get<std::vector<uint8_t>>(v);
        jbyteArray a = env->NewByteArray(static_cast<jsize>(bytes.size()));
        ThrowPending(env);
        env->SetByteArrayRegion(a, 0, static_cast<jsize>(bytes.size()), reinterpret_cast<const jbyte*>(bytes.data()));
        ThrowPending(env);
        j.l = a;
        break;
      }
      case 5: {
        jobject map = env->NewObject(g_known.hashMapClass, g_known.hashMapInit);
        ThrowPending(env);
        for (auto& [k, val] : std::get<JavaStringMap>(v)) {
          jobject prev = env->CallObjectMethod(map, g_known.hashMapPut, NewText(env, k), NewText(env, val));
          ThrowPending(env);
          env->DeleteLocalRef(prev);
        }
        j.l = map;
        break;
      }
      default: j.l = ObjectOf(args[i]); break;
    }
  }
  return out;
}

const char* WantName(Want want) {
  switch (want) {
    case Want::Void: return "nothing";
    case Want::String: return "String";
    case Want::Int: return "int";
    case Want::Bool: return "boolean";
    case Want::Bytes: return "byte[]";
    case Want::Object: return "an object";
  }
  return "?";
}

void CheckResultType(const TypeInfo& type, Want want, std::string_view what) {
  bool ok = true;
  switch (want) {
    case Want::Void: break;
    case Want::String: ok = type.sig == 'L' && type.name == "java.lang.String"; break;
    case Want::Int: ok = type.sig == 'I'; break;
    case Want::Bool: ok = type.sig == 'Z'; break;
    case Want::Bytes: ok = type.name == "[B"; break;
    case Want::Object: ok = type.sig == 'L'; break;
  }
  if (!ok) throw JavaError(FormatText("{0} gives {1}, not {2}", what, type.name, WantName(want)));
}

JavaObject::Returned FromObject(JNIEnv* env, jobject value, Want want) {
  JavaObject::Returned r;
  r.want = want;
  if (want == Want::String) {
    r.text = TextOf(env, static_cast<jstring>(value));
  } else if (want == Want::Bytes && value) {
    auto a = static_cast<jbyteArray>(value);
    jsize n = env->GetArrayLength(a);
    r.bytes.resize(static_cast<size_t>(n));
    env->GetByteArrayRegion(a, 0, n, reinterpret_cast<jbyte*>(r.bytes.data()));
    ThrowPending(env);
  } else if (want == Want::Object && value) {
    r.object = JavaBridgeAccess::Wrap(std::make_shared<java_detail::Ref>(env->NewGlobalRef(value)));
  }
  return r;
}

// Calls a resolved method on `target` (an object, or the class for static methods).
JavaObject::Returned CallResolved(JNIEnv* env, jobject target, bool isStatic, const MemberInfo& m, const jvalue* a,
                                  Want want) {
  JavaObject::Returned r;
  r.want = want;
  auto cls = static_cast<jclass>(target);
  switch (m.type.sig) {
    case 'V': isStatic ? env->CallStaticVoidMethodA(cls, m.method, a) : env->CallVoidMethodA(target, m.method, a); break;
    case 'Z': r.flag = (isStatic ? env->CallStaticBooleanMethodA(cls, m.method, a) : env->CallBooleanMethodA(target, m.method, a)) == JNI_TRUE; break;
    case 'I': r.number = isStatic ? env->CallStaticIntMethodA(cls, m.method, a) : env->CallIntMethodA(target, m.method, a); break;
    case 'B': isStatic ? env->CallStaticByteMethodA(cls, m.method, a) : env->CallByteMethodA(target, m.method, a); break;
    case 'C': isStatic ? env->CallStaticCharMethodA(cls, m.method, a) : env->CallCharMethodA(target, m.method, a); break;
    case 'S': isStatic ? env->CallStaticShortMethodA(cls, m.method, a) : env->CallShortMethodA(target, m.method, a); break;
    case 'J': isStatic ? env->CallStaticLongMethodA(cls, m.method, a) : env->CallLongMethodA(target, m.method, a); break;
    case 'F': isStatic ? env->CallStaticFloatMethodA(cls, m.method, a) : env->CallFloatMethodA(target, m.method, a); break;
    case 'D': isStatic ? env->CallStaticDoubleMethodA(cls, m.method, a) : env->CallDoubleMethodA(target, m.method, a); break;
    default: {
      jobject o = isStatic ? env->CallStaticObjectMethodA(cls, m.method, a) : env->CallObjectMethodA(target, m.method, a);
      ThrowPending(env);
      return FromObject(env, o, want);
    }
  }
  ThrowPending(env);
  return r;
}

JavaObject::Returned ReadResolved(JNIEnv* env, jobject target, bool isStatic, const MemberInfo& m, Want want) {
  JavaObject::Returned r;
  r.want = want;
  auto cls = static_cast<jclass>(target);
  switch (m.type.sig) {
    case 'Z': r.flag = (isStatic ? env->GetStaticBooleanField(cls, m.field) : env->GetBooleanField(target, m.field)) == JNI_TRUE; break;
    case 'I': r.number = isStatic ? env->GetStaticIntField(cls, m.field) : env->GetIntField(target, m.field); break;
    case 'L': return FromObject(env, isStatic ? env->GetStaticObjectField(cls, m.field) : env->GetObjectField(target, m.field), want);
    default: break;  // other primitives are refused by CheckResultType
  }
  ThrowPending(env);
  return r;
}

void JNICALL NativeSendMessage(JNIEnv* env, jclass, jstring object, jstring method, jstring text) {
  if (!object || !method) return;
  ObjectMessages::Post(TextOf(env, object), TextOf(env, method), TextOf(env, text));
}

jclass GlobalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (!local) {
    env->ExceptionClear();
    throw JavaError(std::string("missing core class ") + name);
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

jmethodID MethodId(JNIEnv* env, jclass cls, const char* name, const char* sig, bool isStatic = false) {
  jmethodID id = isStatic ? env->GetStaticMethodID(cls, name, sig) : env->GetMethodID(cls, name, sig);
  if (!id) {
    env->ExceptionClear();
    throw JavaError(std::string("missing core method ") + name);
  }
  return id;
}

void ResolveKnown(JNIEnv* env) {
  LocalFrame frame(env);
  Known k{};
  k.classClass = GlobalClass(env, "java/lang/Class");
  k.stringClass = GlobalClass(env, "java/lang/String");
  k.hashMapClass = GlobalClass(env, "java/util/HashMap");
  k.bytesClass = GlobalClass(env, "[B");
  k.throwableClass = GlobalClass(env, "java/lang/Throwable");
  k.modifierClass = GlobalClass(env, "java/lang/reflect/Modifier");
  jclass objectClass = env->FindClass("java/lang/Object");
  jclass methodClass = env->FindClass("java/lang/reflect/Method");
  jclass ctorClass = env->FindClass("java/lang/reflect/Constructor");
  jclass fieldClass = env->FindClass("java/lang/reflect/Field");
  jclass integerClass = env->FindClass("java/lang/Integer");
  jclass booleanClass = env->FindClass("java/lang/Boolean");
  jclass loaderClass = env->FindClass("java/lang/ClassLoader");
  if (!objectClass || !methodClass || !ctorClass || !fieldClass || !integerClass || !booleanClass || !loaderClass) {
    env->ExceptionClear();
    throw JavaError("missing core reflection classes");
  }
  k.classGetName = MethodId(env, k.classClass, "getName", "()Ljava/lang/String;");
  k.classGetMethods = MethodId(env, k.classClass, "getMethods", "()[Ljava/lang/reflect/Method;");
  k.classGetConstructors = MethodId(env, k.classClass, "getConstructors", "()[Ljava/lang/reflect/Constructor;");
  k.classGetField = MethodId(env, k.classClass, "getField", "(Ljava/lang/String;)Ljava/lang/reflect/Field;");
  k.classIsAssignableFrom = MethodId(env, k.classClass, "isAssignableFrom", "(Ljava/lang/Class;)Z");
  k.classIsPrimitive = MethodId(env, k.classClass, "isPrimitive", "()Z");
  k.classIsInstance = MethodId(env, k.classClass, "isInstance", "(Ljava/lang/Object;)Z");
  k.classForName = MethodId(env, k.classClass, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", true);
  k.methodGetName = MethodId(env, methodClass, "getName", "()Ljava/lang/String;");
  k.methodGetParameterTypes = MethodId(env, methodClass, "getParameterTypes", "()[Ljava/lang/Class;");
  k.methodGetReturnType = MethodId(env, methodClass, "getReturnType", "()Ljava/lang/Class;");
  k.methodGetModifiers = MethodId(env, methodClass, "getModifiers", "()I");
  k.ctorGetParameterTypes = MethodId(env, ctorClass, "getParameterTypes", "()[Ljava/lang/Class;");
  k.fieldGetType = MethodId(env, fieldClass, "getType", "()Ljava/lang/Class;");
  k.fieldGetModifiers = MethodId(env, fieldClass, "getModifiers", "()I");
  k.objectToString = MethodId(env, objectClass, "toString", "()Ljava/lang/String;");
  k.objectGetClass = MethodId(env, objectClass, "getClass", "()Ljava/lang/Class;");
  k.throwableGetMessage = MethodId(env, k.throwableClass, "getMessage", "()Ljava/lang/String;");
  k.hashMapInit = MethodId(env, k.hashMapClass, "<init>", "()V");
  k.hashMapPut = MethodId(env, k.hashMapClass, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
  auto staticType = [&](jclass boxed) {
    jfieldID f = env->GetStaticFieldID(boxed, "TYPE", "Ljava/lang/Class;");
    if (!f) throw JavaError("missing primitive class");
    return env->NewGlobalRef(env->GetStaticObjectField(boxed, f));
  };
  k.intType = staticType(integerClass);
  k.boolType = staticType(booleanClass);
  jmethodID systemLoader = MethodId(env, loaderClass, "getSystemClassLoader", "()Ljava/lang/ClassLoader;", true);
  jobject loader = env->CallStaticObjectMethod(loaderClass, systemLoader);
  if (env->ExceptionCheck() || !loader) {
    env->ExceptionClear();
    throw JavaError("no system class loader");
  }
  k.loader = env->NewGlobalRef(loader);
  g_known = k;
}

// Binds HostPlayer.nativeSendMessage when the host player class is on the class path.
void BindHostPlayer(JNIEnv* env) {
  std::string name = Settings::Get("java.hostPlayerClass", "com.lumora.host.HostPlayer");
  LocalFrame frame(env);
  auto cls = static_cast<jclass>(env->CallStaticObjectMethod(g_known.classClass, g_known.classForName,
                                                             NewText(env, name), JNI_TRUE, g_known.loader));
  if (env->ExceptionCheck() || !cls) {
    env->ExceptionClear();
    EngineLog::Write(LogType::Warning, FormatText("Java host player {0} not found: no object messages from Java", name));
    return;
  }
  static const JNINativeMethod kNatives[] = {
      {const_cast<char*>("nativeSendMessage"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
       reinterpret_cast<void*>(&NativeSendMessage)}};
  if (env->RegisterNatives(cls, kNatives, 1) != JNI_OK) {
    env->ExceptionClear();
    EngineLog::Write(LogType::Warning, FormatText("Java host player {0} has no nativeSendMessage", name));
  }
}

const std::string& RuntimeClassName(JNIEnv* env, java_detail::Ref& ref, jobject cls) {
  std::call_once(ref.classOnce, [&] { ref.className = SafeText(env, cls, g_known.classGetName); });
  return ref.className;
}

}  // namespace

java_detail::Ref::~Ref() {
  JavaVM* vm = g_vm.load();
  if (!vm || !object) return;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8) == JNI_OK) {
    env->DeleteGlobalRef(object);
  } else {
    try {
      EnvOrThrow()->DeleteGlobalRef(object);
    } catch (const JavaError&) {
      // the VM refused the thread: the reference stays until the process ends
    }
  }
}

// ---- JavaObject / JavaClass -------------------------------------------------------------

void* JavaObject::raw() const { return ref_ ? ref_->object : nullptr; }

std::string JavaObject::ClassName() const {
  if (!ref_) throw JavaError("null Java object");
  JNIEnv* env = EnvOrThrow();
  LocalFrame frame(env);
  return ClassNameOf(env, ref_->object);
}

std::string JavaObject::ToString() const {
  if (!ref_) throw JavaError("null Java object");
  JNIEnv* env = EnvOrThrow();
  LocalFrame frame(env);
  auto s = static_cast<jstring>(env->CallObjectMethod(ref_->object, g_known.objectToString));
  ThrowPending(env);
  return TextOf(env, s);
}

JavaObject::Returned JavaObject::Invoke(std::string_view method, const JavaArgs& args, Want want) const {
  JNIEnv* env = EnvOrThrow();
  if (!ref_) throw JavaError(FormatText("call of {0} on a null Java object", method));
  LocalFrame frame(env, static_cast<jint>(16 + 2 * args.size()));
  jclass cls = env->GetObjectClass(ref_->object);
  const std::string& className = RuntimeClassName(env, *ref_, cls);
  MemberInfo m = FindMethod(env, cls, className, 'I', method, args);
  CheckResultType(m.type, want, FormatText("{0}.{1}", className, method));
  std::vector<jvalue> a = ToJava(env, args);
  return CallResolved(env, ref_->object, false, m, a.data(), want);
}

JavaObject::Returned JavaObject::Read(std::string_view field, Want want) const {
  JNIEnv* env = EnvOrThrow();
  if (!ref_) throw JavaError(FormatText("read of {0} on a null Java object", field));
  LocalFrame frame(env);
  jclass cls = env->GetObjectClass(ref_->object);
  const std::string& className = RuntimeClassName(env, *ref_, cls);
  MemberInfo m = FindField(env, cls, className, false, field);
  CheckResultType(m.type, want, FormatText("{0}.{1}", className, field));
  return ReadResolved(env, ref_->object, false, m, want);
}

JavaClass JavaClass::Find(std::string_view name) {
  JNIEnv* env = EnvOrThrow();
  std::string binary(name);
  for (auto& c : binary)
    if (c == '/') c = '.';
  LocalFrame frame(env);
  jobject cls = env->CallStaticObjectMethod(g_known.classClass, g_known.classForName, NewText(env, binary), JNI_TRUE,
                                            g_known.loader);
  if (env->ExceptionCheck() || !cls) {
    env->ExceptionClear();
    throw JavaError("Java class not found: " + binary);
  }
  return JavaClass(binary, std::make_shared<java_detail::Ref>(env->NewGlobalRef(cls)));
}

JavaObject::Returned JavaClass::InvokeStatic(std::string_view method, const JavaArgs& args, Want want) const {
  JNIEnv* env = EnvOrThrow();
  LocalFrame frame(env, static_cast<jint>(16 + 2 * args.size()));
  auto cls = static_cast<jclass>(ref_->object);
  MemberInfo m = FindMethod(env, cls, name_, 'S', method, args);
  CheckResultType(m.type, want, FormatText("{0}.{1}", name_, method));
  std::vector<jvalue> a = ToJava(env, args);
  return CallResolved(env, cls, true, m, a.data(), want);
}

JavaObject::Returned JavaClass::ReadStatic(std::string_view field, Want want) const {
  JNIEnv* env = EnvOrThrow();
  LocalFrame frame(env);
  auto cls = static_cast<jclass>(ref_->object);
  MemberInfo m = FindField(env, cls, name_, true, field);
  CheckResultType(m.type, want, FormatText("{0}.{1}", name_, field));
  return ReadResolved(env, cls, true, m, want);
}

JavaObject JavaClass::New(const JavaArgs& args) const {
  JNIEnv* env = EnvOrThrow();
  LocalFrame frame(env, static_cast<jint>(16 + 2 * args.size()));
  auto cls = static_cast<jclass>(ref_->object);
  MemberInfo m = FindMethod(env, cls, name_, 'C', "<init>", args);
  std::vector<jvalue> a = ToJava(env, args);
  jobject obj = env->NewObjectA(cls, m.method, a.data());
  ThrowPending(env);
  return FromObject(env, obj, Want::Object).object;
}

// ---- JavaBridge -------------------------------------------------------------------------

JavaBridge::Options JavaBridge::OptionsFromSettings() {
  Options o;
  o.javaHome = Settings::Get("java.home");
  o.classPath = Settings::Get("java.classPath", LUMORA_HOST_JAR);
  std::istringstream in(Settings::Get("java.options"));
  for (std::string opt; in >> opt;) o.vmOptions.push_back(opt);
  o.assetRoot = Application::streamingAssetsPath();
  return o;
}

namespace {
// Creates the JVM and binds the host; the outcome is in g_vm and g_reason. Called once, on
// the main thread or on the background start's thread.
void CreateAndBind(const JavaBridge::Options& options) {
  // Fatal-signal handlers go first: the JVM chains to handlers it finds installed.
  if (!CrashReporter::IsInstalled() && !Application::persistentDataPath().empty())
    CrashReporter::Install(CrashReporter::DefaultReportDir(Application::persistentDataPath()));
  std::string error;
  auto* vm = static_cast<JavaVM*>(CreateHostJavaVM(options, error));
  if (vm) {
    g_vm.store(vm);
    try {
      JNIEnv* env = EnvOrThrow();
      ResolveKnown(env);
      BindHostPlayer(env);
    } catch (const JavaError& e) {
      error = e.what();
      g_vm.store(nullptr);
    }
  }
  if (!g_vm.load()) {
    g_reason = error.empty() ? "unknown reason" : error;
    EngineLog::Write(LogType::Warning, FormatText("Java VM unavailable ({0}); SDK calls run as logged no-ops", g_reason));
  }
}
}  // namespace

bool JavaBridge::Start(const Options& options) {
  std::unique_lock lock(g_startMutex);
  WaitForStart(lock);
  if (g_started) return g_vm.load() != nullptr;
  g_started = true;
  CreateAndBind(options);
  return g_vm.load() != nullptr;
}

void JavaBridge::StartInBackground(const Options& options) {
  std::lock_guard lock(g_startMutex);
  if (g_started) return;
  g_started = true;
  g_starting = true;
  // The thread that creates the JVM stays until the process ends: the JVM sets up signal
  // handling state on it (an alternate signal stack) that the thread's end would leave behind.
  std::thread([options] {
    CreateAndBind(options);
    {
      // Notified under the lock: a waiter (the exit's among them, which then destroys the
      // condition) proceeds only once the notification is done.
      std::lock_guard done(g_startMutex);
      g_starting = false;
      g_startEnded.notify_all();
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }).detach();
}

bool JavaBridge::IsStarting() { return g_starting.load(); }

bool JavaBridge::IsRunning() { return g_vm.load() != nullptr; }

bool JavaBridge::IsAvailable() {
  if (g_starting.load()) {
    std::unique_lock lock(g_startMutex);
    WaitForStart(lock);
  }
  return g_vm.load() != nullptr;
}

std::string JavaBridge::UnavailableReason() {
  std::unique_lock lock(g_startMutex);
  WaitForStart(lock);
  return g_vm.load() ? std::string() : g_reason;
}

void* JavaBridge::Env() { return EnvOrThrow(); }

}  // namespace shell
