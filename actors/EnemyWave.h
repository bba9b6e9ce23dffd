#pragma once
// Spawns the waves of enemy runners ahead of the hero and counts the runners
// knocked out or overtaken toward the level's objective; the level is won
// when every runner of every wave is counted.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

class LevelManager;
class ObjectiveUI;

class EnemyWave : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // How far ahead of the hero a wave is placed, before its random spread.
  static constexpr float kAhead = 20.0f;
  static constexpr float kSpreadZ = 30.0f;
  static constexpr float kSpreadX = 0.3f;
  static constexpr float kDropHeight = 5.0f;
  static constexpr float kMinRunnerSpeed = 2.0f;
  static constexpr float kMaxRunnerSpeed = 4.0f;

  struct Wave {
    std::int32_t count = 0;
    std::vector<engine::Ref<engine::GameObject>> enemy;
    void Fields(engine::FieldVisitor& v) {
      v("count", count);
      v("enemy", enemy);
    }
  };

  std::int32_t waveIndex = 0;
  std::string poolName;
  engine::Ref<engine::GameObject> defaultPrefab;
  std::vector<Wave> wave;
  std::vector<engine::Ref<engine::Transform>> aiList;
  engine::Ref<ObjectiveUI> objectiveUI;
  std::int32_t totalTarget = 0;
  std::int32_t targetAcheived = 0;
  engine::Ref<LevelManager> lm;
  bool play = false;

  void InitializeEnemyWave();
  // The play-through is left: the runners still out go, and the next one
  // starts again from the first wave with nothing counted.
  void ResetEnemyWave();
  void Play();
  // Spawns the next wave; it is placed ahead of the given transform (the
  // hero's) once the level runs.
  void SpawnWaveAt(engine::Transform* player);
  void SetPosition(engine::Transform* player);
  // A runner is gone (knocked out or left behind): it counts.
  void Despawn(engine::Transform* enemy);
  // A runner that fell out of play reappears ahead of where it was.
  void Respawn(engine::Transform* enemy);
  engine::Vector3 GetPosition(engine::Vector3 origin) const;
  engine::Vector3 getGroundContactPoint(engine::Vector3 origin) const;

  void OnEnable() override;
  void OnDisable() override;
  void Fields(engine::FieldVisitor& v) override;
};
