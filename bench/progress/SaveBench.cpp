// Saving and loading a progress record of 50 characters in the data folder:
// the median of 200 saves and of 200 loads.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/common/Results.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"

namespace {

using VeltoInteractive::DaviRozIda::DAZ_SaveSystem;
using VeltoInteractive::DaviRozIda::PlayerData;
using VeltoInteractive::DaviRozIda::SaveData;

constexpr int kCharacters = 50;
constexpr int kRepeats = 200;

// Each pass of the benchmark loop gives one sample, so the registered iteration count is the
// sample count. A sample is complete before push_back runs, which keeps the vector's growth out of
// it.
template <typename F>
double MedianMs(benchmark::State& state, F&& operation) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    operation();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return benchresults::Quantile(ms, 0.5);
}

// The runtime member is built before the constructor body runs, so the data folder is set by the
// first save. That save gives BM_Load a record to read even when it runs alone.
struct Progress {
  Progress() : runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-bench-save", .seed = 1}) {
    engine::SetLogSink([](engine::LogLevel, std::string_view) {});
    auto record = std::make_shared<SaveData>();
    record->Coins = 12345;
    record->Level = 17;
    // True for 0, 3, up to 48: 17 of the 50 characters.
    for (int i = 0; i < kCharacters; ++i) record->PlayersData.emplace_back(i % 3 == 0);
    // Must come before the save, which takes no argument and works on this shared record.
    SaveData::Instance() = record;
    DAZ_SaveSystem::SaveProgress();
  }
  engine::Runtime runtime;
};

void BM_Save(benchmark::State& state) {
  Progress progress;
  const double median = MedianMs(state, DAZ_SaveSystem::SaveProgress);
  benchresults::Record("5. save, 50 characters (median)", median, "ms", benchresults::Bound::AtMost, 1);
}
BENCHMARK(BM_Save)->Iterations(kRepeats)->Unit(benchmark::kMicrosecond);

void BM_Load(benchmark::State& state) {
  Progress progress;
  const double median = MedianMs(state, DAZ_SaveSystem::LoadProgress);
  const bool intact = SaveData::Instance()->PlayersData.size() == kCharacters;
  if (!intact) state.SkipWithError("the record did not load back");
  // A failed load may be quick, so it is recorded as 1e9 ms, far over the 1 ms bound.
  benchresults::Record("5. load, 50 characters (median)", intact ? median : 1e9, "ms", benchresults::Bound::AtMost,
                       1);
}
BENCHMARK(BM_Load)->Iterations(kRepeats)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
