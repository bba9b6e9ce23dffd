/*
 * Applies the owned items to one run and takes their effects away afterwards. StartRun, called
 * when the start counter completes, spends a speed boost and only readies a shield, which
 * TakeTheHit spends later. EndRun runs on game over, on reset, on disable and before each new
 * start, so it has to cope with nothing being active.
 */
#include "actors/ItemEffects.h"

#include <string>

#include "engine/core/Log.h"
#include "progress/Inventory.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"

using VeltoInteractive::DaviRozIda::Inventory;

SR_COMPONENT(ItemEffects);

namespace {
void Show(const engine::Ref<engine::GameObject>& mark, bool shown) {
  if (mark) mark->SetActive(shown);
}
}  // namespace

void ItemEffects::Fields(engine::FieldVisitor& v) {
  v("speedBoostMark", speedBoostMark);
  v("shieldMark", shieldMark);
  v("speedFactor", speedFactor);
  v("shieldSeconds", shieldSeconds);
  v("lm", lm);
}

void ItemEffects::OnEnable() {
  if (!lm) lm = engine::FindObjectOfType<LevelManager>();
  GameManager::Instance().OnStartCounterCompleted.Add(this, &ItemEffects::StartRun);
  if (lm) {
    lm->onGameOver.Add(this, &ItemEffects::EndRun);
    lm->onReset.Add(this, &ItemEffects::EndRun);
  }
  Show(speedBoostMark, false);
  Show(shieldMark, false);
}

void ItemEffects::OnDisable() {
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &ItemEffects::StartRun);
  if (lm) {
    lm->onGameOver.Remove(this, &ItemEffects::EndRun);
    lm->onReset.Remove(this, &ItemEffects::EndRun);
  }
  // Disabling in the middle of a run must also give the hero its own speed range back.
  EndRun();
}

void ItemEffects::StartRun() {
  // Ends a boost still in force before the speeds are saved. Otherwise a minimum of 10 raised to
  // 13 would be saved as the hero's own and raised again to 16.9.
  EndRun();
  HulkMovement* hero = lm && lm->currentPlayer ? lm->currentPlayer->gameObject()->GetComponent<HulkMovement>() : nullptr;
  // The hero is tested first, so no boost is spent when there is nobody to apply it to.
  if (hero && Inventory::Use(Inventory::SpeedBoost)) {
    boosted = hero;
    ownMinSpeed = hero->minSpeed;
    ownMaxSpeed = hero->maxSpeed;
    hero->minSpeed *= speedFactor;
    hero->maxSpeed *= speedFactor;
    hero->speed *= speedFactor;
    Show(speedBoostMark, true);
  }
  // Only counts the shields; none is used up until the hit comes.
  shieldUp = Inventory::Count(Inventory::Shield) > 0;
  Show(shieldMark, shieldUp);
}

float ItemEffects::TakeTheHit() {
  if (!shieldUp || !Inventory::Use(Inventory::Shield)) return 0;
  // One shield per run: a second call returns 0 even if more are owned.
  shieldUp = false;
  Show(shieldMark, false);
  engine::Debug::Log("The shield took the hit: " + std::to_string(static_cast<int>(shieldSeconds)) +
                     " more seconds.");
  return shieldSeconds;
}

void ItemEffects::EndRun() {
  // Empty when no boost is active, so repeated calls do not write stale speeds.
  if (HulkMovement* hero = boosted.get()) {
    hero->minSpeed = ownMinSpeed;
    hero->maxSpeed = ownMaxSpeed;
  }
  boosted = nullptr;
  shieldUp = false;
  Show(speedBoostMark, false);
  Show(shieldMark, false);
}
