// smashrunner: plays the game in a window, or headless with a fixed clock.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"

#include "kit/DAZSettings.h"
#include "mediation/EMSettings.h"

#if __has_include("app/RunnerDemo.h")
#include "app/RunnerDemo.h"
#define SR_HAS_RUNNER_DEMO 1
#endif

int main(int argc, char** argv) {
  CLI::App cli{"Smash Runner: steer the hulking hero, smash obstacles, outrun the enemy runners."};
  bool headless = false;
  int frames = 0;
  std::string dataDir;
  std::optional<std::uint64_t> seed;
  std::string scene = "GamePlay";
  bool validateSettings = false;
  cli.add_flag("--headless", headless, "Run without a window, on a fixed 1/60 s clock (the default without a display)");
  cli.add_option("--frames", frames, "Stop after this many frames (0: run until the game quits)")->check(CLI::NonNegativeNumber);
  cli.add_option("--data-dir", dataDir, "Folder for the save file, settings and caches (default: the per-user data folder)");
  cli.add_option("--seed", seed, "Seed of every random draw, so that a run repeats exactly");
  cli.add_option("--scene", scene, "The scene to open")->capture_default_str();
  cli.add_flag("--validate-settings", validateSettings,
               "Check the shipped project and mediation settings, print every problem and exit (1 when any)");
  CLI11_PARSE(cli, argc, argv);

  if (validateSettings) {
    engine::Runtime runtime({.dataDir = dataDir});
    auto errors = DAZSettings::Instance().ValidationErrors();
    auto more = EMSettings::Instance().ValidationErrors();
    errors.insert(errors.end(), more.begin(), more.end());
    for (const auto& e : errors) std::printf("%s\n", e.c_str());
    std::printf("%s\n", errors.empty() ? "Settings are valid." : "Settings have problems.");
    return errors.empty() ? 0 : 1;
  }

  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!headless && !(display && *display) && !(wayland && *wayland)) {
    std::printf("No display found: running headless.\n");
    headless = true;
  }
  if (!headless) {
    std::printf("The windowed game is not available in this build yet: running headless.\n");
    headless = true;
  }
  if (headless && frames == 0) frames = 600;

  engine::RuntimeOptions options;
  options.dataDir = dataDir;
  options.seed = seed;
  options.fixedFrameTime = headless ? 1.0 / 60.0 : 0.0;
  engine::Runtime runtime(options);

  std::printf("%s %s: opening scene \"%s\" (%s, seed %s)\n", engine::Application::productName().c_str(),
              engine::Application::version().c_str(), scene.c_str(), headless ? "headless" : "windowed",
              seed ? std::to_string(*seed).c_str() : "from the clock");
  if (!engine::SceneManager::LoadSceneNow(scene)) return 1;
#ifdef SR_HAS_RUNNER_DEMO
  RunnerDemoStart();
#endif
  for (int frame = 1; frame <= frames && !engine::Application::IsQuitting(); ++frame) {
    runtime.Step();
#ifdef SR_HAS_RUNNER_DEMO
    RunnerDemoReport(frame);
#endif
  }
  std::printf("Ran %d frames, %.2f s of game time.\n", frames, engine::Time::time());
  return 0;
}
