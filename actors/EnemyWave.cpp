/*
 * Takes runners from a pool wave by wave, places them ahead of the hero and counts those that are
 * gone. SpawnWaveAt fills aiList, and Hulk calls it at a restart and again when its own list of
 * runners is empty. A wave spawned before the start counter ends waits for Play to place it, while
 * a later one is placed at once because play is already set. Despawn raises the count and ends the
 * level as won when it equals totalTarget.
 */
#include "actors/EnemyWave.h"

#include "actors/ObjectiveUI.h"
#include "engine/core/Pool.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"

using engine::Vector3;

SR_COMPONENT(EnemyWave);

void EnemyWave::Fields(engine::FieldVisitor& v) {
  v("waveIndex", waveIndex);
  v("poolName", poolName);
  v("defaultPrefab", defaultPrefab);
  v("wave", wave);
  v("objectiveUI", objectiveUI);
  v("totalTarget", totalTarget);
  v("targetAcheived", targetAcheived);
  v("lm", lm);
  v("play", play);
}

void EnemyWave::OnEnable() {
  if (lm) lm->onResetartGame.Add(this, &EnemyWave::InitializeEnemyWave);
  if (lm) lm->onReset.Add(this, &EnemyWave::ResetEnemyWave);
  GameManager::Instance().OnStartCounterCompleted.Add(this, &EnemyWave::Play);
}

void EnemyWave::OnDisable() {
  if (lm) lm->onResetartGame.Remove(this, &EnemyWave::InitializeEnemyWave);
  if (lm) lm->onReset.Remove(this, &EnemyWave::ResetEnemyWave);
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &EnemyWave::Play);
}

void EnemyWave::InitializeEnemyWave() {
  // Starts from zero because both the restart event and Play come through here. Waves of 3 and 5
  // runners give 8 each time.
  totalTarget = 0;
  for (const Wave& w : wave) totalTarget += w.count;
  if (!objectiveUI) objectiveUI = engine::FindObjectOfType<ObjectiveUI>();
  if (!objectiveUI) return;
  objectiveUI->SetTotalTarget(totalTarget);
  objectiveUI->UpdateUI(targetAcheived);
}

void EnemyWave::ResetEnemyWave() {
  for (const auto& enemy : aiList)
    if (enemy) enemy->gameObject()->SetActive(false);
  aiList.clear();
  // Back to the first wave, so the next SpawnWaveAt starts the sequence again.
  waveIndex = 0;
  targetAcheived = 0;
  play = false;
  if (objectiveUI) objectiveUI->UpdateUI(targetAcheived);
}

void EnemyWave::Play() {
  play = false;
  InitializeEnemyWave();
  // Places the wave that was spawned while play was still off.
  if (lm && lm->currentPlayer) SetPosition(lm->currentPlayer);
  play = true;
}

void EnemyWave::SpawnWaveAt(engine::Transform* player) {
  aiList.clear();
  // Past the last wave nothing is spawned, and aiList stays empty.
  if (waveIndex >= static_cast<std::int32_t>(wave.size())) return;
  engine::SpawnPool* pool = engine::PoolManager::Pool(poolName);
  const Wave& w = wave[static_cast<std::size_t>(waveIndex)];
  for (std::int32_t i = 0; i < w.count; ++i) {
    auto index = static_cast<std::size_t>(i);
    // Runners beyond the listed prefabs use the default: with a count of 5 and 2 prefabs listed,
    // indices 2 to 4 get defaultPrefab.
    engine::GameObject* prefab = index < w.enemy.size() ? w.enemy[index].get() : defaultPrefab.get();
    if (engine::Transform* enemy = pool && prefab ? pool->Spawn(prefab) : nullptr) aiList.push_back(enemy);
  }
  if (play) SetPosition(player);
  ++waveIndex;
}

void EnemyWave::SetPosition(engine::Transform* player) {
  for (const auto& enemy : aiList) {
    if (!enemy) continue;
    // For a hero at z 100 facing along z, the origin is z 120 and the runner lands between 120 and
    // 150.
    enemy->SetPosition(GetPosition(player->position() + player->forward() * kAhead));
    if (auto* move = enemy->gameObject()->GetComponent<HulkMovement>()) {
      move->InitializeAndPlay();
      // Set after InitializeAndPlay, so that the drawn speed is the one that stands.
      move->speed = engine::Random::Range(kMinRunnerSpeed, kMaxRunnerSpeed);
    }
    enemy->gameObject()->SetActive(true);
  }
}

Vector3 EnemyWave::GetPosition(Vector3 origin) const {
  float z = engine::Random::Range(origin.z, origin.z + kSpreadZ);
  // The origin's x is ignored: runners stay within 0.3 of x = 0, whatever the hero's lane.
  float x = engine::Random::Range(-kSpreadX, kSpreadX);
  return getGroundContactPoint({x, kDropHeight, z});
}

Vector3 EnemyWave::getGroundContactPoint(Vector3 origin) const {
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(origin, Vector3::down(), hit) && hit.collider->CompareTag("Ground")) return hit.point;
  // With no ground directly below, the start point itself is used, which for GetPosition is
  // kDropHeight up.
  return origin;
}

void EnemyWave::Despawn(engine::Transform*) {
  ++targetAcheived;
  if (objectiveUI) objectiveUI->UpdateUI(targetAcheived);
  // The test is for equality, so the win is reported as the count reaches the total.
  if (targetAcheived != totalTarget) return;
  LevelManager* level = lm ? lm.get() : engine::FindObjectOfType<LevelManager>();
  if (level) level->GameOver(true);
}

// Moves the runner ahead of its own place, not the hero's, and leaves the count alone.
void EnemyWave::Respawn(engine::Transform* enemy) {
  enemy->SetPosition(GetPosition(enemy->position() + enemy->forward() * kAhead));
}
