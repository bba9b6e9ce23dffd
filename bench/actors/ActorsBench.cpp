// The main scene's level under stress: 200 obstacles (a quarter of them
// cars), 20 enemy runners in one wave, the autopilot steering. Each frame's
// cost against the 60 fps budget, and how it grows from 10 to 50 to 200
// obstacles.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "actors/AI.h"
#include "actors/CarController.h"
#include "actors/EnemyWave.h"
#include "actors/Timer.h"
#include "app/RunnerDemo.h"
#include "bench/common/GamePlay.h"
#include "bench/common/Results.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/ObstacleManager1.h"

namespace {

constexpr int kFrames = 1800;  // thirty seconds measured, after ten to set the level up
constexpr int kRunners = 20;
constexpr double kBudgetMs = 1000.0 / 60.0;

// The gameplay scene with `obstacles` obstacles drawn from crates, barrels,
// barriers and cars alike, one wave of 20 runners and a countdown that does
// not run out; the hero keeps a steady 2 (the slowest runner's speed) so the
// runners stay ahead of it.
struct Level {
  explicit Level(int obstacles)
      : runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-bench-actors", .seed = 1}) {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    benchlevel::LoadMainScene();
    engine::FindObjectOfType<EnemyWave>()->wave = {{kRunners, {}}};
    auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
    hero->speed = hero->minSpeed = hero->maxSpeed = 2;
    auto* placement = engine::FindObjectOfType<ObstacleManager1>();
    placement->spawnAmount = obstacles;
    placement->prefabs.clear();
    for (const char* path :
         {"Prefabs/Obstacles/Crate", "Prefabs/Obstacles/Barrel", "Prefabs/Obstacles/Barrier", "Prefabs/Traffic/Car"})
      placement->prefabs.push_back(engine::LoadPrefab(path)->transform());
    benchlevel::PreloadPools();
    RunnerDemoStart();
    benchlevel::OpenGamePlay(runtime);
    engine::FindObjectOfType<Timer>()->countdownValue = 100000;
    GameManager::Instance().StartCounterComplete();
    runtime.Run(600);  // the obstacles placed, the wave spawned
  }

  // Median milliseconds per frame over kFrames frames.
  double MedianFrameMs(benchmark::State& state) {
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      runtime.Step();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    int cars = 0;
    const auto& active = engine::FindObjectOfType<ObstacleManager1>()->ActiveMovables();
    for (const auto& t : active) cars += t->gameObject()->GetComponent<CarController>() != nullptr;
    state.counters["obstacles"] = static_cast<double>(active.size());
    state.counters["cars"] = cars;
    state.counters["runners"] = static_cast<double>(engine::FindObjectsOfType<AI>().size());
    return benchresults::Quantile(ms, 0.5);
  }

  engine::Runtime runtime;
};

double medians[3];  // 10, 50 and 200 obstacles

void BM_StressLevel(benchmark::State& state) {
  const int obstacles = static_cast<int>(state.range(0));
  Level level(obstacles);
  const double median = level.MedianFrameMs(state);
  state.counters["median_ms"] = median;
  medians[obstacles == 10 ? 0 : obstacles == 50 ? 1 : 2] = median;
  if (obstacles != 200) return;
  using benchresults::Bound;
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
