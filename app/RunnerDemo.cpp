#include "app/RunnerDemo.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "progress/DAZ_GamePlay.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/ObstacleManager1.h"
#include "runner/PlayerInput.h"

namespace {

using engine::Vector3;

// Counts the start in, steers the hero at the next obstacle ahead, and
// recycles obstacles the hero has left behind (the work of the recycling
// trigger behind the hero, which comes with the combat layer).
class RunnerDemo : public engine::Behaviour {
 public:
  static constexpr float kCountIn = 1.0f;      // seconds before the run starts
  static constexpr float kLookAhead = 12.0f;   // how far ahead the autopilot aims
  static constexpr float kBehind = 1.5f;       // an obstacle this far behind the hero is passed

  engine::Ref<PlayerInput> input;
  engine::Ref<ObstacleManager1> obstacles;
  int passed = 0;

  void Start() override {
    input = engine::FindObjectOfType<PlayerInput>();
    obstacles = engine::FindObjectOfType<ObstacleManager1>();
    if (!engine::FindObjectOfType<VeltoInteractive::DaviRozIda::DAZ_GamePlay>()) StartCoroutine(CountIn());
  }

  void Update() override {
    if (!input || !obstacles) return;
    float heroZ = input->transform()->position().z;
    for (const auto& t : obstacles->ActiveMovables()) {
      if (t && t->position().z < heroZ - kBehind) {
        ++passed;
        obstacles->AppendObstacle(t.get());
        break;  // one a frame: the list changes
      }
    }
  }

  // The pointer the autopilot holds: over the nearest obstacle ahead, or released.
  engine::PointerState Steer() const {
    if (!input || !input->cam || !obstacles) return {};
    Vector3 hero = input->transform()->position();
    const engine::Transform* aim = nullptr;
    for (const auto& t : obstacles->ActiveMovables()) {
      if (!t) continue;
      float dz = t->position().z - hero.z;
      if (dz > 0 && dz < kLookAhead && (!aim || t->position().z < aim->position().z)) aim = t.get();
    }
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
};

}  // namespace

void RunnerDemoStart() {
  auto& state = engine::RuntimeStatic<DemoState>();
  auto* demo = engine::GameObject::Create("RunnerDemo")->AddComponent<RunnerDemo>();
  state.demo = demo;
  engine::Input::SetPointerSource(std::make_unique<Autopilot>(demo));
}

void RunnerDemoReport(int) {
  auto& state = engine::RuntimeStatic<DemoState>();
  int second = static_cast<int>(std::floor(engine::Time::time() + 1e-4f));
  if (second <= state.lastSecond) return;
  state.lastSecond = second;
  RunnerDemo* demo = state.demo.get();
  if (!demo || !demo->input || !demo->input->player) return;
  Vector3 p = demo->input->transform()->position();
  const HulkMovement& hero = *demo->input->player;
  std::printf("t=%3ds  hero (%6.2f, %5.2f, %8.2f)  speed %.2f (target %.2f)  obstacles passed %d\n", second, p.x, p.y,
              p.z, hero.currentSpeed, hero.speed, demo->passed);
}
