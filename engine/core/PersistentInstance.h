#pragma once
// The one live instance of a component that is kept across scene loads: the
// first to wake becomes the instance and its object survives scene changes;
// a later one destroys its own object at once. An instance whose object has
// been destroyed counts as absent.
//
//   void Store::Awake() {
//     if (!engine::PersistentInstance<Store>::Claim(this)) return;
//     ...
//   }
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Runtime.h"

namespace engine {

template <class T>
class PersistentInstance {
 public:
  static T* Get() { return RuntimeStatic<Slot>().instance.get(); }

  // From the component's Awake: false when `self` came second and is going.
  static bool Claim(T* self) {
    Ref<T>& instance = RuntimeStatic<Slot>().instance;
    if (instance && instance.get() != self) {
      Destroy(self->gameObject());
      return false;
    }
    instance = self;
    DontDestroyOnLoad(self->gameObject());
    return true;
  }

 private:
  struct Slot {
    Ref<T> instance;
  };
};

}  // namespace engine
