// Scene flow: the fader covering every switch, the main scene's panel
// switcher, the splash scene and the loading screen, on small scenes in a test
// assets folder that shares the game's resources, sounds and prefabs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/Services.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "kit/DAZ_InterfaceController.h"
#include "kit/DAZ_LoadingScreen.h"
#include "kit/DAZ_SFXController.h"
#include "kit/DAZ_SplashScreen.h"
#include "kit/FadeSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/AdBreak.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"
#include "tests/crosspromo/FakeCrossPromo.h"
#include "tests/shared/TestDir.h"
#include "tests/support/ReturningPlayer.h"

namespace {

using ::testing::Contains;
using ::testing::Not;
using namespace VeltoInteractive::DaviRozIda;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::SharedUtils;
namespace fs = std::filesystem;

// Counts how often its panel is shown and hidden.
class PanelProbe : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  int enables = 0;
  int disables = 0;
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};
// Registers the type by name, which lets the scene text below ask for a "PanelProbe" component.
SR_COMPONENT(PanelProbe);

// A stand-in for the main scene: the three panels and their switcher.
constexpr const char* kMainScene = R"({"objects": [
  {"name": "MainMenu", "components": [{"type": "Canvas", "sortingOrder": 10}], "children": [
    {"name": "PlayButton", "components": [
      {"type": "RectTransform", "sizeDelta": [400, 120]},
      {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "InterfaceController", "method": "StartGamePlay"}]}]}]},
  {"name": "PlayerSelection", "active": false, "components": [{"type": "Canvas", "sortingOrder": 10}]},
  {"name": "GamePlay", "active": false, "components": [{"type": "Canvas", "sortingOrder": 10}, {"type": "PanelProbe"}],
   "children": [
    {"name": "PauseButton", "components": [
      {"type": "RectTransform", "sizeDelta": [120, 120]}, {"type": "Image"}, {"type": "Button"}]}]},
  {"name": "InterfaceController", "components": [{"type": "DAZ_InterfaceController",
    "MainMenu": "MainMenu", "PlayerSelection": "PlayerSelection", "GamePlay": "GamePlay"}]}
]})";

// A loading screen with the given indicator and wait.
std::string LoadingScene(DAZ_LoadingScreen::LoadingTypes type, float delay) {
  // The delay and the indicator are inserted as plain numbers: 0.5f becomes 0.500000, and the enum
  // value is written as its integer.
  return R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Bar", "children": [{"name": "Fill", "components": [{"type": "Image", "imageType": 3}]}]},
      {"name": "Icon"}]},
    {"name": "Loader", "components": [{"type": "DAZ_LoadingScreen", "DelayTime": )" +
         std::to_string(delay) + R"(, "LoadingType": )" + std::to_string(static_cast<int>(type)) + R"(,
      "LoadingBar": "Canvas/Bar", "LoadingBarFill": "Canvas/Bar/Fill", "LoadingIcon": "Canvas/Icon"}]}
  ]})";
}

// Holds the runtime by pointer, unlike a fixture with a single run, so that a test can start the
// game anew for each of its cases.
class SceneFlowTest : public ::testing::Test {
 protected:
  SceneFlowTest() {
    const fs::path real = SR_TEST_ASSETS_DIR;
    // Scenes is a real directory because tests write into it. The other asset directories are
    // links, so the game's own files are used without being copied.
    fs::create_directories(Assets() / "Scenes");
    for (const char* dir : {"Resources", "Audio", "Prefabs", "ProjectSettings"})
      fs::create_directory_symlink(real / dir, Assets() / dir);
    // Only these two scenes are the shipped ones. GamePlay and MainMenu are replaced below by
    // small scenes with nothing else in them to disturb the timing.
    for (const std::string scene : {"SplashScreen", "LoadingScreen"})
      fs::create_symlink(real / "Scenes" / (scene + ".json"), Assets() / "Scenes" / (scene + ".json"));
    WriteScene("GamePlay", kMainScene);
    WriteScene("MainMenu", R"({"objects": []})");
    // Comes last, so the first run already finds the complete assets folder.
    Restart();
  }

  fs::path Assets() const { return folder.path() / "assets"; }

