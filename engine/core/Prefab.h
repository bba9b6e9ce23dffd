#pragma once
// Object templates (prefabs) and instantiation. A prefab is a document under
// assets/ ("Prefabs/Car" is assets/Prefabs/Car.json); loading it keeps a
// dormant template object that Instantiate copies. Any live object can be
// copied the same way. References inside the copied tree are remapped to the
// copy; references outside it are kept.
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"

namespace engine {

// The template object of a prefab document; nullptr when it is missing or malformed.
GameObject* LoadPrefab(std::string_view path);

GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation,
                        Transform* parent = nullptr);
template <class T>
  requires std::is_base_of_v<Component, T>
T* Instantiate(const T* original, Transform* parent = nullptr) {
  GameObject* copy = Instantiate(original->gameObject(), parent);
  return copy ? copy->template GetComponent<T>() : nullptr;
}

// Prints an object with its components and fields (for debugging).
Json DescribeObject(const GameObject* object);

// A reference field holding a prefab is written in documents as
// {"prefab": "Prefabs/Car"}; a reference to an object of the same document as
// its path ("Canvas/Feedback", "." for the field's own object, "./Child").

}  // namespace engine
