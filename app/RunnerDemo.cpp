#include "app/RunnerDemo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "actors/EnemyWave.h"
#include "actors/Timer.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "progress/DAZ_GamePlay.h"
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
    if (!input || !input->cam) return {};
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
  explicit Autopilot(RunnerDemo* demo) : demo(demo) {}
  engine::PointerState Read() override { return demo ? demo->Steer() : engine::PointerState{}; }

 private:
  engine::Ref<RunnerDemo> demo;
};

struct DemoState {
  engine::Ref<RunnerDemo> demo;
  int lastSecond = 0;
  float endedAt = -1;  // game time at which the level ended
};

// How long the run goes on after the level's end, so its result is seen.
constexpr float kAfterEnd = 1.0f;

}  // namespace

void RunnerDemoStart() {
  auto& state = engine::RuntimeStatic<DemoState>();
  auto* demo = engine::GameObject::Create("RunnerDemo")->AddComponent<RunnerDemo>();
  state.demo = demo;
  engine::Input::SetPointerSource(std::make_unique<Autopilot>(demo));
}

void RunnerDemoReport(int) {
  auto& state = engine::RuntimeStatic<DemoState>();
  RunnerDemo* demo = state.demo.get();
  if (!demo || !demo->input || !demo->input->player) return;
  const EnemyWave* waves = demo->waves.get();
  int counted = waves ? waves->targetAcheived : 0, total = waves ? waves->totalTarget : 0;

  if (demo->level && demo->level->gameOver) {
    if (state.endedAt < 0) {
      state.endedAt = engine::Time::time();
      bool won = total > 0 && counted >= total;
      if (won)
        std::printf("Level won at %.1f s: all %d enemy runners knocked out or overtaken.\n", state.endedAt, total);
      else
        std::printf("Level lost at %.1f s: the countdown ran out with %d of %d enemy runners dealt with.\n",
                    state.endedAt, counted, total);
    } else if (engine::Time::time() >= state.endedAt + kAfterEnd) {
      engine::Application::Quit();
    }
    return;
  }

  int second = static_cast<int>(std::floor(engine::Time::time() + 1e-4f));
  if (second <= state.lastSecond) return;
  state.lastSecond = second;
  Vector3 p = demo->input->transform()->position();
  const HulkMovement& hero = *demo->input->player;
  const Timer* timer = engine::FindObjectOfType<Timer>();
  std::printf("t=%3ds  hero (%6.2f, %5.2f, %8.2f)  speed %.2f (target %.2f)  runners %d / %d  time left %s\n", second,
              p.x, p.y, p.z, hero.currentSpeed, hero.speed, counted, total,
              timer && timer->counterText ? timer->counterText->text.c_str() : "-");
}