  void WriteScene(const std::string& name, const std::string& document) const {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // scene is loaded from it.
    std::ofstream(Assets() / "Scenes" / (name + ".json")) << document;
  }

  // A new run of the game, its screen in the given orientation.
  void Restart(engine::ScreenOrientation orientation = engine::ScreenOrientation::LandscapeLeft) {
    // The old run must be gone before the new one is built; assigning alone would construct the
    // second runtime while the first still exists. The data directory stays the same, so saved
    // files carry over between runs.
    runtime.reset();
    runtime = std::make_unique<engine::Runtime>(
        engine::RuntimeOptions{.dataDir = folder.path() / "data", .assetsDir = Assets(), .seed = 3});
    // Set before anything asks for the FadeSystem, which chooses its fader by the orientation.
    engine::Screen::SetOrientation(orientation);
  }

  // The mediation wrapper, ready, over a recording network and cross-promotion
  // system; made before the gameplay bridge, which then keeps it.
  void InstallAds() {
    // The two pointers kept here belong to the current run, so a test that calls Restart has to
    // call InstallAds again before using them.
    network = &engine::services::Install<engine::services::FakeAdMediation>();
    engine::SceneManager::CreateScene("Boot");
    crossPromo = sr_test::StartMediation().crossPromo;
    DAZSettings::Instance().EnableAdvertisements = true;
    DAZSettings::Instance().EnableCrossPromo = true;
    SaveData::Instance() = std::make_shared<SaveData>();
  }

  // Looked up on every use, because reloading the scene replaces the controller.
  static DAZ_InterfaceController* Screens() { return DAZ_InterfaceController::Instance(); }
  // A panel that was destroyed with its scene counts as not shown.
  static bool Shown(const engine::Ref<engine::GameObject>& panel) { return panel && panel->activeSelf(); }
  static float Alpha() { return FadeSystem::Instance()->fadeAnim->GetComponent<engine::CanvasGroup>()->alpha; }
  // Frames of one fade half at the project's fade speed.
  static int FadeFrames() { return static_cast<int>(std::lround(0.5f / DAZSettings::GetFadeSpeed() * 60.0f)); }

  // Loads the scene and runs its first frame, which starts its components.
  void Open(const std::string& scene) {
    ASSERT_TRUE(engine::SceneManager::LoadSceneNow(scene));
    runtime->Step();
  }
  void OpenMainScene() {
    Open("GamePlay");
    ASSERT_TRUE(Screens());
  }

  // The network interstitial a screen showed, if it did, closes: the game
  // stands still behind it until then. (This wrapper does not listen to the
  // network, so the close reaches the ad break directly.)
  static void CloseNetworkAd() {
    using VeltoInteractive::Shared::AdBreak;
    // Does nothing when no interstitial is up, so tests can call it whether or not the screen had
    // a placement.
    if (!AdBreak::IsUp(AdBreak::Ad::Interstitial)) return;
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    AdBreak::End(AdBreak::Ad::Interstitial);
  }

  // Runs frames until the predicate holds; false if it does not within the limit.
  bool RunUntil(const std::function<bool()>& done, int limit = 1200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      runtime->Step();
    }
    return done();
  }

  // Declared before the runtime so that it is removed after it: the runtime has its data and
  // assets in this folder.
  sr_test::TempFolder folder;
  std::unique_ptr<engine::Runtime> runtime;
  engine::services::FakeAdMediation* network = nullptr;
  crosspromo_test::FakeCrossPromo* crossPromo = nullptr;
};

