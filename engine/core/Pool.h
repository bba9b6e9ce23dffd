#pragma once
// Object pools by name: templates are copied on demand, and despawned
// instances are deactivated and kept for reuse.
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

namespace engine {

class SpawnPool : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  void Awake() override;
  void OnDestroy() override;
  void Fields(FieldVisitor& v) override;

  struct PrefabEntry {
    std::string name;         // spawn by this name ("A", "B"); the template's name when empty
    Ref<GameObject> prefab;   // the template
    int preload = 0;          // instances made when the pool wakes
    void Fields(FieldVisitor& v) {
      v("name", name);
      v("prefab", prefab);
      v("preload", preload);
    }
  };

  std::string poolName;
  std::vector<PrefabEntry> prefabs;

  // Registers a template (also under a name of its own).
  void AddPrefab(GameObject* prefab, const std::string& name = "");
  // An active instance of the template, reusing a despawned one first;
  // parented under this pool's object.
  Transform* Spawn(const GameObject* prefab);
  Transform* Spawn(const GameObject* prefab, Vector3 position, Quaternion rotation);
  Transform* Spawn(const std::string& prefabName);
  Transform* Spawn(const std::string& prefabName, Vector3 position, Quaternion rotation);
  // Deactivates the instance and keeps it for reuse.
  void Despawn(Transform* instance);
  void Despawn(Transform* instance, float delay);
  bool IsSpawned(const Transform* instance) const;
  int CountSpawned() const;
  int CountDespawned() const;

 private:
  struct Instance {
    Ref<Transform> transform;
    const GameObject* prefab = nullptr;
    bool spawned = false;
  };
  Transform* SpawnFrom(const GameObject* prefab);
  Routine DespawnLater(Ref<Transform> instance, float delay);
  std::vector<Instance> instances;
};

namespace PoolManager {
// The pool registered under the name, or nullptr.
SpawnPool* Pool(std::string_view name);
// A new pool on its own object in the active scene.
SpawnPool* Create(const std::string& name);
}  // namespace PoolManager

}  // namespace engine
