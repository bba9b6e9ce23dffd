#pragma once
// The score hook: each destroyed obstacle speeds the hero up.
#include <cstdint>

#include "engine/core/Behaviour.h"

class HulkMovement;
class LevelManager;

class ScoreManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  float score = 0;
  // Obstacles destroyed in this scene.
  std::int32_t smashed = 0;
  engine::Ref<LevelManager> lm;

  // The amount is not used: every smash gives the same boost.
  void AddScore(float amount);

  void Start() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<HulkMovement> player;
};
