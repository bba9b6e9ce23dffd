/*
 * Notes the hero's z and the smash and beaten counters at the start signal, then gives a run's
 * figures as the difference from them. The game-over event measures once more, offers the distance
 * to the level's stored best and puts one summary into the result texts. Both subscriptions are
 * made on enabling and undone on disabling, which also stops the measuring.
 */
#include "actors/RunRecord.h"

#include <cmath>
#include <cstdio>

#include "actors/EnemyWave.h"
#include "actors/ScoreManager.h"
#include "progress/RunRecords.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"

using VeltoInteractive::DaviRozIda::RunRecords;
using VeltoInteractive::DaviRozIda::SaveData;

SR_COMPONENT(RunRecord);

namespace {
// Without save data the records are those of level 1.
std::int32_t Level() {
  const auto& save = SaveData::Instance();
  return save ? save->Level : 1;
}
}  // namespace

void RunRecord::Fields(engine::FieldVisitor& v) {
  v("figureTexts", figureTexts);
  v("lm", lm);
}

void RunRecord::OnEnable() {
  if (!lm) lm = engine::FindObjectOfType<LevelManager>();
  GameManager::Instance().OnStartCounterCompleted.Add(this, &RunRecord::StartRun);
  if (lm) lm->onGameOver.Add(this, &RunRecord::EndRun);
}

void RunRecord::OnDisable() {
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &RunRecord::StartRun);
  if (lm) lm->onGameOver.Remove(this, &RunRecord::EndRun);
  running = false;
}

void RunRecord::StartRun() {
  if (!score) score = engine::FindObjectOfType<ScoreManager>();
  if (!waves) waves = engine::FindObjectOfType<EnemyWave>();
  startZ = lm && lm->currentPlayer ? lm->currentPlayer->position().z : 0.0f;
  smashedAtStart = score ? score->smashed : 0;
  beatenAtStart = waves ? waves->targetAcheived : 0;
  running = true;
  newBest = false;
  bestDistance = RunRecords::BestDistance(Level());
  Measure();
}

void RunRecord::Measure() {
  if (!running) return;
  // From a start at z 5, z 130 reads 125, while z 3 reads 0 and not -2. With no current player the
  // last distance stands.
  if (lm && lm->currentPlayer) distance = std::fmax(0.0f, lm->currentPlayer->position().z - startZ);
  obstaclesSmashed = score ? score->smashed - smashedAtStart : 0;
  runnersBeaten = waves ? waves->targetAcheived - beatenAtStart : 0;
}

// A revived run ends again later, further on: its figures run from the same start.
void RunRecord::EndRun() {
  Measure();
  // The mark is only set here and cleared by StartRun, so a revived run whose second offer is
  // refused keeps the new best of its first end.
  if (RunRecords::OfferDistance(Level(), distance)) newBest = true;
  bestDistance = RunRecords::BestDistance(Level());
  const std::string figures = Describe();
  for (const auto& text : figureTexts)
    if (text) text->text = figures;
}

std::string RunRecord::Describe() const {
  char best[64] = ", a new best!";
  if (!newBest) std::snprintf(best, sizeof best, " (best %.0f m)", static_cast<double>(bestDistance));
  char buffer[192];
  std::snprintf(buffer, sizeof buffer, "Distance %.0f m%s\nObstacles smashed %d\nRunners beaten %d",
                static_cast<double>(distance), best, obstaclesSmashed, runnersBeaten);
  return buffer;
}
