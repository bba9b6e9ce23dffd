// The main scene's level under stress: 200 obstacles (50 of them cars), 20
// enemy runners, the autopilot steering. Each frame's cost against the 60 fps
// budget, and how it grows from 10 to 50 to 200 obstacles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "actors/AI.h"
#include "actors/CarController.h"
#include "actors/EnemyWave.h"
#include "actors/Hulk.h"
#include "actors/Timer.h"
#include "app/RunnerDemo.h"
#include "bench/common/GamePlay.h"
#include "bench/common/Results.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/ObstacleManager1.h"

namespace {

constexpr int kFrames = 1800;       // thirty seconds measured
constexpr int kSettleFrames = 300;  // the level under way before it is measured
constexpr int kRunners = 20;
constexpr double kBudgetMs = 1000.0 / 60.0;

bool IsCar(const engine::Transform* t) { return t->gameObject()->GetComponent<CarController>() != nullptr; }

// The gameplay scene with `obstacles` obstacles, a quarter of them cars and
// the rest crates, barrels and barriers, one wave of 20 runners, and neither
// countdown nor objective ending the level; the hero keeps a steady 2 (the
// slowest runner's speed) so the runners stay ahead of it. Between measured
// frames the mix is kept: an obstacle replaced by one of the other kind is
// placed again in its own kind, and a runner knocked out or overtaken comes
// back ahead of the hero as the wave places them.
struct Level {
  explicit Level(int obstacles)
      : runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-bench-actors", .seed = 1}),
        cars(obstacles / 4) {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    benchlevel::LoadMainScene();
    waves = engine::FindObjectOfType<EnemyWave>();
    waves->wave = {{kRunners, {}}};
    hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
    hero->speed = hero->minSpeed = hero->maxSpeed = 2;
    placement = engine::FindObjectOfType<ObstacleManager1>();
    placement->spawnAmount = obstacles;
    auto* catcher = engine::GameObject::Find("Catcher")->GetComponent<engine::BoxCollider>();
    outOfReach = catcher->transform()->position().y + catcher->center().y - catcher->size().y / 2;
    for (const char* path : {"Prefabs/Obstacles/Crate", "Prefabs/Obstacles/Barrel", "Prefabs/Obstacles/Barrier"})
      others.push_back(engine::LoadPrefab(path)->transform());
    car.push_back(engine::LoadPrefab("Prefabs/Traffic/Car")->transform());
    placement->prefabs = others;
    benchlevel::PreloadPools();
    RunnerDemoStart();
    benchlevel::OpenGamePlay(runtime);
    engine::FindObjectOfType<Timer>()->countdownValue = 100000;
    GameManager::Instance().StartCounterComplete();
    waves->totalTarget = std::numeric_limits<std::int32_t>::max();
    runners.assign(waves->aiList.begin(), waves->aiList.end());
    // The placement lays one obstacle every spawnInterval (and replaces what
    // the hero clears meanwhile): every fourth one laid is a car. A frame
    // more for each than that takes is ample.
    std::vector<engine::Ref<engine::Transform>> mix = others;
    mix.push_back(car.front());
    const int placementFrames = obstacles * (static_cast<int>(placement->spawnInterval * 60) + 2);
    for (int frame = 0; frame < placementFrames; ++frame) {
      const std::size_t laid = placement->ActiveMovables().size();
      if (laid >= static_cast<std::size_t>(obstacles)) break;
      placement->prefabs = laid % 4 == 3 ? car : others;
      runtime.Step();
    }
    placement->prefabs = mix;
    runtime.Run(kSettleFrames);
    KeepTheMix();
  }

  // Obstacles on the level: placed, and not below the catcher.
  int ObstaclesInPlay() const {
    const auto& active = placement->ActiveMovables();
    return static_cast<int>(
        std::count_if(active.begin(), active.end(), [&](const auto& t) { return t->position().y > outOfReach; }));
  }

  int CarsInPlay() const {
    const auto& active = placement->ActiveMovables();
    return static_cast<int>(std::count_if(active.begin(), active.end(), [](const auto& t) { return IsCar(t.get()); }));
  }

