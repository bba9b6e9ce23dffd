// Ten minutes of game time (36,000 headless frames) of the main scene's
// level with the autopilot steering: each frame's cost against the 60 fps
// budget, and the heap allocations made once the first ten seconds are over.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <vector>

#include "actors/EnemyWave.h"
#include "actors/Timer.h"
#include "app/RunnerDemo.h"
#include "bench/common/AllocationCounter.h"
#include "bench/common/GamePlay.h"
#include "bench/common/Results.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "runner/GameManager.h"

namespace {

constexpr int kFrames = 36000;      // ten minutes at 60 frames a second
constexpr int kWarmUpFrames = 600;  // the first ten seconds
constexpr double kBudgetMs = 1000.0 / 60.0;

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
  }
  engine::Runtime runtime;
};

void BM_TenMinutesOfPlay(benchmark::State& state) {
  World world;
  std::vector<double> ms;
  ms.reserve(kFrames);
  long long allocationsBefore = 0;
  for (auto _ : state) {
    if (ms.size() == kWarmUpFrames) allocationsBefore = benchalloc::Count();
    const auto start = std::chrono::steady_clock::now();
    world.runtime.Step();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  const long long allocations = benchalloc::Count() - allocationsBefore;
  const double median = benchresults::Quantile(ms, 0.5), p99 = benchresults::Quantile(ms, 0.99);
  state.counters["median_ms"] = median;
  state.counters["p99_ms"] = p99;
  state.counters["allocs"] = static_cast<double>(allocations);
  using benchresults::Bound;
  benchresults::Record("1. gameplay frame, median (% of 16.67 ms)", 100 * median / kBudgetMs, "%", Bound::AtMost, 1);
  benchresults::Record("1. gameplay frame, 99th percentile (% of 16.67 ms)", 100 * p99 / kBudgetMs, "%",
                       Bound::AtMost, 3);
  benchresults::Record("3. heap allocations per frame after 10 s", static_cast<double>(allocations) /
                       (kFrames - kWarmUpFrames), "allocs", Bound::AtMost, 0);
}
BENCHMARK(BM_TenMinutesOfPlay)->Iterations(kFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
