#pragma once
// Spawns the waves of enemy runners ahead of the hero and counts the runners
// toward the level's objective.
#include "engine/core/Behaviour.h"

class EnemyWave : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // Spawns the next wave relative to the given transform (the hero's).
  void SpawnWaveAt(engine::Transform* at);
  // A runner of the wave is gone (knocked out or left behind).
  void Despawn(engine::Transform* runner);
};
