#pragma once
// The Java bridge: calls Java methods by name through JNI, with arguments converted from
// C++ values (text -> String, int32 -> int, bool -> boolean, bytes -> byte[], a text map ->
// java.util.HashMap, a Java object handle, null), and reads Java fields. Methods and fields
// are looked up by name among the class's public members whose parameter types accept the
// arguments; lookups are cached. A Java exception thrown by the call becomes a
// JavaException carrying the Java text. Any thread (threads are attached on first use).
//
// The JVM is the host's: on the desktop the shell creates it (java_host_desktop.cpp), on a
// phone the runtime's would be taken. When none can be started, IsAvailable() is false,
// the reason is logged once, and every call raises JavaUnavailable.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace shell {

// Errors of the bridge itself (unknown class or member, wrong result type, no JVM).
class JavaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class JavaUnavailable : public JavaError {
 public:
  using JavaError::JavaError;
};
// A Java exception thrown by the called code; what() is the throwable's text
// ("java.io.IOException: message").
class JavaException : public JavaError {
 public:
  JavaException(std::string javaClass, std::string message, std::string text)
      : JavaError(std::move(text)), javaClass_(std::move(javaClass)), message_(std::move(message)) {}
  const std::string& javaClass() const { return javaClass_; }
  const std::string& message() const { return message_; }

 private:
  std::string javaClass_;
  std::string message_;
};

class JavaObject;
using JavaStringMap = std::vector<std::pair<std::string, std::string>>;

// One argument of a Java call.
class JavaArg {
 public:
  using Value = std::variant<std::nullptr_t, std::string, int32_t, bool, std::vector<uint8_t>, JavaStringMap,
                             std::shared_ptr<const JavaObject>>;
  JavaArg(std::nullptr_t) : value_(nullptr) {}
  JavaArg(const char* text) : value_(std::string(text)) {}
  JavaArg(std::string_view text) : value_(std::string(text)) {}
  JavaArg(const std::string& text) : value_(text) {}
  JavaArg(std::string&& text) : value_(std::move(text)) {}
  JavaArg(int32_t v) : value_(v) {}
  JavaArg(bool v) : value_(v) {}
  JavaArg(std::vector<uint8_t> bytes) : value_(std::move(bytes)) {}
  JavaArg(JavaStringMap map) : value_(std::move(map)) {}
  JavaArg(const JavaObject& object);
  const Value& value() const { return value_; }

 private:
  Value value_;
};
using JavaArgs = std::vector<JavaArg>;

namespace java_detail {
struct Ref;
enum class Want { Void, String, Int, Bool, Bytes, Object };
template <class R> constexpr Want WantOf();
template <> constexpr Want WantOf<void>() { return Want::Void; }
template <> constexpr Want WantOf<std::string>() { return Want::String; }
template <> constexpr Want WantOf<int32_t>() { return Want::Int; }
template <> constexpr Want WantOf<bool>() { return Want::Bool; }
template <> constexpr Want WantOf<std::vector<uint8_t>>() { return Want::Bytes; }
template <> constexpr Want WantOf<JavaObject>() { return Want::Object; }
}  // namespace java_detail

// A Java object held by the bridge (a global reference, shared by copies). A null
// JavaObject holds no reference; calls on it raise JavaError.
class JavaObject {
 public:
  JavaObject() = default;
  bool IsNull() const { return !ref_; }
  explicit operator bool() const { return !IsNull(); }
  // The runtime class's binary name ("com.lumora.host.HostActivity").
  std::string ClassName() const;
  // Text of Object.toString().
  std::string ToString() const;

  // Calls the public instance method `method` that takes `args`.
  // R is void, std::string (a Java null String gives ""), int32_t, bool,
  // std::vector<uint8_t> (byte[]) or JavaObject.
  template <class R = void>
  R Call(std::string_view method, const JavaArgs& args = {}) const {
    return Take<R>(Invoke(method, args, java_detail::WantOf<R>()));
  }
  // Reads the public instance field `field`.
  template <class R>
  R Get(std::string_view field) const {
    return Take<R>(Read(field, java_detail::WantOf<R>()));
  }

  // Internal: the raw reference (a jobject) for the bridge, and a call's converted result.
  void* raw() const;
  struct Returned;

 private:
  friend class JavaClass;
  friend struct JavaBridgeAccess;
  explicit JavaObject(std::shared_ptr<java_detail::Ref> ref) : ref_(std::move(ref)) {}
  Returned Invoke(std::string_view method, const JavaArgs& args, java_detail::Want want) const;
  Returned Read(std::string_view field, java_detail::Want want) const;
  template <class R>
  static R Take(Returned&& r);

