/*
 * Keeps copies of template objects and hands them out again instead of making new ones. Each pool
 * enters itself by name in a per-runtime table when it wakes, and PoolManager looks it up there.
 * The Spawn overloads end in one search over the instance records, which wakes an idle copy or
 * makes a new one; Despawn marks the record idle and deactivates the object. Records hold weak
 * references, so a copy destroyed elsewhere is skipped rather than reused.
 */
#include "engine/core/Pool.h"

#include <map>

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"

namespace engine {
namespace {
struct PoolTable {
  std::map<std::string, Ref<SpawnPool>, std::less<>> pools;
};
}  // namespace

SR_COMPONENT(SpawnPool);

void SpawnPool::Fields(FieldVisitor& v) {
  v("poolName", poolName);
  v("prefabs", prefabs);
}

void SpawnPool::Awake() {
  if (poolName.empty()) poolName = gameObject()->name();
  // A later pool with the same name takes over the entry.
  RuntimeStatic<PoolTable>().pools[poolName] = this;
  for (auto& entry : prefabs) {
    if (!entry.prefab) {
      Debug::LogError("Pool " + poolName + ": a prefab entry has no template");
      continue;
    }
    // All are made before any goes back, or each would reuse the one before.
    std::vector<Transform*> made;
    for (int i = 0; i < entry.preload; ++i)
      if (Transform* t = SpawnFrom(entry.prefab.get())) made.push_back(t);
    for (Transform* t : made) Despawn(t);
    // A delayed despawn of each of them at once then reuses routine states
    // made here, not new ones in the middle of play.
    std::vector<Routine> delayed;
    for (std::size_t i = 0; i < made.size(); ++i) delayed.push_back(DespawnLater({}, 0));
  }
}

void SpawnPool::OnDestroy() {
  auto& pools = RuntimeStatic<PoolTable>().pools;
  // Erases the entry only if it is still this pool's, since another pool may have taken the name.
  if (auto it = pools.find(poolName); it != pools.end() && it->second == this) pools.erase(it);
}

void SpawnPool::AddPrefab(GameObject* prefab, const std::string& name) {
  // Preload is 0 because only Awake acts on it; copies of this template are made on demand.
  prefabs.push_back(PrefabEntry{name, Ref<GameObject>(prefab), 0});
}

Transform* SpawnPool::SpawnFrom(const GameObject* prefab) {
  for (auto& inst : instances) {
    if (inst.spawned || inst.prefab != prefab) continue;
    Transform* t = inst.transform.get();
    if (!t) continue;
    // Marked before waking, so a spawn made by the waking object's own code cannot pick the same
    // record.
    inst.spawned = true;
    t->gameObject()->SetActive(true);
    return t;
  }
  GameObject* copy = Instantiate(prefab, transform());
  if (!copy) return nullptr;
  // Copies carry exactly the template's name.
  copy->SetName(prefab->name());
  // Recorded before activation, so code that runs on waking can already despawn the copy.
  instances.push_back({copy->transform(), prefab, true});
  copy->SetActive(true);
  return copy->transform();
}

Transform* SpawnPool::Spawn(const GameObject* prefab) {
  if (!prefab) {
    Debug::LogError("Pool " + poolName + ": spawn of an empty template");
    return nullptr;
  }
  return SpawnFrom(prefab);
}

Transform* SpawnPool::Spawn(const GameObject* prefab, Vector3 position, Quaternion rotation) {
  if (!prefab) return Spawn(prefab);
  // Reused instances are moved before they wake again.
  for (auto& inst : instances) {
    if (inst.spawned || inst.prefab != prefab || !inst.transform) continue;
    inst.transform->SetPositionAndRotation(position, rotation);
    break;
  }
  Transform* t = SpawnFrom(prefab);
  // Needed for a fresh copy, which the loop above could not place.
  if (t) t->SetPositionAndRotation(position, rotation);
  return t;
}

Transform* SpawnPool::Spawn(const std::string& prefabName) {
  for (auto& entry : prefabs) {
    // An entry without a name of its own answers to its template's name.
    const std::string& n = entry.name.empty() && entry.prefab ? entry.prefab->name() : entry.name;
    if (n == prefabName) return Spawn(entry.prefab.get());
  }
  Debug::LogError("Pool " + poolName + " has no prefab named " + prefabName);
  return nullptr;
}

Transform* SpawnPool::Spawn(const std::string& prefabName, Vector3 position, Quaternion rotation) {
  for (auto& entry : prefabs) {
    const std::string& n = entry.name.empty() && entry.prefab ? entry.prefab->name() : entry.name;
    if (n == prefabName) return Spawn(entry.prefab.get(), position, rotation);
  }
  Debug::LogError("Pool " + poolName + " has no prefab named " + prefabName);
  return nullptr;
}

// The object stays under its present parent, and its record stays in the list for SpawnFrom to
// find.
void SpawnPool::Despawn(Transform* instance) {
  if (!instance) return;
  for (auto& inst : instances) {
    if (inst.transform.get() != instance) continue;
    inst.spawned = false;
    instance->gameObject()->SetActive(false);
    return;
  }
  Debug::LogWarning("Pool " + poolName + ": " + instance->gameObject()->name() + " was not spawned by this pool");
}

Routine SpawnPool::DespawnLater(Ref<Transform> instance, float delay) {
  co_await WaitForSeconds(delay);
  // The instance may have been destroyed or despawned during the wait, so both are checked again
  // here.
  if (instance && IsSpawned(instance.get())) Despawn(instance.get());
}

void SpawnPool::Despawn(Transform* instance, float delay) {
  // Without a delay the instance is despawned before this call returns, with no coroutine.
  if (delay <= 0) {
    Despawn(instance);
    return;
  }
  StartCoroutine(DespawnLater(instance, delay));
}

bool SpawnPool::IsSpawned(const Transform* instance) const {
  for (auto& inst : instances)
    if (inst.transform.get() == instance) return inst.spawned;
  return false;
}

int SpawnPool::CountSpawned() const {
  int n = 0;
  // Destroyed copies count neither here nor in CountDespawned, so the two add up to the live
  // copies.
  for (auto& inst : instances) n += inst.spawned && inst.transform ? 1 : 0;
  return n;
}

int SpawnPool::CountDespawned() const {
  int n = 0;
  for (auto& inst : instances) n += !inst.spawned && inst.transform ? 1 : 0;
  return n;
}

namespace PoolManager {
SpawnPool* Pool(std::string_view name) {
  auto& pools = RuntimeStatic<PoolTable>().pools;
  auto it = pools.find(name);
  return it == pools.end() ? nullptr : it->second.get();
}

SpawnPool* Create(const std::string& name) {
  GameObject* go = GameObject::Create(name);
  // poolName is left empty, so Awake takes the object's name and registers the pool under it.
  auto* pool = go->AddComponent<SpawnPool>();
  return pool;
}
}  // namespace PoolManager

}  // namespace engine