  // Swaps the latest placed obstacles of the surplus kind for ones of the
  // short kind, and brings back the runners out of play.
  void KeepTheMix() {
    const auto mix = placement->prefabs;
    for (int surplus = CarsInPlay() - cars; surplus != 0; surplus += surplus > 0 ? -1 : 1) {
      const auto& active = placement->ActiveMovables();
      const bool carSurplus = surplus > 0;
      auto latest =
          std::find_if(active.rbegin(), active.rend(), [&](const auto& t) { return IsCar(t.get()) == carSurplus; });
      placement->prefabs = carSurplus ? others : car;
      placement->DestroyObstacle(latest->get(), true);
    }
    placement->prefabs = mix;

    std::vector<engine::Ref<engine::Transform>> out;
    for (const auto& r : runners)
      if (!r->gameObject()->activeSelf()) out.push_back(r);
    if (out.empty()) return;
    std::swap(waves->aiList, out);
    waves->SetPosition(hero->transform());
    std::swap(waves->aiList, out);
    auto* hulk = hero->gameObject()->GetComponent<Hulk>();
    for (const auto& r : out) hulk->Ais.push_back(r->gameObject()->GetComponent<AI>());
  }

  // Median milliseconds per frame over kFrames frames; counts the frames
  // that do not start with the exact mix in play.
  double MedianFrameMs(benchmark::State& state) {
    std::vector<double> ms;
    ms.reserve(kFrames);
    const auto obstacles = static_cast<std::size_t>(placement->spawnAmount);
    for (auto _ : state) {
      offMixFrames += placement->ActiveMovables().size() != obstacles || ObstaclesInPlay() != placement->spawnAmount ||
                      CarsInPlay() != cars || engine::FindObjectsOfType<AI>().size() != kRunners;
      const auto start = std::chrono::steady_clock::now();
      runtime.Step();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      KeepTheMix();
    }
    state.counters["obstacles"] = ObstaclesInPlay();
    state.counters["cars"] = CarsInPlay();
    state.counters["runners"] = static_cast<double>(engine::FindObjectsOfType<AI>().size());
    state.counters["off_mix_frames"] = offMixFrames;
    return benchresults::Quantile(ms, 0.5);
  }

  engine::Runtime runtime;
  const int cars;
  EnemyWave* waves = nullptr;
  HulkMovement* hero = nullptr;
  ObstacleManager1* placement = nullptr;
  std::vector<engine::Ref<engine::Transform>> others, car, runners;
  int offMixFrames = 0;
  float outOfReach = 0;  // the catcher's bottom
};

double medians[3];     // 10, 50 and 200 obstacles
int offMixFrames = 0;  // of all three runs

void BM_StressLevel(benchmark::State& state) {
  const int obstacles = static_cast<int>(state.range(0));
  Level level(obstacles);
  const double median = level.MedianFrameMs(state);
  state.counters["median_ms"] = median;
  medians[obstacles == 10 ? 0 : obstacles == 50 ? 1 : 2] = median;
  offMixFrames += level.offMixFrames;
  if (obstacles != 200) return;
  using benchresults::Bound;
  benchresults::Record("2. stress level frames without the exact mix in play", offMixFrames, "frames", Bound::AtMost,
                       0);
  benchresults::Record("2. stress level frame, median (% of 16.67 ms)", 100 * median / kBudgetMs, "%", Bound::AtMost,
                       10);
  // Cost ~ obstacles^k between two sizes: k <= 1 is linear or better.
  auto exponent = [](double from, double to, double n0, double n1) { return std::log(to / from) / std::log(n1 / n0); };
  benchresults::Record("2. growth exponent, 10 -> 50 obstacles", exponent(medians[0], medians[1], 10, 50), "",
                       Bound::AtMost, 1);
  benchresults::Record("2. growth exponent, 50 -> 200 obstacles", exponent(medians[1], medians[2], 50, 200), "",
                       Bound::AtMost, 1);
}
BENCHMARK(BM_StressLevel)->Arg(10)->Arg(50)->Arg(200)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
