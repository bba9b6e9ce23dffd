/*
 * Adds each smash to a running count and speeds up the hero, whose HulkMovement is looked up
 * through the level manager when first needed, then kept.
 */
#include "actors/ScoreManager.h"

#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"

SR_COMPONENT(ScoreManager);

void ScoreManager::Fields(engine::FieldVisitor& v) {
  v("score", score);
  v("lm", lm);
}

void ScoreManager::Start() {
  if (!lm) lm = engine::FindObjectOfType<LevelManager>();
}

void ScoreManager::AddScore(float) {
  ++smashed;
  if (!player && lm && lm->currentPlayer) player = lm->currentPlayer->gameObject()->GetComponent<HulkMovement>();
  if (player) player->SpeedUP();
}
