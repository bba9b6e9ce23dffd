#pragma once
// Base of every engine object, and the weak references between objects.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

class Object;

// A slot in the runtime's object table; the generation changes when the slot
// is reused, so a stale handle never reaches a newer object.
struct ObjectHandle {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  constexpr bool operator==(const ObjectHandle&) const = default;
  explicit constexpr operator bool() const { return generation != 0; }
};

namespace detail {
// Resolves a handle through the current runtime's object table; nullptr once
// the object is gone.
Object* Resolve(ObjectHandle h);
}  // namespace detail

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectHandle handle() const { return handle_; }
  // Stable within a run; unique among live and dead objects.
  std::uint64_t GetInstanceID() const { return instanceId; }
  // True from the moment Destroy was asked until the object is gone.
  bool IsDestroying() const { return destroying; }

 protected:
  friend struct ObjectAccess;
  ObjectHandle handle_;
  std::uint64_t instanceId = 0;
  bool destroying = false;
};

// A weak reference: reads as empty once its target is destroyed (at the end
// of the frame in which Destroy was asked) or its scene unloaded.
template <class T>
class Ref {
 public:
  constexpr Ref() = default;
  constexpr Ref(std::nullptr_t) {}
  Ref(T* target) : h(target ? static_cast<const Object*>(target)->handle() : ObjectHandle{}) {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return h ? static_cast<T*>(detail::Resolve(h)) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  operator T*() const { return get(); }
  ObjectHandle handle() const { return h; }
  void reset() { h = {}; }

 private:
  ObjectHandle h;
};

}  // namespace engine
