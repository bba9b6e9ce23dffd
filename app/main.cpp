// smashrunner: plays the game in a window, or headless with a fixed clock.
#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Window.h"
#include "engine/services/Analytics.h"

#include "app/DataFolderClaim.h"
#include "app/DemoServerModule.h"
#include "app/SessionPilot.h"
#include "mediation/EMSettings.h"
#include "runner/GameManager.h"
#include "shared/BuildSettings.h"
#include "shared/DAZSettings.h"


namespace {
using VeltoInteractive::EnumFromName;
using VeltoInteractive::DaviRozIda::Scenes;

constexpr int kSessionFrames = 10 * 60 * 60;

// A check that the text is a whole number from `min` to `max`, stored in `out`;
// its message names the range in plain numbers.
template <class T>
std::function<std::string(const std::string&)> WholeNumber(T& out, T min, T max) {
  return [&out, min, max](const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end || value < static_cast<std::uint64_t>(min) ||
        value > static_cast<std::uint64_t>(max))
      return "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not " + text;
    out = static_cast<T>(value);
    return std::string();
  };
}
}  // namespace

int main(int argc, char** argv) {
  // Progress lines interleave with the log (stderr) in the order they happen.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  CLI::App cli{"Smash Runner: steer the hulking hero, smash obstacles, outrun the enemy runners."};
  bool headless = false;
  int frames = 0;  // none given
  std::string framesText;
  std::string dataDir;
  std::optional<std::uint64_t> seed;
  std::uint64_t seedValue = 0;
  std::string seedText;
  std::string scene = "SplashScreen";
  bool validateSettings = false;
  std::string screenshot;
  std::string orientationName = "landscape";
  bool autopilot = false;
  std::string serverUrl;
  std::string regionUrl;
  std::string analyticsUrl;
  bool demoServer = false;
  std::string demoRegion = "outside";
  bool logs = false;
  std::string consentAnswer = "accept";
  std::string moment;
  cli.add_flag("--headless", headless, "Run without a window, on a fixed 1/60 s clock (the default without a display)");
  cli.add_option("--frames", framesText, "Stop after this many frames (headless default: play one whole session, at most ten minutes of game time)")
      ->check(WholeNumber(frames, 1, std::numeric_limits<int>::max()));
  cli.add_option("--data-dir", dataDir, "Folder for the save file, settings and caches (default: the per-user data folder)");
  cli.add_option("--seed", seedText, "Seed of every random draw, so that a run repeats exactly")
      ->check(WholeNumber(seedValue, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()));
  cli.add_option("--scene", scene, "The scene to open")->capture_default_str();
  std::string nextScene;
  cli.add_option("--next-scene", nextScene,
                 "With --scene LoadingScreen: the scene the loading screen loads (SplashScreen, GamePlay)")
      ->check([](const std::string& name) {
        return EnumFromName<Scenes>(name) ? std::string() : "unknown scene " + name;
      });
  cli.add_flag("--validate-settings", validateSettings,
               "Check the shipped project and mediation settings, print every problem and exit (1 when any)");
  cli.add_option("--screenshot", screenshot,
                 "Draw the game offscreen (no display needed) while the autopilot plays, write one frame to this PNG "
                 "file and exit; --frames says which frame (default 120), or --screenshot-at a moment");
  const std::map<std::string, engine::ScreenOrientation> orientations{
      {"landscape", engine::ScreenOrientation::LandscapeLeft},
      {"landscape-left", engine::ScreenOrientation::LandscapeLeft},
      {"landscape-right", engine::ScreenOrientation::LandscapeRight},
      {"portrait", engine::ScreenOrientation::Portrait},
      {"portrait-upside-down", engine::ScreenOrientation::PortraitUpsideDown}};
  cli.add_option("--orientation", orientationName,
                 "Screen orientation: landscape (a 1280x720 window) or portrait (720x1280); also landscape-left, "
                 "landscape-right, portrait-upside-down")
      ->check(CLI::IsMember(orientations))
      ->capture_default_str();
  cli.add_flag("--autopilot", autopilot, "In a window, let the autopilot play the session instead of you");
  cli.add_option("--server", serverUrl, "Base address of the kit server for this run (default: the build's setting)");
  cli.add_option("--region-url", regionUrl,
                 "Address of the consent step's region query for this run (default: the build's setting)");
  cli.add_option("--analytics-url", analyticsUrl,
                 "Where the analytics events are delivered (default: the kit server's analytics/collect path)");
  cli.add_flag("--demo-server", demoServer,
               "Serve the shipped demo catalogue from inside the game (a fresh kit-server database in the data "
               "folder, on a free loopback port) and play against it");
  cli.add_option("--demo-region", demoRegion, "How the demo server answers the consent step's region query")
      ->check(CLI::IsMember({"outside", "eea", "unavailable"}))
      ->capture_default_str();
  cli.add_option("--screenshot-at", moment,
                 "With --screenshot: take the picture when the autopilot's session reaches this moment (menu, "
                 "store, selection, gameplay, result, interstitial) instead of at a frame number")
      ->check([](const std::string& m) { return IsSessionMoment(m) ? std::string() : "unknown moment " + m; });
  cli.add_option("--consent", consentAnswer, "How the autopilot answers the consent dialogue")
      ->check(CLI::IsMember({"accept", "close"}))
      ->capture_default_str();
  cli.add_flag("--logs", logs, "Print every line of the engine's log (otherwise only its warnings and errors)");
  CLI11_PARSE(cli, argc, argv);
  if (!seedText.empty()) seed = seedValue;

  if (validateSettings) {
    engine::Runtime runtime({.dataDir = dataDir});
    auto errors = DAZSettings::Instance().ValidationErrors();
    auto more = EMSettings::Instance().ValidationErrors();
    errors.insert(errors.end(), more.begin(), more.end());
    for (const auto& e : errors) std::printf("%s\n", e.c_str());
    std::printf("%s\n", errors.empty() ? "Settings are valid." : "Settings have problems.");
    return errors.empty() ? 0 : 1;
  }

  const bool capture = !screenshot.empty();
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!headless && !capture && !(display && *display) && !(wayland && *wayland)) {
    std::printf("No display found: running headless.\n");
    headless = true;
  }
  if (capture) headless = false;
  // Without --frames a headless run plays one whole session, for at most
  // ten minutes of game time.
  const bool wholeSession = frames == 0;
  if (!moment.empty() && !capture) {
    std::fprintf(stderr, "--screenshot-at needs --screenshot FILE\n");
    return 2;
  }
  if (!nextScene.empty() && scene != "LoadingScreen") {
    std::fprintf(stderr, "--next-scene needs --scene LoadingScreen\n");
    return 2;
  }
  if (const auto folder = std::filesystem::path(screenshot).parent_path();
      capture && !folder.empty() && !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "--screenshot: there is no folder %s\n", folder.c_str());
    return 2;
  }
  if (capture && frames == 0) frames = moment.empty() ? 120 : kSessionFrames;
  if (headless && frames == 0) frames = kSessionFrames;
  // A headless or offscreen run stays silent even where a sound device exists.
  if (headless || capture) setenv("SDL_AUDIODRIVER", "dummy", 0);

  engine::RuntimeOptions options;
  options.dataDir = dataDir;
  options.seed = seed;
  // Pictures are taken on the fixed clock too, so that a frame number names one picture.
  options.fixedFrameTime = headless || capture ? 1.0 / 60.0 : 0.0;
  engine::Runtime runtime(options);
  engine::SetLogSink([logs](engine::LogLevel level, std::string_view line) {
    SessionPilotObserve(line);
    if (logs || level != engine::LogLevel::Info) engine::StderrLogSink(level, line);
  });
  if (auto stop = ClaimDataFolder(engine::Application::persistentDataPath(), !dataDir.empty())) return *stop;
  std::shared_ptr<DemoServer> server;
  if (demoServer) {
    try {
      server = StartDemoServer(engine::Application::persistentDataPath() / "demo-server",
                               engine::Application::assetsPath() / "demo-catalogue" / "catalogue.json", demoRegion);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "The demo server could not start: %s\n", e.what());
      return 1;
    }
    std::printf("Demo server at %s (region answer: %s)\n", server->url().c_str(), demoRegion.c_str());
    serverUrl = server->url();
    regionUrl = server->url() + "getconfig/pubvendors";
  }
  if (!serverUrl.empty()) VeltoInteractive::Shared::BuildSettings::SetKitServerURL(serverUrl);
  if (!regionUrl.empty()) VeltoInteractive::Shared::BuildSettings::SetRegionURL(regionUrl);
  engine::services::DesktopAnalytics::SetCollectorUrl(
      analyticsUrl.empty() ? VeltoInteractive::Shared::BuildSettings::KitServerURL() + "analytics/collect" : analyticsUrl);

  const engine::ScreenOrientation orientation = orientations.at(orientationName);
  const bool portrait = orientation == engine::ScreenOrientation::Portrait ||
                        orientation == engine::ScreenOrientation::PortraitUpsideDown;
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  std::unique_ptr<engine::Window> window;
  if (!headless) {
    window = engine::Window::Open({.width = width, .height = height, .offscreen = capture});
    if (!window && capture) {
      std::fprintf(stderr, "Cannot draw offscreen: no screenshot.\n");
      return 1;
    }
    if (!window) {
      std::printf("No window could be opened: running headless.\n");
      headless = true;
      if (frames == 0) frames = kSessionFrames;
    }
  }
  if (!window) engine::Screen::SetResolution(width, height);
  engine::Screen::SetOrientation(orientation);

  std::printf("%s %s: opening scene \"%s\" (%s, seed %s)\n", engine::Application::productName().c_str(),
              engine::Application::version().c_str(), scene.c_str(), capture ? "offscreen" : headless ? "headless" : "windowed",
              seed ? std::to_string(*seed).c_str() : "from the clock");
  if (!nextScene.empty()) GameManager::Instance().NextSceneToLoad = *EnumFromName<Scenes>(nextScene);
  if (!engine::SceneManager::LoadSceneNow(scene)) return 1;
  // A person plays with the mouse; headless runs and pictures have the autopilot play.
  const bool piloted = headless || capture || autopilot;
  if (piloted)
    SessionPilotStart(consentAnswer == "close" ? ConsentAnswer::Close : ConsentAnswer::Accept, moment);
  else
    engine::Input::SetPointerSource(engine::Input::DevicePointer());
  // Swaps are not always held to the display's rate (not at all offscreen): a
  // window runs at 60 frames a second unless the game asks for another rate.
  if (window && !capture && engine::Application::targetFrameRate() <= 0) engine::Application::SetTargetFrameRate(60);
  bool shotTaken = false;
  for (int frame = 1; (frames == 0 || frame <= frames) && !engine::Application::IsQuitting(); ++frame) {
    if (window && !window->PollEvents()) break;
    runtime.Step();
    if (piloted) SessionPilotReport();
    if (capture && (moment.empty() ? frame == frames : SessionPilotAt())) {
      if (!engine::WritePng(window->ReadPixels(), screenshot)) return 1;
      std::printf("Wrote frame %d to %s\n", frame, screenshot.c_str());
      shotTaken = true;
      break;
    }
    if (window && !capture) window->Present();
  }
  std::printf("Ran %d frames, %.2f s of game time.\n", engine::Time::frameCount(), engine::Time::time());
  if (capture && !shotTaken) {
    std::printf("The session never reached the moment \"%s\": no picture.\n", moment.c_str());
    return 1;
  }
  if (headless && wholeSession && !SessionPilotCompleted()) {
    std::printf("The session did not get back to the main menu.\n");
    return 1;
  }
  return 0;
}
