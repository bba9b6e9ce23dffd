#pragma once
// The runner world's fixture with the actors' pieces built in code: pooled
// enemy runners, the hero with its fists, the wave list and the HUD.
#include <vector>

#include "actors/AI.h"
#include "actors/EnemyWave.h"
#include "actors/Explosion.h"
#include "actors/Hulk.h"
#include "actors/ObjectiveUI.h"
#include "actors/Timer.h"
#include "engine/core/Pool.h"
#include "engine/services/Haptics.h"
#include "engine/services/Services.h"
#include "engine/ui/Text.h"
#include "runner/GameManager.h"
#include "tests/runner/RunnerFixture.h"

namespace actorstest {

class ActorsTest : public runnertest::RunnerTest {
 protected:
  // The game manager is made up front: a runner's movement reaches for it
  // when it is disabled, also while the runtime is torn down.
  ActorsTest() : haptics(engine::services::Install<engine::services::FakeHaptics>()) { GameManager::Instance(); }

  // A sensor-less runner template (inactive) and the pool "Enemies" far ahead.
  engine::GameObject* MakeEnemyTemplate() {
    auto* pool = engine::PoolManager::Create("Enemies");
    pool->transform()->SetPosition({0, 0, 500});
    auto* go = Inactive("Runner");
    go->SetTag("Enemy");
    go->SetLayer(engine::LayerMask::NameToLayer("Enemy"));
    auto* cc = go->AddComponent<engine::CharacterController>();
    cc->SetRadius(0.12f);
    cc->SetHeight(0.5f);
    cc->SetCenter({0, 0.26f, 0});
    go->AddComponent<HulkMovement>()->isAI = true;
    go->AddComponent<AI>();
    return go;
  }

  // Level, ground, hero (with Hulk), waves of the given sizes and the
  // objective text; the first frame runs the level's restart.
  void MakeWaveLevel(const std::vector<int>& counts) {
    level = MakeLevel();
    MakeGround();
    auto* enemyTemplate = MakeEnemyTemplate();
    auto* hud = Inactive("Objective");
    objectiveText = hud->AddComponent<engine::Text>();
    hud->AddComponent<ObjectiveUI>()->obText = objectiveText;
    hud->SetActive(true);

    auto* wavesObject = Inactive("EnemyWave");
    waves = wavesObject->AddComponent<EnemyWave>();
    waves->poolName = "Enemies";
    waves->defaultPrefab = enemyTemplate;
    waves->lm = level;
    for (int c : counts) waves->wave.push_back({c, {}});
    wavesObject->SetActive(true);

    hero = MakeHero({0, 0, 0}, 6);
    hero->gameObject()->SetActive(false);
    hulk = hero->gameObject()->AddComponent<Hulk>();
    hulk->lm = level;
    hulk->enemyWave = waves;
    hero->gameObject()->SetActive(true);
    level->currentPlayer = hero->transform();
    Frames(1);
  }

  int Spawned() const { return engine::PoolManager::Pool("Enemies")->CountSpawned(); }

  static std::vector<AI*> Running() { return engine::FindObjectsOfType<AI>(); }

  // Takes down the first runner still running.
  void TakeDown() {
    auto running = Running();
    ASSERT_FALSE(running.empty());
    hulk->DespawnAI(running.front());
  }

  engine::services::FakeHaptics& haptics;
  LevelManager* level = nullptr;
  EnemyWave* waves = nullptr;
  HulkMovement* hero = nullptr;
  Hulk* hulk = nullptr;
  engine::Text* objectiveText = nullptr;
};

}  // namespace actorstest
