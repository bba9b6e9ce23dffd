// Per-frame dispatch cost and heap allocations of the frame loop.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/common/AllocationCounter.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

namespace {
using namespace engine;

// A component that does a little work each frame and waits in a routine,
// as game components do, without allocating.
class Ticker : public Behaviour {
 public:
  float value = 0;
  void Update() override { value += 1.0f; }
};

class Waiter : public Behaviour {
 public:
  int wakes = 0;
  Routine Loop() {
    for (;;) {
      co_await WaitForSeconds(0.25f);
      ++wakes;
    }
  }
  void Start() override { StartCoroutine(Loop()); }
};

void BM_PerFrameDispatch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Runtime rt({.dataDir = std::filesystem::temp_directory_path() / "sr-bench", .seed = 1});
  SceneManager::CreateScene("Bench");
  for (int i = 0; i < n / 10; ++i) {
    auto* go = GameObject::Create("o");
    for (int k = 0; k < 10; ++k) go->AddComponent<Ticker>();
  }
  rt.Run(2);
  for (auto _ : state) rt.Step();
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(n) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Target: 10,000 per-frame calls in at most 0.2 ms (median), 20 ns a call.
BENCHMARK(BM_PerFrameDispatch)->Arg(10000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SteadyStateAllocations(benchmark::State& state) {
  Runtime rt({.dataDir = std::filesystem::temp_directory_path() / "sr-bench", .seed = 1});
  SceneManager::CreateScene("Bench");
  for (int i = 0; i < 200; ++i) {
    auto* go = GameObject::Create("o");
    go->AddComponent<Ticker>();
    go->AddComponent<Waiter>();
  }
  rt.Run(120);  // warm up: every routine has woken at least once
  long long frames = 0;
  long long before = benchalloc::Count();
  for (auto _ : state) {
    rt.Step();
    ++frames;
  }
  long long allocs = benchalloc::Count() - before;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
}
// Target: zero heap allocations per frame.
BENCHMARK(BM_SteadyStateAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
