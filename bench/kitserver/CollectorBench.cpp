// The analytics collector storing the game's own batches on SQLite: the
// desktop analytics service raises the events into its outbox (a session's
// mix of level and cross-promotion events), they are cut into batches of 100
// as the service sends them, and each batch goes through the collector as a
// request body would (signature, parsing, checks, one transaction).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>

#include "bench/common/Results.h"
#include "engine/core/Runtime.h"
#include "engine/crypto/Hmac.h"
#include "engine/services/Analytics.h"
#include "engine/services/Services.h"
#include "kitserver/Collector.h"
#include "tests/kitserver/AnalyticsBatch.h"

namespace {

namespace fs = std::filesystem;
using namespace engine::services;

constexpr const char* kSecret = "the bench project's analytics key";
constexpr int kRounds = 5;  // of a full outbox each
constexpr int kTurns = 3;

// The outbox of one run of the desktop service, in batches as it sends them.
std::vector<std::string> GameBatches(const fs::path& data) {
  fs::remove_all(data);
  engine::Runtime runtime({.dataDir = data, .seed = 1});
  auto& analytics = dynamic_cast<DesktopAnalytics&>(Get<Analytics>());
  analytics.Initialize("GAME", kSecret);
  analytics.SetProject(1);
  analytics.SetConsent(AnalyticsConsent::Granted);
  for (std::size_t i = 0; i < DesktopAnalytics::kOutboxEvents / 10; ++i) {
    const std::string level = std::to_string(1 + i % 20);
    analytics.NewProgressionEvent(ProgressionStatus::Start, "GamePlay", level);
    analytics.NewProgressionEvent(ProgressionStatus::Start, level);
    analytics.NewProgressionEvent(i % 3 ? ProgressionStatus::Complete : ProgressionStatus::Fail, level);
    for (const char* format : {"ICON", "BANNER", "INTERSTITIAL", "VIDEO", "NATIVE", "ICON"})
      analytics.NewDesignEvent(std::string("VeltoAds:Displayed:Google:") + format + ":Brick Brawl");
    analytics.NewDesignEvent("VeltoAds:Clicked:Google:ICON:Brick Brawl");
  }
  std::ifstream in(analytics.outboxPath());
  std::vector<std::string> batches;
  std::string body;
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) {
    body += (n ? "," : "{\"dropped\":0,\"events\":[") + line;
    if (++n == DesktopAnalytics::kBatchEvents) {
      batches.push_back(body + "]}");
      body.clear();
      n = 0;
    }
  }
  if (n) batches.push_back(body + "]}");
  return batches;
}

struct Turn {
  double seconds = 0, cpuSeconds = 0;
  bool allStored = true;
};

// Every round's batches through the collector into a fresh database.
Turn StoreAll(const fs::path& dir, const std::vector<std::vector<std::string>>& rounds) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  kitserver::test::OneProjectAnalytics database({kitserver::StorageLocation::Kind::Sqlite, (dir / "kit.db").string()},
                                                kSecret);
  kitserver::EventStore& store = *database.events;
  Turn turn;
  for (const auto& batches : rounds) {
    std::vector<std::string> signatures;
    for (const auto& b : batches) signatures.push_back(engine::HmacSha256Hex(kSecret, b));
    const auto start = std::chrono::steady_clock::now();
    timespec cpu0{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    for (std::size_t i = 0; i < batches.size(); ++i) {
      const auto reply = kitserver::Collect(store, "1", signatures[i], batches[i]);
      turn.allStored &= reply.status == 202 && reply.body.find("\"duplicates\":0") != std::string::npos;
    }
    turn.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timespec cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    turn.cpuSeconds +=
        static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + 1e-9 * static_cast<double>(cpu1.tv_nsec - cpu0.tv_nsec);
  }
  return turn;
}

void BM_CollectorStoresBatchesOf100(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("sr-bench-collector-" + std::to_string(::getpid()));
  std::vector<std::vector<std::string>> rounds;
  for (int r = 0; r < kRounds; ++r) rounds.push_back(GameBatches(dir / ("game" + std::to_string(r))));
  std::size_t total = 0;
  for (const auto& batches : rounds)
    for (const auto& b : batches) {
      std::size_t n = 0;
      for (std::size_t at = b.find("\"id\":"); at != std::string::npos; at = b.find("\"id\":", at + 1)) ++n;
      total += n;
    }
  // The best of a few turns stands for the collector, as other work on the
  // machine comes and goes; each turn starts from an empty database.
  Turn best;
  bool allStored = true;
  for (auto _ : state) {
    for (int t = 0; t < kTurns; ++t) {
      const Turn turn = StoreAll(dir / "db", rounds);
      allStored &= turn.allStored;
      if (best.seconds == 0 || turn.seconds < best.seconds) best = turn;
    }
    state.SetIterationTime(best.seconds);
  }
  const double rate = best.seconds > 0 ? static_cast<double>(total) / best.seconds : 0;
  state.counters["events_per_s"] = rate;
  // What the collector costs on a processor of its own, when the machine is busy with other work.
  state.counters["events_per_cpu_s"] = best.cpuSeconds > 0 ? static_cast<double>(total) / best.cpuSeconds : 0;
  if (!allStored) state.SkipWithError("a batch was not stored whole");
  benchresults::Record("6. collector events stored per second, batches of 100 (SQLite)", allStored ? rate : 0,
                       "/s", benchresults::Bound::AtLeast, 50000);
  fs::remove_all(dir);
}

BENCHMARK(BM_CollectorStoresBatchesOf100)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