TEST_F(SceneFlowTest, APanelSwitchHappensBehindTheCoveredScreenAndPressesWaitForTheFadeIn) {
  OpenMainScene();
  ASSERT_TRUE(engine::UI::Press("PlayButton"));
  EXPECT_FALSE(Shown(Screens()->GamePlay)) << "nothing changes before the screen is covered";

  // Stays at -1 until the switch is seen, which also makes the check after the loop fail if it
  // never comes.
  int switchFrame = -1;
  float last = 0;
  // Three fade halves are more than enough for the cover, so a switch that never happens ends the
  // loop instead of hanging it.
  for (int frame = 1; frame <= 3 * FadeFrames() && switchFrame < 0; ++frame) {
    runtime->Step();
    EXPECT_GE(Alpha(), last) << frame;
    last = Alpha();
    EXPECT_THAT(engine::UI::PressableNames(), Not(Contains("PlayButton"))) << "the fader takes presses, " << frame;
    if (Shown(Screens()->GamePlay)) {
      switchFrame = frame;
      // Checked in the very frame of the switch: the old panel must not be seen leaving, so the
      // screen has to be fully covered by then.
      EXPECT_FLOAT_EQ(Alpha(), 1);
      EXPECT_FALSE(Shown(Screens()->MainMenu));
    }
  }
  // One frame of tolerance either way, for the frame in which the animation starts or ends.
  EXPECT_NEAR(switchFrame, FadeFrames(), 1);

  int clearFrame = -1;
  for (int frame = 1; frame <= 3 * FadeFrames() && clearFrame < 0; ++frame) {
    runtime->Step();
    // `last` still holds the 1 of the covered screen, so from here the fader may only become
    // clearer.
    EXPECT_LE(Alpha(), last) << frame;
    last = Alpha();
    if (Alpha() == 0) {
      clearFrame = frame;
    } else {
      // PauseButton is on the new panel, which is already active, so only the fader can be keeping
      // it from being pressed.
      EXPECT_THAT(engine::UI::PressableNames(), Not(Contains("PauseButton"))) << frame;
    }
  }
  EXPECT_NEAR(clearFrame, FadeFrames(), 1);
  EXPECT_THAT(engine::UI::PressableNames(), Contains("PauseButton"));
  // The action that was waiting for the cover must be dropped once it has run, or the next fade
  // would carry it out again.
  EXPECT_TRUE(FadeSystem::Instance()->OnSceneLoaded.Empty());
}

// Both requests come within one fade-out. The later one replaces the action to carry out, while
// the fade that is already running goes on.
TEST_F(SceneFlowTest, ASecondRequestBeforeTheScreenIsCoveredIsTheOneCarriedOut) {
  struct Case {
    const char* name;
    std::function<void(DAZ_InterfaceController&)> first, second;
    bool gamePlayShown;
    bool reloaded;
  };
  const Case cases[] = {
      {"two panel switches", [](auto& s) { s.StartPlayerSelection(); }, [](auto& s) { s.StartGamePlay(); }, true,
       false},
      {"a reload, then a panel switch", [](auto& s) { s.ReloadScene(); }, [](auto& s) { s.StartGamePlay(); }, true,
       false},
      {"a panel switch, then a reload", [](auto& s) { s.StartGamePlay(); }, [](auto& s) { s.ReloadScene(); }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    OpenMainScene();
    // Each loaded scene has its own handle, so comparing handles tells a reload from a panel
    // switch within the same scene.
    const int scene = engine::SceneManager::GetActiveScene()->handle();
    c.first(*Screens());
    // Half a fade-out: the screen is partly covered, and the first request has not been carried
    // out yet.
    runtime->Run(FadeFrames() / 2);
    c.second(*Screens());
    // The fade-out is not started over: the screen clears on time.
    runtime->Run(FadeFrames() / 2 + FadeFrames() + 3);
    EXPECT_FLOAT_EQ(Alpha(), 0);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->handle() != scene, c.reloaded);
    EXPECT_EQ(Shown(Screens()->GamePlay), c.gamePlayShown);
    // After a reload the scene opens on its menu, so the menu is shown exactly when the gameplay
    // is not.
    EXPECT_EQ(Shown(Screens()->MainMenu), !c.gamePlayShown);
    EXPECT_FALSE(Shown(Screens()->PlayerSelection));
    EXPECT_TRUE(FadeSystem::Instance()->OnSceneLoaded.Empty());
  }
}

