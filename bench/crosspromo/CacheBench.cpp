// Filling an empty creative cache: the main scene started against the demo
// catalogue (served in this process), timed from the frame in which the game
// starts its first creative download to the frame in which its last file
// lands in the cache; then `curl --parallel` fetching the same files into an
// empty folder, timed from its start to its end. Three turns of each, medians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DemoServer.h"
#include "bench/common/GamePlay.h"
#include "bench/common/Results.h"
#include "kit/DAZ_MainMenu.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "shared/BuildSettings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTurns = 3;
constexpr auto kSettled = std::chrono::seconds(2);  // no new file for this long: the fill is over
constexpr auto kLongest = std::chrono::seconds(30);
constexpr double kFailedSeconds = 1e9;  // the time of a fill that did not fetch every file

// The files in place in the cache: data folder / project number / file. A
// file still being written sits beside its place under a temporary name.
std::vector<std::string> CachedFiles(const fs::path& data) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& project : fs::directory_iterator(data, ec)) {
    const std::string name = project.path().filename().string();
    if (!project.is_directory() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    for (const auto& file : fs::directory_iterator(project.path(), ec))
      if (const std::string leaf = file.path().filename().string();
          file.is_regular_file() && leaf.front() != '.' && leaf.find(".tmp-") == std::string::npos)
        files.push_back(name + "/" + leaf);
  }
  return files;
}

bool AnyProjectFolder(const fs::path& data) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(data, ec))
    if (entry.is_directory() && entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos)
      return true;
  return false;
}

struct Fill {
  double seconds = 0;
  std::vector<std::string> files;
};

// One start of the game with an empty cache.
Fill GameFill() {
  const fs::path data = fs::temp_directory_path() / "sr-bench-cache";
  std::error_code ec;
  fs::remove_all(data, ec);
  engine::Runtime runtime({.dataDir = data, .seed = 1});
  engine::SetLogSink([](engine::LogLevel, std::string_view) {});
  DemoServer server(data / "demo-server", fs::path(SR_BENCH_ASSETS_DIR) / "demo-catalogue/catalogue.json", "outside");
  VeltoInteractive::Shared::BuildSettings::SetKitServerURL(server.url());
  VeltoInteractive::Shared::BuildSettings::SetRegionURL(server.url() + "getconfig/pubvendors");
  benchlevel::LoadMainScene();
  // The fill at start only: the open menu would show each format as it becomes
  // ready, and a shown ad asks for the next one of its rotation, a later round
  // of downloads that curl is never asked for.
  if (auto* menu = engine::FindObjectOfType<VeltoInteractive::DaviRozIda::DAZ_MainMenu>()) menu->SetEnabled(false);
  Fill fill;
  Clock::time_point started{}, last{};
  const Clock::time_point begin = Clock::now();
  std::size_t count = 0;
  for (Clock::time_point now = begin; now - begin < kLongest; now = Clock::now()) {
    const bool before = started != Clock::time_point{};
    const Clock::time_point stepStart = Clock::now();
    runtime.Step();
    const Clock::time_point stepEnd = Clock::now();
    if (!before && AnyProjectFolder(data)) started = stepStart;
    if (!before) continue;
    std::vector<std::string> files = CachedFiles(data);
    if (files.size() != count) {
      count = files.size();
      last = stepEnd;
      fill.files = std::move(files);
    } else if (count > 0 && stepEnd - last > kSettled) {
      break;
    }
  }
  fill.seconds = std::chrono::duration<double>(last - started).count();
  return fill;
}

// curl fetching the same files from the same server, all at once, into an empty folder.
double CurlFill(const std::vector<std::string>& files) {
  const fs::path data = fs::temp_directory_path() / "sr-bench-cache";
  std::error_code ec;
  fs::remove_all(data, ec);
  DemoServer server(data / "demo-server", fs::path(SR_BENCH_ASSETS_DIR) / "demo-catalogue/catalogue.json", "outside");
  const fs::path out = data / "curl";
  std::string command = "curl --silent --fail --parallel --parallel-max 64 --create-dirs";
  for (const std::string& file : files)
    command += " -o " + (out / file).string() + " " + server.url() + "veltoads/ads/" + file;
  const Clock::time_point start = Clock::now();
  const int rc = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return rc == 0 && CachedFiles(out).size() == files.size() ? seconds : kFailedSeconds;
}

void BM_CacheFill(benchmark::State& state) {
  std::vector<double> game, curl;
  std::vector<std::string> files;
  for (auto _ : state) {
    for (int turn = 0; turn < kTurns; ++turn) {
      Fill fill = GameFill();
      if (fill.files.empty()) break;
      game.push_back(fill.seconds);
      files = fill.files;
      curl.push_back(CurlFill(files));
    }
  }
  if (files.empty()) state.SkipWithError("the game downloaded no creative");
  const double gameMs = 1000 * benchresults::Quantile(game, 0.5), curlMs = 1000 * benchresults::Quantile(curl, 0.5);
  state.counters["files"] = static_cast<double>(files.size());
  state.counters["game_ms"] = gameMs;
  state.counters["curl_ms"] = curlMs;
  std::printf("cache fill: %zu files, game %.1f ms, curl --parallel %.1f ms\n", files.size(), gameMs, curlMs);
  // A fill that failed on either side fails the row.
  const bool curlFailed = curlMs >= 1000 * kFailedSeconds, failed = files.empty() || curlMs <= 0 || curlFailed;
  if (curlFailed) state.SkipWithError("curl did not fetch every file");
  benchresults::Record("7. creative cache fill, game / curl --parallel (" + std::to_string(files.size()) + " files)",
                       failed ? 1e9 : gameMs / curlMs, "x", benchresults::Bound::AtMost, 1.2);
}
BENCHMARK(BM_CacheFill)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
