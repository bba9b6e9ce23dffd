// A headless frame of the gameplay world (hero, camera, pooled track, eight
// obstacles, autopilot steering and recycling): its cost and its heap
// allocations once the world is in its steady state.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <limits>

#include "actors/EnemyWave.h"
#include "actors/Timer.h"
#include "app/RunnerDemo.h"
#include "bench/common/AllocationCounter.h"
#include "bench/common/GamePlay.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "runner/GameManager.h"

namespace {

// Loads the world and runs it past the start and the first pieces and rows.
// The level goes on for as long as it is measured: neither the countdown nor
// the enemy objective ends it.
struct World {
  World() : runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-bench-runner", .seed = 1}) {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    benchlevel::LoadMainScene();
    benchlevel::PreloadPools();
    benchlevel::OpenGamePlay(runtime);
    engine::FindObjectOfType<Timer>()->countdownValue = 100000;
    RunnerDemoStart();
    GameManager::Instance().StartCounterComplete();
    engine::FindObjectOfType<EnemyWave>()->totalTarget = std::numeric_limits<std::int32_t>::max();
    runtime.Run(600);
  }
  engine::Runtime runtime;
};

void BM_WorldFrame(benchmark::State& state) {
  World world;
  for (auto _ : state) world.runtime.Step();
}
// Target: at most 0.1 ms per frame (median).
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WorldSteadyStateAllocations(benchmark::State& state) {
  World world;
  long long frames = 0;
  long long before = benchalloc::Count();
  for (auto _ : state) {
    world.runtime.Step();
    ++frames;
  }
  long long allocations = benchalloc::Count() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["allocs"] = static_cast<double>(allocations);
  state.counters["frames"] = static_cast<double>(frames);
}
// Target: zero heap allocations per frame, over at least a minute of play
// (pieces appended and returned, obstacles replaced).
BENCHMARK(BM_WorldSteadyStateAllocations)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