TEST_F(SceneFlowTest, WithoutFadeTransitionsPanelsSwitchAtOnceAndReloadsHaveNoFade) {
  DAZSettings::Instance().FadeTransition = false;
  OpenMainScene();
  Screens()->StartGamePlay();
  EXPECT_TRUE(Shown(Screens()->GamePlay));
  EXPECT_FALSE(Shown(Screens()->MainMenu));
  // The panel named here is the one to hide; the menu is shown in its place.
  Screens()->StartMainMenu(Scenes::GamePlay);
  EXPECT_TRUE(Shown(Screens()->MainMenu));
  EXPECT_FALSE(Shown(Screens()->GamePlay));
  Screens()->StartMainMenu(Scenes::MainMenu);  // nothing to go back from
  EXPECT_TRUE(Shown(Screens()->MainMenu));

  // Reloading is checked apart from the panels because it loads a scene and could bring a fade in
  // with it.
  const int scene = engine::SceneManager::GetActiveScene()->handle();
  Screens()->ReloadScene();
  runtime->Step();
  EXPECT_NE(engine::SceneManager::GetActiveScene()->handle(), scene);
  // Two halves cover the whole time a fade would take, so one that started late would still be
  // noticed.
  for (int frame = 0; frame < 2 * FadeFrames(); ++frame) {
    runtime->Step();
    ASSERT_EQ(Alpha(), 0) << frame;
  }
  EXPECT_TRUE(FadeSystem::Instance()->fadeAnim->IsInState("Idle"));
}

TEST_F(SceneFlowTest, EverySwitchAndReloadResumesNormalTime) {
  const struct {
    const char* name;
    std::function<void(DAZ_InterfaceController&)> call;
  } calls[] = {
      {"StartGamePlay", [](auto& s) { s.StartGamePlay(); }},
      {"StartPlayerSelection", [](auto& s) { s.StartPlayerSelection(); }},
      {"StartMainMenu", [](auto& s) { s.StartMainMenu(Scenes::PlayerSelection); }},
      {"ReloadGamePlay(false)", [](auto& s) { s.ReloadGamePlay(false); }},
      {"ReloadMainMenu(false)", [](auto& s) { s.ReloadMainMenu(false); }},
      {"ReloadGamePlay(true)", [](auto& s) { s.ReloadGamePlay(true); }},
      {"ReloadMainMenu(true)", [](auto& s) { s.ReloadMainMenu(true); }},
      {"ReloadScene", [](auto& s) { s.ReloadScene(); }},
  };
  for (bool fade : {true, false})
    for (const auto& c : calls) {
      SCOPED_TRACE(std::string(c.name) + (fade ? " with fades" : " without fades"));
      Restart();
      DAZSettings::Instance().FadeTransition = fade;
      OpenMainScene();
      // Paused first, as from a pause menu, so that each call has a stopped or slowed clock to set
      // right.
      engine::Time::SetTimeScale(DAZSettings::GetPauseTimeScale());
      c.call(*Screens());
      // Checked without running a frame: normal time returns with the request itself, also when
      // the switch has to wait for a fade.
      EXPECT_FLOAT_EQ(engine::Time::timeScale(), DAZSettings::GetDefaultTimeScale());
    }
}

TEST_F(SceneFlowTest, FadesRunOnRealTimeWhileTheGameIsPaused) {
  OpenMainScene();
  Screens()->StartGamePlay();
  // Paused only after the request, since StartGamePlay sets the time scale back to normal.
  engine::Time::SetTimeScale(DAZSettings::GetPauseTimeScale());
  // One half out, one half in and two frames to spare; a fade that followed the game's clock would
  // not get through in that time.
  runtime->Run(2 * FadeFrames() + 2);
  EXPECT_TRUE(Shown(Screens()->GamePlay));
  EXPECT_FLOAT_EQ(Alpha(), 0);
}

TEST_F(SceneFlowTest, ReloadingTheGamePlayPanelInPlaceRestartsIt) {
  for (bool fade : {true, false}) {
    SCOPED_TRACE(fade ? "with fades" : "without fades");
    Restart();
    DAZSettings::Instance().FadeTransition = fade;
    OpenMainScene();
    Screens()->StartGamePlay();
    // Three halves leave one to spare after the fade out and in, so the probe is read when nothing
    // is moving any more.
    runtime->Run(3 * FadeFrames());
    auto* probe = Screens()->GamePlay->GetComponent<PanelProbe>();
    // The panel is inactive in the scene text, so its only activation so far is the one by
    // StartGamePlay.
    ASSERT_EQ(probe->enables, 1);
    const int scene = engine::SceneManager::GetActiveScene()->handle();

    Screens()->ReloadGamePlay(false);
    runtime->Run(3 * FadeFrames());
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->handle(), scene);
    // One more disable and one more enable show that the panel was switched off and on again. A
    // panel simply left active would keep the counts at 0 and 1.
    EXPECT_EQ(probe->disables, 1);
    EXPECT_EQ(probe->enables, 2);
    EXPECT_TRUE(Shown(Screens()->GamePlay));
  }
}

