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

// What the command line asks for.
struct Options {
  bool headless = false;
  int frames = 0;  // none given
  std::string framesText;
  std::string dataDir;
  std::optional<std::uint64_t> seed;
  std::uint64_t seedValue = 0;
  std::string seedText;
  std::string scene = "SplashScreen";
  std::string nextScene;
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
};

const std::map<std::string, engine::ScreenOrientation>& Orientations() {
  static const std::map<std::string, engine::ScreenOrientation> orientations{
      {"landscape", engine::ScreenOrientation::LandscapeLeft},
      {"landscape-left", engine::ScreenOrientation::LandscapeLeft},
      {"landscape-right", engine::ScreenOrientation::LandscapeRight},
      {"portrait", engine::ScreenOrientation::Portrait},
      {"portrait-upside-down", engine::ScreenOrientation::PortraitUpsideDown}};
  return orientations;
}

// The command line's options, in the order the help lists them.
void AddOptions(CLI::App& cli, Options& o) {
  cli.add_flag("--headless", o.headless,
               "Run without a window, on a fixed 1/60 s clock (the default without a display)");
  cli.add_option(
         "--frames", o.framesText,
         "Stop after this many frames (headless default: play one whole session, at most ten minutes of game time)")
      ->check(WholeNumber(o.frames, 1, std::numeric_limits<int>::max()));
  cli.add_option("--data-dir", o.dataDir,
                 "Folder for the save file, settings and caches (default: the per-user data folder)");
  cli.add_option("--seed", o.seedText, "Seed of every random draw, so that a run repeats exactly")
      ->check(WholeNumber(o.seedValue, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()));
  cli.add_option("--scene", o.scene, "The scene to open")->capture_default_str();
  cli.add_option("--next-scene", o.nextScene,
                 "With --scene LoadingScreen: the scene the loading screen loads (SplashScreen, GamePlay)")
      ->check([](const std::string& name) {
        return EnumFromName<Scenes>(name) ? std::string() : "unknown scene " + name;
      });
  cli.add_flag("--validate-settings", o.validateSettings,
               "Check the shipped project and mediation settings, print every problem and exit (1 when any)");
  cli.add_option("--screenshot", o.screenshot,
                 "Draw the game offscreen (no display needed) while the autopilot plays, write one frame to this PNG "
                 "file and exit; --frames says which frame (default 120), or --screenshot-at a moment");
  cli.add_option("--orientation", o.orientationName,
                 "Screen orientation: landscape (a 1280x720 window) or portrait (720x1280); also landscape-left, "
                 "landscape-right, portrait-upside-down")
      ->check(CLI::IsMember(Orientations()))
      ->capture_default_str();
  cli.add_flag("--autopilot", o.autopilot, "In a window, let the autopilot play the session instead of you");
  cli.add_option("--server", o.serverUrl, "Base address of the kit server for this run (default: the build's setting)");
  cli.add_option("--region-url", o.regionUrl,
                 "Address of the consent step's region query for this run (default: the build's setting)");
  cli.add_option("--analytics-url", o.analyticsUrl,
                 "Where the analytics events are delivered (default: the kit server's analytics/collect path)");
  cli.add_flag("--demo-server", o.demoServer,
               "Serve the shipped demo catalogue from inside the game (a fresh kit-server database in the data "
               "folder, on a free loopback port) and play against it");
  cli.add_option("--demo-region", o.demoRegion, "How the demo server answers the consent step's region query")
      ->check(CLI::IsMember({"outside", "eea", "unavailable"}))
      ->capture_default_str();
  cli.add_option("--screenshot-at", o.moment,
                 "With --screenshot: take the picture when the autopilot's session reaches this moment (menu, "
                 "store, selection, gameplay, result, interstitial) instead of at a frame number")
      ->check([](const std::string& m) { return IsSessionMoment(m) ? std::string() : "unknown moment " + m; });
  cli.add_option("--consent", o.consentAnswer, "How the autopilot answers the consent dialogue")
      ->check(CLI::IsMember({"accept", "close"}))
      ->capture_default_str();
  cli.add_flag("--logs", o.logs, "Print every line of the engine's log (otherwise only its warnings and errors)");
}

// --validate-settings: every problem of the shipped settings, and whether there are any.
int ValidateSettings(const std::string& dataDir) {
  engine::Runtime runtime({.dataDir = dataDir});
  auto errors = DAZSettings::Instance().ValidationErrors();
  auto more = EMSettings::Instance().ValidationErrors();
  errors.insert(errors.end(), more.begin(), more.end());
  for (const auto& e : errors) std::printf("%s\n", e.c_str());
  std::printf("%s\n", errors.empty() ? "Settings are valid." : "Settings have problems.");
  return errors.empty() ? 0 : 1;
}

