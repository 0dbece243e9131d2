#pragma once
// Base of engine objects (scene objects, components) and the handles that name them.
// An object is registered in a slot table; a handle is slot index + generation, so a handle
// to a destroyed object resolves to null instead of dangling. Main thread only.
#include <cstdint>
#include <string>
#include <type_traits>

namespace shell {

struct ObjectHandle {
  uint32_t index = 0;       // 0 is never a live slot
  uint32_t generation = 0;
  constexpr bool operator==(const ObjectHandle&) const = default;
  explicit constexpr operator bool() const { return index != 0; }
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectHandle Handle() const { return handle_; }
  // Unique for the process run, never reused.
  int32_t GetInstanceID() const { return instanceId_; }
  // Resolves a handle to its live object, or null.
  static Object* Resolve(ObjectHandle handle);
  // Number of live objects (for tests and leak checks).
  static size_t LiveCount();

 private:
  ObjectHandle handle_;
  int32_t instanceId_;
};

// A weak reference to an engine object: reads as null once the object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) : handle_(obj ? obj->Handle() : ObjectHandle{}) {}
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other) : handle_(other.Handle()) {}

  T* Get() const { return static_cast<T*>(Object::Resolve(handle_)); }
  // The live object for immediate use (null once destroyed); not to be kept across frames.
  operator T*() const { return Get(); }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  ObjectHandle Handle() const { return handle_; }
  bool operator==(const Ref& o) const { return handle_ == o.handle_; }
  void Reset() { handle_ = {}; }

 private:
  ObjectHandle handle_;
};

}  // namespace shell