TEST_F(SceneFlowTest, AReplayRequestOpensTheGamePlayOnceAndTheNextReloadOpensTheMenu) {
  OpenMainScene();
  // A reference that turns false when its object is destroyed, which shows that the reload really
  // replaced the controller.
  engine::Ref<DAZ_InterfaceController> first = Screens();
  GameManager::Instance().ReloadGame = true;
  Screens()->ReloadGamePlay(true);
  runtime->Run(3 * FadeFrames());
  EXPECT_FALSE(first);
  ASSERT_TRUE(Screens()) << "the reloaded scene's controller takes over";
  EXPECT_TRUE(Shown(Screens()->GamePlay));
  EXPECT_FALSE(Shown(Screens()->MainMenu));
  EXPECT_FALSE(Shown(Screens()->PlayerSelection));
  // The request is used up by the opening, which is why the second reload below ends on the menu.
  EXPECT_FALSE(GameManager::Instance().ReloadGame);

  Screens()->ReloadGamePlay(true);
  runtime->Run(3 * FadeFrames());
  EXPECT_TRUE(Shown(Screens()->MainMenu));
  EXPECT_FALSE(Shown(Screens()->GamePlay));
}

TEST_F(SceneFlowTest, TheSceneOpensOnTheMenuOrTheReplayUnlessItKeepsItsOwnActivation) {
  // The first two columns go in and the last three are expected. With `keep` set both panels stay
  // as they were, here off, and a replay request is left standing for a later scene.
  const struct {
    bool reload, keep;
    bool menu, gamePlay, reloadAfter;
  } cases[] = {
      {false, false, true, false, false},
      {true, false, false, true, false},
      {false, true, false, false, false},
      {true, true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "ReloadGame " << c.reload << ", DontOverrideActivation " << c.keep);
    Restart();
    engine::SceneManager::CreateScene("GamePlay");
    GameManager::Instance().ReloadGame = c.reload;
    auto* menu = engine::GameObject::Create("MainMenu");
    // All panels start inactive, so whichever is active at the end was switched on by the
    // controller.
    menu->SetActive(false);
    auto* players = engine::GameObject::Create("PlayerSelection");
    players->SetActive(false);
    auto* game = engine::GameObject::Create("GamePlay");
    game->SetActive(false);
    auto* holder = engine::GameObject::Create("InterfaceController");
    // The holder is inactive while its component is added and its fields are set. The controller
    // starts only when the holder is switched on below, and then finds everything in place.
    holder->SetActive(false);
    auto* screens = holder->AddComponent<DAZ_InterfaceController>();
    screens->DontOverrideActivation = c.keep;
    screens->MainMenu = menu;
    screens->PlayerSelection = players;
    screens->GamePlay = game;
    holder->SetActive(true);
    EXPECT_EQ(DAZ_InterfaceController::Instance(), screens);
    EXPECT_EQ(menu->activeSelf(), c.menu);
    EXPECT_EQ(game->activeSelf(), c.gamePlay);
    EXPECT_FALSE(players->activeSelf());
    EXPECT_EQ(GameManager::Instance().ReloadGame, c.reloadAfter);
  }
}