// How a run plays, settled from its options and the machine it runs on.
struct Mode {
  bool headless = false;
  bool capture = false;       // draws offscreen and writes one picture
  bool wholeSession = false;  // no --frames: a headless run plays one whole session
  int frames = 0;             // the frames to run; 0 while a person plays until they quit
};

bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

// The options that only make sense with others, said; false when one lacks its partner.
bool OptionsFitTogether(const Options& o) {
  if (!o.moment.empty() && o.screenshot.empty()) {
    std::fprintf(stderr, "--screenshot-at needs --screenshot FILE\n");
    return false;
  }
  if (!o.nextScene.empty() && o.scene != "LoadingScreen") {
    std::fprintf(stderr, "--next-scene needs --scene LoadingScreen\n");
    return false;
  }
  if (const auto folder = std::filesystem::path(o.screenshot).parent_path();
      !o.screenshot.empty() && !folder.empty() && !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "--screenshot: there is no folder %s\n", folder.c_str());
    return false;
  }
  return true;
}

// The run's mode; none when the options do not fit together.
std::optional<Mode> ChooseMode(const Options& o) {
  Mode mode{.headless = o.headless, .capture = !o.screenshot.empty(), .frames = o.frames};
  if (!mode.headless && !mode.capture && !HasDisplay()) {
    std::printf("No display found: running headless.\n");
    mode.headless = true;
  }
  if (mode.capture) mode.headless = false;
  // Without --frames a headless run plays one whole session, for at most
  // ten minutes of game time.
  mode.wholeSession = mode.frames == 0;
  if (!OptionsFitTogether(o)) return std::nullopt;
  if (mode.capture && mode.frames == 0) mode.frames = o.moment.empty() ? 120 : kSessionFrames;
  if (mode.headless && mode.frames == 0) mode.frames = kSessionFrames;
  return mode;
}

engine::RuntimeOptions RuntimeOptionsFor(const Options& o, const Mode& mode) {
  engine::RuntimeOptions options;
  options.dataDir = o.dataDir;
  options.seed = o.seed;
  // Pictures are taken on the fixed clock too, so that a frame number names one picture.
  options.fixedFrameTime = mode.headless || mode.capture ? 1.0 / 60.0 : 0.0;
  return options;
}

// The autopilot reads every log line; the terminal gets them all with --logs,
// otherwise only the warnings and errors.
void SendLogs(bool all) {
  engine::SetLogSink([all](engine::LogLevel level, std::string_view line) {
    SessionPilotObserve(line);
    if (all || level != engine::LogLevel::Info) engine::StderrLogSink(level, line);
  });
}

// The demo server of --demo-server; none, with the reason said, when it cannot start.
std::shared_ptr<DemoServer> StartDemo(const std::string& region) {
  try {
    return StartDemoServer(engine::Application::persistentDataPath() / "demo-server",
                           engine::Application::assetsPath() / "demo-catalogue" / "catalogue.json", region);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The demo server could not start: %s\n", e.what());
    return nullptr;
  }
}

// The servers the run talks to: the options' (the demo server's with
// --demo-server), or the build's.
void PointAtServers(const Options& o, const DemoServer* demo) {
  const std::string serverUrl = demo ? demo->url() : o.serverUrl;
  const std::string regionUrl = demo ? demo->url() + "getconfig/pubvendors" : o.regionUrl;
  if (!serverUrl.empty()) VeltoInteractive::Shared::BuildSettings::SetKitServerURL(serverUrl);
  if (!regionUrl.empty()) VeltoInteractive::Shared::BuildSettings::SetRegionURL(regionUrl);
  engine::services::DesktopAnalytics::SetCollectorUrl(
      o.analyticsUrl.empty() ? VeltoInteractive::Shared::BuildSettings::KitServerURL() + "analytics/collect"
                             : o.analyticsUrl);
}

// The window of a run that draws (none headless), and the screen the game
// sees; a run whose window does not open plays headless. An exit code when a
// picture cannot be drawn.
std::optional<int> PrepareScreen(const Options& o, Mode& mode, std::unique_ptr<engine::Window>& window) {
  const engine::ScreenOrientation orientation = Orientations().at(o.orientationName);
  const bool portrait = orientation == engine::ScreenOrientation::Portrait ||
                        orientation == engine::ScreenOrientation::PortraitUpsideDown;
  const int width = portrait ? 720 : 1280, height = portrait ? 1280 : 720;
  if (!mode.headless) {
    window = engine::Window::Open({.width = width, .height = height, .offscreen = mode.capture});
    if (!window && mode.capture) {
      std::fprintf(stderr, "Cannot draw offscreen: no screenshot.\n");
      return 1;
    }
    if (!window) {
      std::printf("No window could be opened: running headless.\n");
      mode.headless = true;
      if (mode.frames == 0) mode.frames = kSessionFrames;
    }
  }
  if (!window) engine::Screen::SetResolution(width, height);
  engine::Screen::SetOrientation(orientation);
  return std::nullopt;
}

