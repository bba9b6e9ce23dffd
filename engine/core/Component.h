#pragma once
// Components: the behaviour attached to game objects, with the lifecycle the
// runtime drives (see Runtime.h for the frame order).
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;

class Component : public Object {
 public:
  GameObject* gameObject() const { return owner; }
  Transform* transform() const;

  // The registered type name ("LevelManager"); empty for unregistered types.
  virtual const char* TypeName() const { return ""; }
  // Serialisable fields, declared once (see Json.h).
  virtual void Fields(FieldVisitor&) {}

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  const std::string& name() const;
  const std::string& tag() const;
  bool CompareTag(std::string_view t) const;

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Lifecycle, in the order the runtime calls them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  // Contacts (both objects of a pair receive them).
  virtual void OnTriggerEnter(Collider*) {}
  virtual void OnTriggerExit(Collider*) {}
  virtual void OnCollisionEnter(const Collision&) {}
  // The animator's inverse-kinematics pass, for each layer that asks for it.
  virtual void OnAnimatorIK(int /*layerIndex*/) {}
  // The immediate-mode GUI pass.
  virtual void OnGUI() {}
  // The application left the foreground (true) or came back (false).
  virtual void OnApplicationPause(bool /*paused*/) {}

 private:
  friend struct ObjectAccess;
  GameObject* owner = nullptr;
  bool enabled_ = true;
  bool awoken = false;
  bool started = false;
  bool enabledCalled = false;  // OnEnable ran and OnDisable has not
  // Its place in the runtime's per-frame list, or kNotUpdated.
  static constexpr std::size_t kNotUpdated = static_cast<std::size_t>(-1);
  std::size_t updateIndex = kNotUpdated;
};

namespace detail {
GameObject* OwnerOf(Object* object);  // the object itself, or a component's object
Component* FirstComponentOf(GameObject* go, bool (*match)(Component*));
// The path of an object for printing ("Canvas/Feedback").
std::string PathOf(const Object* object);
}  // namespace detail

// Reference fields: see Prefab.h for how documents write them.
template <class T>
struct JsonTraits<Ref<T>> {
  static bool Read(FieldVisitor& f, const Json& j, Ref<T>& v) {
    if (j.is_null()) {
      v = {};
      return true;
    }
    if (!f.References()) return false;
    Object* target = f.References()->ReadReference(j);
    if (!target) {
      f.AddError("reference to nothing: " + j.dump());
      v = {};
      return true;
    }
    if constexpr (std::is_same_v<T, GameObject>) {
      v = detail::OwnerOf(target);
    } else {
      T* direct = dynamic_cast<T*>(target);
      if (!direct)
        direct = static_cast<T*>(detail::FirstComponentOf(
            detail::OwnerOf(target), [](Component* c) { return dynamic_cast<T*>(c) != nullptr; }));
      if (!direct) f.AddError("reference of the wrong type: " + j.dump());
      v = direct;
    }
    return true;
  }
  static Json Write(FieldVisitor& f, const Ref<T>& v) {
    T* target = v.get();
    if (!target) return nullptr;
    if (f.References()) return f.References()->WriteReference(target);
    return detail::PathOf(target);
  }
};

// Registers a component type for scene documents and prefab copies. Use once,
// in the component's .cpp file: SR_COMPONENT(LevelManager)
class ComponentRegistry {
 public:
  using Factory = Component* (*)();  // a new, unattached instance
  static void Register(const char* name, Factory factory);
  static Factory Find(std::string_view name);
  static std::vector<std::string> Names();
};

template <class T>
struct ComponentRegistrar {
  explicit ComponentRegistrar(const char* name) {
    ComponentRegistry::Register(name, []() -> Component* { return new T(); });
  }
};

#define SR_COMPONENT_NAME(T, NAME)                                   \
  const char* T::TypeName() const { return NAME; }                   \
  static const ::engine::ComponentRegistrar<T> sr_registrar_##T(NAME)
#define SR_COMPONENT(T) SR_COMPONENT_NAME(T, #T)
// Inside the class: SR_COMPONENT_BODY(LevelManager)
#define SR_COMPONENT_BODY() const char* TypeName() const override

}  // namespace engine