TEST_F(SceneFlowTest, PortraitScreensGetThePortraitFader) {
  using O = engine::ScreenOrientation;
  const struct {
    O orientation;
    const char* fader;
  } cases[] = {
      {O::Portrait, "Fader (Portrait)(Clone)"},       {O::PortraitUpsideDown, "Fader (Portrait)(Clone)"},
      {O::LandscapeLeft, "Fader (Landscape)(Clone)"}, {O::LandscapeRight, "Fader (Landscape)(Clone)"},
      {O::AutoRotation, "Fader (Landscape)(Clone)"},  {O::Unknown, "Fader (Landscape)(Clone)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fader);
    Restart(c.orientation);
    engine::SceneManager::CreateScene("Test");
    // Capturing starts before the first call to Instance(), which builds the system, so a
    // complaint while loading the fader would be caught.
    engine::LogCapture log;
    FadeSystem* fade = FadeSystem::Instance();
    ASSERT_TRUE(fade && fade->fadeAnim);
    EXPECT_FALSE(log.Contains(engine::LogLevel::Error, ""));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, ""));
    // A single child means that only the fader for this orientation was made, and not both.
    ASSERT_EQ(fade->transform()->Children().size(), 1u);
    EXPECT_EQ(fade->transform()->Children()[0]->gameObject()->name(), c.fader);
    EXPECT_FLOAT_EQ(fade->fadeAnim->speed, DAZSettings::GetFadeSpeed());
    EXPECT_FLOAT_EQ(Alpha(), 0);
  }
}

TEST_F(SceneFlowTest, OneFadeSystemOutlivesTheScenesAndLaterCopiesRemoveThemselves) {
  OpenMainScene();
  FadeSystem* fade = FadeSystem::Instance();
  // Kept as a reference that turns false with its object, so the disappearance of the copy can be
  // checked afterwards.
  engine::Ref<engine::GameObject> copy = engine::GameObject::Create("FadeSystem");
  copy->AddComponent<FadeSystem>();
  runtime->Step();
  EXPECT_FALSE(copy);
  EXPECT_EQ(engine::FindObjectsOfType<FadeSystem>().size(), 1u);

  FadeSystem::Instance()->LoadScene("MainMenu");
  runtime->Run(3 * FadeFrames());
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "MainMenu");
  // The same object as before the load, so the fade that covered the old scene could go on to
  // uncover the new one.
  EXPECT_EQ(FadeSystem::Instance(), fade);
  EXPECT_FLOAT_EQ(Alpha(), 0);
}

TEST_F(SceneFlowTest, TheSplashPlaysItsSoundAndOpensTheMainSceneBehindTheFadeAfterItsWait) {
  for (bool fade : {true, false}) {
    SCOPED_TRACE(fade ? "with fades" : "without fades: the splash still fades");
    Restart();
    // The setting governs the main scene's switches; the splash has to fade in both cases.
    DAZSettings::Instance().FadeTransition = fade;
    Open("SplashScreen");
    auto* splash = engine::FindObjectOfType<DAZ_SplashScreen>();
    ASSERT_TRUE(splash);
    const float wait = splash->WaitTime;
    EXPECT_FLOAT_EQ(wait, 3);
    EXPECT_TRUE(SaveData::Instance());
    DAZ_SFXController* sfx = DAZ_SFXController::Instance();
    ASSERT_TRUE(sfx);
    EXPECT_EQ(sfx->SFXAudioSource->clip.get(), sfx->SplashScreen.get());
    EXPECT_TRUE(sfx->SFXAudioSource->isPlaying());

    // Open has already run one frame, so 3 * 60 - 2 more make 179, the last one before the three
    // seconds are over.
    runtime->Run(static_cast<int>(wait * 60) - 2);
    EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "SplashScreen");
    EXPECT_FLOAT_EQ(Alpha(), 0);

    ASSERT_TRUE(RunUntil([] { return engine::SceneManager::GetActiveScene()->name() == "GamePlay"; }, 60));
    EXPECT_FLOAT_EQ(Alpha(), 1) << "the main scene opens behind the covered screen";
    // The wait plus one fade-out: at a fade speed of 1 that is 3.5 seconds. Restart began a new
    // run, so the clock counts from its start.
    EXPECT_NEAR(engine::Time::time(), wait + 0.5f / DAZSettings::GetFadeSpeed(), 0.05f);
    runtime->Run(FadeFrames() + 2);
    EXPECT_FLOAT_EQ(Alpha(), 0);
    EXPECT_TRUE(Shown(Screens()->MainMenu));
    // The sound controller made in the splash scene must live on in the main scene.
    EXPECT_EQ(DAZ_SFXController::Instance(), sfx);
  }
}

