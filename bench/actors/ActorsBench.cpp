// A headless frame of a full level: the hero with its fists, eight obstacles
// (three cars and two pushed carts among them, on average), one wave of four
// enemy runners, the countdown and the objective. Its cost and its heap
// allocations once the level is under way.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "actors/AI.h"
#include "actors/CarController.h"
#include "actors/EnemyWave.h"
#include "actors/MoveableObstacle.h"
#include "actors/Timer.h"
#include "app/RunnerDemo.h"
#include "bench/common/AllocationCounter.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "runner/HulkMovement.h"
#include "runner/ObstacleManager1.h"

namespace {

// How many frames each measurement plays (ten seconds): long enough for
// smashes, replacements, effects and steering, short enough that the
// runners are still ahead.
constexpr int kFrames = 600;

// The gameplay scene set to one wave of four and a countdown that does not
// run out; the hero keeps a steady 2 (the slowest runner's speed) so the runners stay ahead of it.
struct Level {
  Level() : runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-bench-actors", .seed = 1}) {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    engine::SceneManager::LoadSceneNow("GamePlay");
    auto* waves = engine::FindObjectOfType<EnemyWave>();
    waves->wave = {{4, {}}};
    engine::FindObjectOfType<Timer>()->countdownValue = 100000;
    auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
    hero->speed = hero->minSpeed = hero->maxSpeed = 2;
    auto* obstacles = engine::FindObjectOfType<ObstacleManager1>();
    obstacles->prefabs.clear();
    for (const char* path : {"Prefabs/Obstacles/Crate", "Prefabs/Obstacles/Barrel", "Prefabs/Obstacles/Barrier",
                             "Prefabs/Traffic/Car", "Prefabs/Traffic/Car", "Prefabs/Traffic/Car",
                             "Prefabs/Traffic/Cart", "Prefabs/Traffic/Cart"})
      obstacles->prefabs.push_back(engine::LoadPrefab(path)->transform());
    for (const char* pool : {"Tracks", "Obstacles", "Effects", "Enemies"}) Preload(engine::PoolManager::Pool(pool));
    RunnerDemoStart();
    runtime.Run(120);  // the start counter and the first wave's placement
  }

  // Every template's preload instances made at once (a pool waking makes
  // only one of each: it hands the same instance back at every step).
  static void Preload(engine::SpawnPool* pool) {
    std::vector<engine::Transform*> made;
    for (const auto& entry : pool->prefabs)
      for (int i = 0; i < entry.preload; ++i) made.push_back(pool->Spawn(entry.prefab.get()));
    for (engine::Transform* t : made) pool->Despawn(t);
  }

  void Report(benchmark::State& state) const {
    int cars = 0, pushed = 0;
    for (const auto& t : engine::FindObjectOfType<ObstacleManager1>()->ActiveMovables()) {
      cars += t->gameObject()->GetComponent<CarController>() != nullptr;
      pushed += t->gameObject()->GetComponent<MoveableObstacle>() != nullptr;
    }
    state.counters["cars"] = cars;
    state.counters["pushed"] = pushed;
    state.counters["runners"] = static_cast<double>(engine::FindObjectsOfType<AI>().size());
  }

  engine::Runtime runtime;
};

void BM_LevelFrame(benchmark::State& state) {
  Level level;
  for (auto _ : state) level.runtime.Step();
  level.Report(state);
}
// Target: at most 0.25 ms per frame (median).
BENCHMARK(BM_LevelFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_LevelSteadyStateAllocations(benchmark::State& state) {
  Level level;
  long long before = benchalloc::Count();
  for (auto _ : state) level.runtime.Step();
  state.counters["allocs_per_frame"] = static_cast<double>(benchalloc::Count() - before) / kFrames;
  level.Report(state);
}
// Target: zero heap allocations per frame.
BENCHMARK(BM_LevelSteadyStateAllocations)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
