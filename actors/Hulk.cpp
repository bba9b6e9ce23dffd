/*
 * Links the hero's speed to the bar and trails, and the loss of runners to the next wave.
 * StartGame, run by the level's restart event, spawns a wave, lists the active runners and fetches
 * the movement that Update needs. DespawnAI takes a runner off that list and asks EnemyWave for
 * more once it is empty.
 */
#include "actors/Hulk.h"

#include <algorithm>

#include "actors/AI.h"
#include "actors/EnemyWave.h"
#include "actors/Weapon.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"

SR_COMPONENT(Hulk);

void Hulk::Fields(engine::FieldVisitor& v) {
  v("lm", lm);
  v("enemyWave", enemyWave);
  v("wepon", wepon);
  v("trails", trails);
}

void Hulk::OnEnable() {
  if (lm) lm->onResetartGame.Add(this, &Hulk::StartGame);
}

void Hulk::OnDisable() {
  if (lm) lm->onResetartGame.Remove(this, &Hulk::StartGame);
}

void Hulk::Start() { play = true; }

void Hulk::StartGame() {
  // Spawned before the search below, so that its active runners are found.
  if (enemyWave) enemyWave->SpawnWaveAt(transform());
  Ais.clear();
  for (AI* ai : engine::FindObjectsOfType<AI>())
    if (ai->isActiveAndEnabled()) Ais.push_back(ai);
  player = GetComponent<HulkMovement>();
}

void Hulk::Update() {
  if (!player || !lm) return;
  float m = player->minSpeed, M = player->maxSpeed, c = player->currentSpeed;
  // At or below the minimum speed, the bar and the trail keep their last state.
  if (c <= m) return;
  lm->UpdateSpeedbar(c - m, M - m);
  if (currentTrailIndex != GetIndex()) ShowTrail();
}

std::int32_t Hulk::GetIndex() const {
  float m = player->minSpeed, M = player->maxSpeed, c = player->currentSpeed;
  // This equals (c - m) / (M - m). With a range of 10 to 30 and a speed of 18, it is 1 - (20 - 8)
  // / 20 = 0.4, which gives trail 1.
  float t = 1.0f - ((M - m) - (c - m)) / (M - m);
  if (t < 0.25f) return 0;
  if (t < 0.5f) return 1;
  if (t < 0.75f) return 2;
  return 3;
}

void Hulk::ShowTrail() {
  // Remembered before the index changes, so HideTrail knows which trail to switch off. Calling
  // this with an unchanged index would hide the trail just shown.
  previousIndex = currentTrailIndex;
  currentTrailIndex = GetIndex();
  if (auto i = static_cast<std::size_t>(currentTrailIndex); i < trails.size() && trails[i]) trails[i]->SetActive(true);
  HideTrail();
}

void Hulk::HideTrail() {
  if (auto i = static_cast<std::size_t>(previousIndex); i < trails.size() && trails[i]) trails[i]->SetActive(false);
}

void Hulk::DespawnAI(AI* ai) {
  ai->gameObject()->SetActive(false);
  std::erase_if(Ais, [&](const engine::Ref<AI>& a) { return a.get() == ai; });
  // Counted before the next wave is requested, so the last runner of the last wave can win the
  // level.
  if (enemyWave) enemyWave->Despawn(ai->transform());
  if (Ais.empty() && enemyWave) enemyWave->SpawnWaveAt(transform());
}
