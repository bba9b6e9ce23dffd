// The cost of a frame of a playing video (drawn into a full-screen target, and
// headless without one) and of decoding the catalogue's icons and pictures.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"
#include "engine/storage/Files.h"

namespace {
using namespace engine;

const std::filesystem::path kCatalogue = std::filesystem::path(SR_BENCH_ASSETS_DIR) / "demo-catalogue/3";

// One frame of the runtime with a looping trailer; arg: the target's width
// (0: no target), 16:9.
void BM_VideoFrame(benchmark::State& state) {
  Runtime runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-media-bench", .seed = 1});
  SceneManager::CreateScene("Bench");
  auto* player = GameObject::Create("Video")->AddComponent<VideoPlayer>();
  player->url = (kCatalogue / "trailer.mp4").string();
  player->isLooping = true;
  if (int w = static_cast<int>(state.range(0))) player->targetTexture = RenderTexture::New(w, w * 9 / 16);
  player->Play();
  runtime.Run(2);
  if (!player->isPlaying()) state.SkipWithError("the trailer does not play");
  for (auto _ : state) runtime.Step();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoFrame)->Arg(0)->Arg(480)->Arg(1280)->Arg(1920)->Unit(benchmark::kMicrosecond);

void BM_DecodeImage(benchmark::State& state, const char* file) {
  Runtime runtime({.dataDir = std::filesystem::temp_directory_path() / "sr-media-bench", .seed = 1});
  auto bytes = Files::ReadAll(kCatalogue / file);
  if (!bytes) {
    state.SkipWithError("the catalogue image is missing");
    return;
  }
  Texture2D* texture = Texture2D::New(256, 256);
  for (auto _ : state) benchmark::DoNotOptimize(texture->LoadImage(*bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK_CAPTURE(BM_DecodeImage, icon_png, "icon.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeImage, picture_jpeg, "full-1.jpg")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
