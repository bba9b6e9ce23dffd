// The cost of one fixed step: bodies resting on a track with many raycasts,
// and a step the size of a real level.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace {
using namespace engine;

constexpr float kPieceLength = 20;

// Casts its rays every physics step, as sensors and placement code do.
class Prober : public Behaviour {
 public:
  int rays = 0;
  int hits = 0;
  void FixedUpdate() override {
    for (int i = 0; i < rays; ++i) {
      RaycastHit hit;
      float x = static_cast<float>(i % 10) - 4.5f;
      float z = static_cast<float>(i / 10 % 100) * 4;
      if (i % 2 == 0) {
        if (Physics::Raycast({x, 10, z}, Vector3::down(), hit, 20)) ++hits;
      } else {
        if (Physics::Raycast({x, 0.5f, z}, Vector3::forward(), hit, 10)) ++hits;
      }
    }
  }
};

// Runs forward under gravity, as the runners do, and starts over near the
// end of the track as the recycled track lets them.
class Runner : public Behaviour {
 public:
  CharacterController* cc = nullptr;
  void Start() override { cc = GetComponent<CharacterController>(); }
  void Update() override {
    cc->Move(Vector3(0, -9.8f, 6) * Time::deltaTime());
    Vector3 p = transform()->position();
    if (p.z > 370) transform()->SetPosition({p.x, p.y, p.z - 360});
  }
};

void Track(int pieces) {
  for (int i = 0; i < pieces; ++i) {
    auto* go = GameObject::Create("Track");
    go->SetLayer(LayerMask::NameToLayer("Ground"));
    go->transform()->SetPosition({0, -0.5f, i * kPieceLength});
    go->AddComponent<BoxCollider>()->SetSize({10, 1, kPieceLength});
  }
}

void Boxes(int count) {
  for (int i = 0; i < count; ++i) {
    auto* go = GameObject::Create("Box");
    go->SetLayer(LayerMask::NameToLayer("Obstacle"));
    go->transform()->SetPosition({static_cast<float>(i % 8) * 1.1f - 3.85f, 0.5f + static_cast<float>(i / 400),
                                  static_cast<float>(i / 8 % 50) * 7 + 1});
    go->AddComponent<BoxCollider>();
    go->AddComponent<Rigidbody>();
  }
}

void Measure(benchmark::State& state, Runtime& rt) {
  rt.Run(250);  // five seconds: the boxes have settled
  for (auto _ : state) rt.Step();
}

void BM_RestingBoxesAndRaycasts(benchmark::State& state) {
  Runtime rt({.dataDir = std::filesystem::temp_directory_path() / "sr-bench", .fixedFrameTime = 0.02, .seed = 1});
  SceneManager::CreateScene("Bench");
  Track(20);
  Boxes(500);
  GameObject::Create("Probe")->AddComponent<Prober>()->rays = 1000;
  Measure(state, rt);
}
// Target: at most 2 ms (median) for a step of 500 resting boxes on 20 track pieces with 1,000 raycasts.
BENCHMARK(BM_RestingBoxesAndRaycasts)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LevelSizedStep(benchmark::State& state) {
  Runtime rt({.dataDir = std::filesystem::temp_directory_path() / "sr-bench", .fixedFrameTime = 0.02, .seed = 1});
  SceneManager::CreateScene("Bench");
  Track(20);
  // Obstacles with bodies in the outer and middle lanes, runners between them.
  for (int i = 0; i < 30; ++i) {
    auto* go = GameObject::Create("Obstacle");
    go->SetLayer(LayerMask::NameToLayer("Obstacle"));
    go->transform()->SetPosition({static_cast<float>(i % 3) * 4 - 4, 0.5f, static_cast<float>(i) * 12 + 10});
    go->AddComponent<BoxCollider>();
    go->AddComponent<Rigidbody>()->SetMass(5);
  }
  for (int i = 0; i < 10; ++i) {
    auto* go = GameObject::Create("Runner");
    go->SetLayer(LayerMask::NameToLayer(i == 0 ? "Player" : "Enemy"));
    go->transform()->SetPosition({i % 2 == 0 ? -2.0f : 2.0f, 1.1f, static_cast<float>(i / 2) * 3});
    go->AddComponent<CharacterController>();
    go->AddComponent<Runner>();
  }
  GameObject::Create("Probe")->AddComponent<Prober>()->rays = 200;
  Measure(state, rt);
}
// Target: at most 0.1 ms (median) for about 30 bodies, 10 character controllers and 200 raycasts.
BENCHMARK(BM_LevelSizedStep)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