TEST_F(SceneFlowTest, TheShippedLoadingScreenFillsItsBarAndActivatesTheNextSceneBehindAFade) {
  InstallAds();
  GameManager::Instance().NextSceneToLoad = Scenes::GamePlay;
  Open("LoadingScreen");
  // The interstitial stops the game's time, and the load would wait behind it for as long as it is
  // open.
  CloseNetworkAd();
  auto* screen = engine::FindObjectOfType<DAZ_LoadingScreen>();
  ASSERT_TRUE(screen && screen->LoadingBar && screen->LoadingIcon && screen->LoadingBarFill);
  EXPECT_EQ(screen->LoadingType, DAZ_LoadingScreen::LoadingTypes::Bar);
  EXPECT_FLOAT_EQ(screen->DelayTime, 3);
  EXPECT_TRUE(screen->LoadingBar->activeSelf());
  EXPECT_FALSE(screen->LoadingIcon->activeSelf());

  // The fill and the loader go away with their scene, so both are held by references that notice
  // it. The plain `screen` pointer may be used only while `loader` still holds.
  engine::Ref<engine::Image> fill = screen->LoadingBarFill.get();
  engine::Ref<DAZ_LoadingScreen> loader = screen;
  float last = 0, activatedAt = -1;
  // Ends when the scene has been replaced; the 20 seconds only keep a load that never finishes
  // from running on.
  while (loader && engine::Time::time() < 20) {
    runtime->Step();
    // The step may have removed the loading scene, so this has to come before anything on the
    // screen is read.
    if (!loader) break;
    const float now = engine::Time::time();
    if (now < screen->DelayTime) {
      ASSERT_EQ(fill->fillAmount, 0) << now;
    }
    ASSERT_GE(fill->fillAmount, last) << now;
    // While the last value was below 0.8, the next may reach 0.9 at most. A jump from there to a
    // full bar would show that the bar does not creep.
    if (last < 0.8f) {
      ASSERT_LE(fill->fillAmount, 0.9f) << "the bar creeps towards the held-back progress, " << now;
    }
    last = fill->fillAmount;
    if (Alpha() > 0) {
      ASSERT_TRUE(screen->LevelLoadComplete) << "no fade before the bar is full, " << now;
    }
    // Notes only the first frame in which the load is complete; the loader stays for about another
    // second after that.
    if (screen->LevelLoadComplete && activatedAt < 0) {
      activatedAt = now;
      EXPECT_GE(fill->fillAmount, 0.98f);
    }
  }
  ASSERT_GT(activatedAt, 0);
  EXPECT_GT(activatedAt, 5.0f) << "about two seconds of creeping after the three-second delay";
  EXPECT_LT(activatedAt, 7.0f);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "GamePlay");
  EXPECT_NEAR(engine::Time::time() - activatedAt, 1.0f, 0.1f) << "the held-back scene takes over a second later";
}

TEST_F(SceneFlowTest, TheChosenIndicatorShowsAndEitherOneCompletesTheLoad) {
  using T = DAZ_LoadingScreen::LoadingTypes;
  for (T type : {T::Bar, T::Icon}) {
    SCOPED_TRACE(type == T::Bar ? "bar" : "icon");
    Restart();
    InstallAds();
    GameManager::Instance().NextSceneToLoad = Scenes::MainMenu;
    // A short delay and the chosen indicator are all that differ from the shipped screen's
    // behaviour checked above.
    WriteScene("Loading", LoadingScene(type, 0.5f));
    Open("Loading");
    CloseNetworkAd();
    auto* screen = engine::FindObjectOfType<DAZ_LoadingScreen>();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->LoadingBar->activeSelf(), type == T::Bar);
    EXPECT_EQ(screen->LoadingIcon->activeSelf(), type == T::Icon);
    // Nothing is filled in the first frame, because the delay of half a second has only begun.
    EXPECT_EQ(screen->LoadingBarFill->fillAmount, 0);
    EXPECT_TRUE(RunUntil([] { return engine::SceneManager::GetActiveScene()->name() == "MainMenu"; }));
  }
}

