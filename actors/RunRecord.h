#pragma once
// The record of one run for the result dialogues: the distance run,
// obstacles smashed and runners beaten since the start signal, and the best
// distance of the level, which the player's records keep across launches.
#include <cstdint>
#include <string>
#include <vector>

#include "actors/EnemyWave.h"
#include "actors/ScoreManager.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/Text.h"

class LevelManager;

class RunRecord : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // The texts of the result dialogues that show the figures.
  std::vector<engine::Ref<engine::Text>> figureTexts;
  // The scene's ones when not set.
  engine::Ref<LevelManager> lm;

  // The figures so far while the run goes on, then those of its end.
  float distance = 0;
  std::int32_t obstaclesSmashed = 0;
  std::int32_t runnersBeaten = 0;
  float bestDistance = 0;
  bool newBest = false;

  // Brings the figures up to now while the run goes on.
  void Measure();
  // The figures as the dialogues show them.
  std::string Describe() const;

  void OnEnable() override;
  void OnDisable() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void StartRun();
  void EndRun();

  bool running = false;
  float startZ = 0;
  std::int32_t smashedAtStart = 0;
  std::int32_t beatenAtStart = 0;
  engine::Ref<ScoreManager> score;
  engine::Ref<EnemyWave> waves;
};