bool OpenScene(const Options& o, const Mode& mode) {
  std::printf("%s %s: opening scene \"%s\" (%s, seed %s)\n", engine::Application::productName().c_str(),
              engine::Application::version().c_str(), o.scene.c_str(),
              mode.capture ? "offscreen" : mode.headless ? "headless" : "windowed",
              o.seed ? std::to_string(*o.seed).c_str() : "from the clock");
  if (!o.nextScene.empty()) GameManager::Instance().NextSceneToLoad = *EnumFromName<Scenes>(o.nextScene);
  return engine::SceneManager::LoadSceneNow(o.scene);
}

// A person plays with the mouse; headless runs and pictures have the
// autopilot play. True when the autopilot plays.
bool StartPlayer(const Options& o, const Mode& mode) {
  const bool piloted = mode.headless || mode.capture || o.autopilot;
  if (piloted)
    SessionPilotStart(o.consentAnswer == "close" ? ConsentAnswer::Close : ConsentAnswer::Accept, o.moment);
  else
    engine::Input::SetPointerSource(engine::Input::DevicePointer());
  return piloted;
}

enum class Ran { Out, PictureTaken, PictureNotWritten };

// The frames of the run, up to the picture of a run that takes one.
Ran RunFrames(const Options& o, const Mode& mode, engine::Runtime& runtime, engine::Window* window, bool piloted) {
  for (int frame = 1; (mode.frames == 0 || frame <= mode.frames) && !engine::Application::IsQuitting(); ++frame) {
    if (window && !window->PollEvents()) break;
    runtime.Step();
    if (piloted) SessionPilotReport();
    if (mode.capture && (o.moment.empty() ? frame == mode.frames : SessionPilotAt())) {
      if (!engine::WritePng(window->ReadPixels(), o.screenshot)) return Ran::PictureNotWritten;
      std::printf("Wrote frame %d to %s\n", frame, o.screenshot.c_str());
      return Ran::PictureTaken;
    }
    if (window && !mode.capture) window->Present();
  }
  return Ran::Out;
}

// The run's exit code: 1 when it missed what it was run for.
int Verdict(const Options& o, const Mode& mode, Ran ran) {
  std::printf("Ran %d frames, %.2f s of game time.\n", engine::Time::frameCount(), engine::Time::time());
  if (mode.capture && ran != Ran::PictureTaken) {
    std::printf("The session never reached the moment \"%s\": no picture.\n", o.moment.c_str());
    return 1;
  }
  if (mode.headless && mode.wholeSession && !SessionPilotCompleted()) {
    std::printf("The session did not get back to the main menu.\n");
    return 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  // Progress lines interleave with the log (stderr) in the order they happen.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options o;
  CLI::App cli{"Smash Runner: steer the hulking hero, smash obstacles, outrun the enemy runners."};
  AddOptions(cli, o);
  CLI11_PARSE(cli, argc, argv);
  if (!o.seedText.empty()) o.seed = o.seedValue;
  if (o.validateSettings) return ValidateSettings(o.dataDir);

  std::optional<Mode> mode = ChooseMode(o);
  if (!mode) return 2;
  // A headless or offscreen run stays silent even where a sound device exists.
  if (mode->headless || mode->capture) setenv("SDL_AUDIODRIVER", "dummy", 0);
  engine::Runtime runtime(RuntimeOptionsFor(o, *mode));
  SendLogs(o.logs);
  if (auto stop = ClaimDataFolder(engine::Application::persistentDataPath(), !o.dataDir.empty())) return *stop;
  std::shared_ptr<DemoServer> demo;
  if (o.demoServer) {
    demo = StartDemo(o.demoRegion);
    if (!demo) return 1;
    std::printf("Demo server at %s (region answer: %s)\n", demo->url().c_str(), o.demoRegion.c_str());
  }
  PointAtServers(o, demo.get());

  std::unique_ptr<engine::Window> window;
  if (auto stop = PrepareScreen(o, *mode, window)) return *stop;
  if (!OpenScene(o, *mode)) return 1;
  const bool piloted = StartPlayer(o, *mode);
  // Swaps are not always held to the display's rate (not at all offscreen): a
  // window runs at 60 frames a second unless the game asks for another rate.
  if (window && !mode->capture && engine::Application::targetFrameRate() <= 0)
    engine::Application::SetTargetFrameRate(60);
  const Ran ran = RunFrames(o, *mode, runtime, window.get(), piloted);
  if (ran == Ran::PictureNotWritten) return 1;
  return Verdict(o, *mode, ran);
}
