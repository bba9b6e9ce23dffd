#pragma once
// The hero's bookkeeping: drives the speed bar, shows one of four speed
// trails, and keeps the enemy runners of the current wave.
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"

class AI;
class EnemyWave;
class HulkMovement;
class LevelManager;
class Weapon;

class Hulk : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<LevelManager> lm;
  engine::Ref<EnemyWave> enemyWave;
  std::vector<engine::Ref<AI>> Ais;
  engine::Ref<Weapon> wepon;
  // Index 0 (slowest) to 3 (fastest).
  std::vector<engine::Ref<engine::GameObject>> trails;

  // The level's restart: asks for the first wave and takes the hero's movement.
  void StartGame();
  // An enemy runner is gone: hit by the fists or left behind.
  void DespawnAI(AI* ai);
  void ShowTrail();
  void HideTrail();
  // The trail for the hero's current speed within its range.
  std::int32_t GetIndex() const;

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  bool play = false;
  engine::Ref<HulkMovement> player;
  std::int32_t currentTrailIndex = 0;
  std::int32_t previousIndex = 0;
};