TEST_F(SceneFlowTest, TheLoadingScreenShowsItsPlacementAndAlwaysTheNativeAd) {
  const std::string warning = "DaviRozIda: Placement not defined for LoadingScreen in DAZSettings !";
  // The last case repeats the missing placement with logging off, where the warning must stay out
  // but the ads must behave the same.
  const struct { bool placement, logs; } cases[] = {{true, true}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "placement " << c.placement << ", logs " << c.logs);
    Restart();
    InstallAds();
    SharedUtils::EnableLogs() = c.logs;
    auto& placements = DAZSettings::Instance().AdPlacement;
    // The project's own entry is removed first, so the list holds exactly one placement for this
    // screen or none, whatever the settings contain.
    std::erase_if(placements, [](const AdPlacements& p) { return p.PlacementName == PlacementNames::LoadingScreen; });
    if (c.placement) placements.emplace_back(true, PlacementNames::LoadingScreen, PlacementTypes::Network);
    GameManager::Instance().NextSceneToLoad = Scenes::MainMenu;
    WriteScene("Loading", LoadingScene(DAZ_LoadingScreen::LoadingTypes::Bar, 0));
    // Created before the scene opens, because the warning comes while the screen starts.
    engine::LogCapture log;
    Open("Loading");

    EXPECT_EQ(log.Contains(warning), !c.placement && c.logs);
    EXPECT_EQ(std::count(network->calls.begin(), network->calls.end(), "ShowInterstitial()"), c.placement ? 1 : 0);
    EXPECT_THAT(crossPromo->calls, Contains("ShowNativeAd"));
    // The native ad is checked twice: still up after the first frame here, and taken away once the
    // next scene is there.
    EXPECT_THAT(crossPromo->calls, Not(Contains("DestroyAd NATIVE")));
    EXPECT_EQ(VeltoInteractive::Shared::AdBreak::IsOn(), c.placement) << "the load waits under the ad";
    CloseNetworkAd();

    ASSERT_TRUE(RunUntil([] { return engine::SceneManager::GetActiveScene()->name() == "MainMenu"; }));
    EXPECT_THAT(crossPromo->calls, Contains("DestroyAd NATIVE")) << "hidden before the next scene";
    EXPECT_THAT(network->calls, Contains("DestroyBanner()"));
  }
}

TEST_F(SceneFlowTest, ActivatingTheGamePlaySwitchesToItsMusic) {
  for (Scenes next : {Scenes::GamePlay, Scenes::MainMenu}) {
    SCOPED_TRACE(VeltoInteractive::EnumName(next));
    Restart();
    InstallAds();
    GameManager::Instance().NextSceneToLoad = next;
    WriteScene("Loading", LoadingScene(DAZ_LoadingScreen::LoadingTypes::Bar, 0));
    Open("Loading");
    CloseNetworkAd();
    ASSERT_TRUE(engine::Instantiate(engine::LoadPrefab("Audio/SFXController")));
    runtime->Step();
    DAZ_SFXController* sfx = DAZ_SFXController::Instance();
    ASSERT_TRUE(sfx);
    // Menu music is running beforehand, so the check at the end can tell a switch from a source
    // that never changed.
    sfx->PlayMusicLoop(SoundType::MenusMusic);

    engine::Ref<DAZ_LoadingScreen> loader = engine::FindObjectOfType<DAZ_LoadingScreen>();
    // Completion comes before the loader is destroyed, so it can still be read here; the next wait
    // is the one that sees it go.
    ASSERT_TRUE(RunUntil([&] { return loader->LevelLoadComplete; }));
    const bool gamePlay = next == Scenes::GamePlay;
    // Only a load of the gameplay clears this flag, so the menu as next scene serves as the
    // opposite case.
    EXPECT_EQ(sfx->Initialized, !gamePlay);
    // The switch goes on after the loading screen has gone.
    ASSERT_TRUE(RunUntil([&] { return !loader; }));
    // 90 frames are one and a half seconds, time for the change of music to finish and the volume
    // to arrive at its final level.
    runtime->Run(90);
    EXPECT_EQ(sfx->BGAudioSource->clip.get(), gamePlay ? sfx->GamePlayMusic.get() : sfx->MenusMusic.get());
    EXPECT_TRUE(sfx->BGAudioSource->isPlaying());
    if (gamePlay) {
      EXPECT_NEAR(sfx->BGAudioSource->volume, sfx->GamePlayVolume, 0.02f);
    }
  }
}

}  // namespace
