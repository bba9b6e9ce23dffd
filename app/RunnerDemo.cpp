#include "app/RunnerDemo.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "actors/EnemyWave.h"
#include "engine/core/Behaviour.h"
#include "engine/input/Input.h"
#include "kit/DAZ_GamePlay.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"
#include "runner/ObstacleManager1.h"
#include "runner/PlayerInput.h"

namespace {

using engine::Vector3;

// Counts the start in and steers the hero at the nearest obstacle or enemy
// runner ahead, so that its fists keep smashing.
class RunnerDemo : public engine::Behaviour {
 public:
  static constexpr float kCountIn = 1.0f;     // seconds before the run starts
  static constexpr float kLookAhead = 12.0f;  // how far ahead the autopilot aims
  static constexpr std::size_t kRunnersKept = 64;

  engine::Ref<PlayerInput> input;
  engine::Ref<ObstacleManager1> obstacles;
  engine::Ref<EnemyWave> waves;
  engine::Ref<LevelManager> level;
  // Every runner of the waves so far (a wave's list holds only its own).
  std::vector<engine::Ref<engine::Transform>> runners;

  void Start() override {
    runners.reserve(kRunnersKept);
    input = engine::FindObjectOfType<PlayerInput>();
    obstacles = engine::FindObjectOfType<ObstacleManager1>();
    waves = engine::FindObjectOfType<EnemyWave>();
    level = engine::FindObjectOfType<LevelManager>();
    if (!engine::FindObjectOfType<VeltoInteractive::DaviRozIda::DAZ_GamePlay>()) StartCoroutine(CountIn());
  }

  void Update() override {
    if (!waves) return;
    for (const auto& t : waves->aiList)
      if (t && std::find(runners.begin(), runners.end(), t) == runners.end() && runners.size() < kRunnersKept)
        runners.push_back(t);
  }

  // The pointer the autopilot holds: over the nearest target ahead, or released.
  engine::PointerState Steer() const {
    if (!input || !input->cam || (level && level->gameOver)) return {};
    Vector3 hero = input->transform()->position();
    const engine::Transform* aim = nullptr;
    auto consider = [&](const engine::Transform* t) {
      if (!t || !t->gameObject()->activeInHierarchy()) return;
      float dz = t->position().z - hero.z;
      if (dz > 0 && dz < kLookAhead && (!aim || t->position().z < aim->position().z)) aim = t;
    };
    if (obstacles)
      for (const auto& t : obstacles->ActiveMovables()) consider(t.get());
    for (const auto& t : runners) consider(t.get());
    if (!aim) return {};
    Vector3 screen = input->cam->WorldToScreenPoint({aim->position().x, hero.y, hero.z});
    return {true, {screen.x, static_cast<float>(engine::Screen::height()) * 0.5f}};
  }

 private:
  engine::Routine CountIn() {
    co_await engine::WaitForSeconds(kCountIn);
    GameManager::Instance().StartCounterComplete();
  }
};

class Autopilot : public engine::PointerSource {
 public:
  explicit Autopilot(RunnerDemo* driven) : demo(driven) {}
  engine::PointerState Read() override { return demo ? demo->Steer() : engine::PointerState{}; }

 private:
  engine::Ref<RunnerDemo> demo;
};

}  // namespace

void RunnerDemoStart() {
  auto* demo = engine::GameObject::Create("RunnerDemo")->AddComponent<RunnerDemo>();
  engine::Input::SetPointerSource(std::make_unique<Autopilot>(demo));
}