  std::shared_ptr<java_detail::Ref> ref_;
};

// A Java class found by its binary name ("com.lumora.host.HostPlayer", "android.os.Build$VERSION").
class JavaClass {
 public:
  // Finds the class through the host's class loader; raises JavaError when it is missing.
  static JavaClass Find(std::string_view name);
  const std::string& name() const { return name_; }

  template <class R = void>
  R CallStatic(std::string_view method, const JavaArgs& args = {}) const {
    return JavaObject::Take<R>(InvokeStatic(method, args, java_detail::WantOf<R>()));
  }
  template <class R>
  R GetStatic(std::string_view field) const {
    return JavaObject::Take<R>(ReadStatic(field, java_detail::WantOf<R>()));
  }
  // Creates an object with the public constructor that takes `args`.
  JavaObject New(const JavaArgs& args = {}) const;

 private:
  JavaClass(std::string name, std::shared_ptr<java_detail::Ref> ref) : name_(std::move(name)), ref_(std::move(ref)) {}
  JavaObject::Returned InvokeStatic(std::string_view method, const JavaArgs& args, java_detail::Want want) const;
  JavaObject::Returned ReadStatic(std::string_view field, java_detail::Want want) const;

  std::string name_;
  std::shared_ptr<java_detail::Ref> ref_;
};

struct JavaObject::Returned {
  java_detail::Want want = java_detail::Want::Void;
  std::string text;
  int32_t number = 0;
  bool flag = false;
  std::vector<uint8_t> bytes;
  JavaObject object;
};

template <class R>
R JavaObject::Take(Returned&& r) {
  using java_detail::Want;
  if constexpr (std::is_void_v<R>) {
    (void)r;
  } else if constexpr (std::is_same_v<R, std::string>) {
    return std::move(r.text);
  } else if constexpr (std::is_same_v<R, int32_t>) {
    return r.number;
  } else if constexpr (std::is_same_v<R, bool>) {
    return r.flag;
  } else if constexpr (std::is_same_v<R, std::vector<uint8_t>>) {
    return std::move(r.bytes);
  } else {
    static_assert(std::is_same_v<R, JavaObject>, "unsupported Java result type");
    return std::move(r.object);
  }
}

inline JavaArg::JavaArg(const JavaObject& object) : value_(std::make_shared<const JavaObject>(object)) {}

class JavaBridge {
 public:
  struct Options {
    std::filesystem::path javaHome;          // JDK or JRE home; empty: search (JAVA_HOME, default paths)
    std::filesystem::path classPath;         // host jar; empty: the jar built with the shell
    std::vector<std::string> vmOptions;      // extra JVM options ("-Xmx64m")
    std::filesystem::path assetRoot;         // packaged assets root served by the asset helper
  };
  // Options from the settings "java.home", "java.classPath", "java.options" (blank separated)
  // and the in-app area as asset root.
  static Options OptionsFromSettings();

  // Starts (or, on a phone, takes) the JVM once per process and binds the host player's
  // native message method. Returns IsAvailable(). Later calls return the first outcome:
  // a JVM cannot be created twice in one process. Main thread.
  static bool Start(const Options& options);
  static bool Start() { return Start(OptionsFromSettings()); }
  // Starts the JVM on a thread of its own and returns at once, so that a process that will
  // need it soon does not wait for it on its critical path. Start() and IsAvailable() wait
  // until that start has ended. Does nothing once a start has begun. Main thread.
  static void StartInBackground(const Options& options);
  static void StartInBackground() { StartInBackground(OptionsFromSettings()); }
  // Whether a background start is still under way (never waits). Any thread.
  static bool IsStarting();
  // Whether the JVM runs now, without waiting for a start under way. Any thread.
  static bool IsRunning();
  // Waits for a start under way, then tells whether the JVM runs. Any thread.
  static bool IsAvailable();
  // Why the JVM is unavailable ("" when it runs or was never started).
  static std::string UnavailableReason();

  // Internal: the JNIEnv* of the calling thread (attaching it when needed).
  static void* Env();
};

// The host platform's JVM source: creates (desktop) or takes (phone) the JVM.
// Returns a JavaVM* or null with `error` set.
void* CreateHostJavaVM(const JavaBridge::Options& options, std::string& error);
// Points the host's Java asset helper class at the packaged assets `area` (the desktop
// helper serves the in-app area it is given; a phone's serves its package). Main thread.
void SyncHostAssetArea(const JavaClass& helper, const std::filesystem::path& area);

}  // namespace shell
