#include "actors/EnemyWave.h"

SR_COMPONENT(EnemyWave);

void EnemyWave::SpawnWaveAt(engine::Transform*) {}

void EnemyWave::Despawn(engine::Transform*) {}
