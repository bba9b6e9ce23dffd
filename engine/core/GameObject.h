#pragma once
// Game objects: a name, a tag, a layer, active flags, a transform and components.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

class GameObject : public Object {
 public:
  // A new active object in the active scene (or the given one), at the origin.
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;
  static GameObject* Create(std::string name = "GameObject", Scene* scene = nullptr);

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t) { tag_ = std::move(t); }
  bool CompareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) { layer_ = l; }
  bool isStatic() const { return static_; }
  void SetStatic(bool s) { static_ = s; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);

  Transform* transform() const { return transform_; }
  Scene* scene() const { return scene_; }

  template <class T, class... A>
  T* AddComponent(A&&... args) {
    return static_cast<T*>(AttachComponent(std::make_unique<T>(std::forward<A>(args)...)));
  }
  Component* AttachComponent(std::unique_ptr<Component> c);
  const std::vector<std::unique_ptr<Component>>& Components() const { return components; }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) return t;
    return nullptr;
  }
  template <class T>
  void GetComponents(std::vector<T*>& out) const {
    for (auto& c : components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroying()) out.push_back(t);
  }
  // Itself first, then its children depth first; inactive ones only if asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->Children())
      if (auto* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    GetComponents<T>(out);
    for (Transform* child : transform_->Children())
      child->gameObject()->GetComponentsInChildren<T>(out, includeInactive);
  }
  // Itself first, then its parents.
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent())
      if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }

  // Finds an active object by name (or "Parent/Child" path) in the loaded scenes.
  static GameObject* Find(std::string_view name);
  static GameObject* FindWithTag(std::string_view tag);
  static void FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out);

 private:
  friend struct ObjectAccess;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool static_ = false;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  Transform* transform_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<Component>> components;
};

template <class T>
T* Component::GetComponent() const {
  return owner->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return owner->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return owner->GetComponentInParent<T>();
}

// Sets the active flag of the referenced object; a reference to nothing, or
// to an object already destroyed, changes nothing (a layout that lacks the
// object).
inline void SetActive(const Ref<GameObject>& object, bool value) {
  if (GameObject* target = object.get()) target->SetActive(value);
}

// Destroys an object or component at the end of the frame (or after a delay
// of scaled time). Destroying a game object destroys its children too.
void Destroy(Object* object, float delay = 0.0f);
void DestroyImmediate(Object* object);
// Keeps a root object across scene loads (it moves to the persistent scene).
void DontDestroyOnLoad(GameObject* object);

// Scene-wide searches: components on active objects of the loaded scenes,
// enabled or not, in scene then hierarchy order.
namespace detail {
void ForEachActiveComponent(const std::function<bool(Component*)>& visit);
}
template <class T>
T* FindObjectOfType() {
  T* found = nullptr;
  detail::ForEachActiveComponent([&](Component* c) {
    if (auto* t = dynamic_cast<T*>(c)) {
      found = t;
      return false;
    }
    return true;
  });
  return found;
}
template <class T>
std::vector<T*> FindObjectsOfType() {
  std::vector<T*> out;
  detail::ForEachActiveComponent([&](Component* c) {
    if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return true;
  });
  return out;
}

// The 32 named layers of the project (assets/ProjectSettings/Tags.json).
namespace LayerMask {
int NameToLayer(std::string_view name);  // -1 when unknown
std::string LayerToName(int layer);
// A mask of the named layers; unknown names are left out.
int GetMask(std::initializer_list<std::string_view> names);
inline constexpr int Everything = ~0;
inline constexpr int DefaultRaycastLayers = ~(1 << 2);  // all but "Ignore Raycast"
}  // namespace LayerMask

}  // namespace engine
