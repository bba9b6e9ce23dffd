/*
 * Takes a named effect from a pool, shows it at a point and hands it back after kLifetime.
 */
#include "actors/Explosion.h"

#include "engine/core/Pool.h"

SR_COMPONENT(Explosion);

void Explosion::Fields(engine::FieldVisitor& v) {
  v("poolName", poolName);
  v("prefabName", prefabName);
}

void Explosion::ExploadAt(engine::Vector3 position, const std::string& name) {
  // The list only switches effects on; the name is not looked up in it.
  if (!prefabName.empty()) Spawn(name, position);
}

void Explosion::Spawn(const std::string& name, engine::Vector3 position) {
  engine::SpawnPool* pool = engine::PoolManager::Pool(poolName);
  if (!pool) return;
  engine::Transform* effect = pool->Spawn(name);
  if (!effect) return;
  // Placed before it is activated, so it does not appear at its old spot.
  effect->SetPosition(position);
  effect->gameObject()->SetActive(true);
  pool->Despawn(effect, kLifetime);
}
