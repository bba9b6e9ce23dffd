// A headless frame of a full level: the hero with its fists, eight obstacles
// (three cars and two pushed carts among them, on average), one wave of four
// enemy runners, the countdown and the objective. Its cost and its heap
// allocations once the level is under way.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "actors/AI.h"
#include "actors/CarController.h"
#include "actors/EnemyWave.h"
#include "actors/MoveableObstacle.h"
#include "actors/Timer.h"
#include "app/RunnerDemo.h"
#include "bench/common/AllocationCounter.h"
#include "bench/common/GamePlay.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "runner/GameManager.h"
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
    benchlevel::LoadMainScene();
    auto* waves = engine::FindObjectOfType<EnemyWave>();
    waves->wave = {{4, {}}};
    auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
    hero->speed = hero->minSpeed = hero->maxSpeed = 2;
    auto* obstacles = engine::FindObjectOfType<ObstacleManager1>();
    obstacles->prefabs.clear();
    for (const char* path : {"Prefabs/Obstacles/Crate", "Prefabs/Obstacles/Barrel", "Prefabs/Obstacles/Barrier",
                             "Prefabs/Traffic/Car", "Prefabs/Traffic/Car", "Prefabs/Traffic/Car",
                             "Prefabs/Traffic/Cart", "Prefabs/Traffic/Cart"})
      obstacles->prefabs.push_back(engine::LoadPrefab(path)->transform());
    benchlevel::PreloadPools();
    RunnerDemoStart();
    benchlevel::OpenGamePlay(runtime);
    engine::FindObjectOfType<Timer>()->countdownValue = 100000;
    GameManager::Instance().StartCounterComplete();
    runtime.Run(120);  // the first wave's placement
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
    state.counters["hero_z"] = engine::GameObject::Find("Hero")->transform()->position().z;  // how far it ran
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
  // A first pass, in which things happen for the first time: the first smash
  // opens the haptics, sounds take their channels, effects and routines reach
  // their working set.
  level.runtime.Run(kFrames);
  long long before = benchalloc::Count();
  for (auto _ : state) level.runtime.Step();
  long long allocations = benchalloc::Count() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / kFrames;
  state.counters["allocs"] = static_cast<double>(allocations);
  level.Report(state);
}
// Target: zero heap allocations per frame once the level is under way.
BENCHMARK(BM_LevelSteadyStateAllocations)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
