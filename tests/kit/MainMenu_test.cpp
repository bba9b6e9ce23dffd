// The shipped main-menu panel in a small main scene: its ads on the first and
// later menus of a launch, the buttons' wiring and sounds, the links of each
// store, sharing, and resetting the progress.
#include "kit/DAZ_MainMenu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crosspromo/AdsManager.h"
#include "crosspromo/VeltoAds.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/FakeNativeServices.h"
#include "engine/storage/Files.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Selectable.h"
#include "shared/DAZSettings.h"
#include "kit/DAZ_InterfaceController.h"
#include "kit/DAZ_SFXController.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EM_PrivacyConsent.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/Inventory.h"
#include "kit/DAZ_StoreManager.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ReturningPlayer.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using namespace VeltoInteractive::DaviRozIda;
using engine::services::FakeNativeServices;
using engine::services::ShareResult;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::Platforms;
using VeltoInteractive::Shared::SharedUtils;

// Each test starts from the objects that outlive a scene, made in the constructor, and then calls
// Open for the menu itself. In between it can change the settings or the save data, which is how
// the tests without a placement or with a given balance get their start.
class MainMenuTest : public ::testing::Test {
 protected:
  MainMenuTest() {
    engine::Screen::SetResolution(1280, 720);
    // Links land in `opened` instead of a browser, so a test can compare the exact addresses and
    // their order.
    engine::Application::SetUrlOpener(std::make_unique<sr_test::RecordingOpener>(opened));
    engine::SceneManager::CreateScene("Splash");
    // Several tests count or look for logged lines, and the ad messages are written only while
    // logging is on.
    SharedUtils::EnableLogs() = true;
    DAZSettings& settings = DAZSettings::Instance();
    settings.EnableAdvertisements = true;
    settings.EnableCrossPromo = true;
    // Without fades a panel switch is done within the call, so the single frame that Press runs is
    // enough before checking the result.
    settings.FadeTransition = false;
    settings.Platform = Platforms::Google;
    settings.AdPlacement = {AdPlacements(true, PlacementNames::MainMenu, PlacementTypes::Network)};

    // The persistent objects of a launch, as the splash scene leaves them.
    auto [started, fake] = sr_test::StartMediation();
    wrapper = started;
    crossPromo = fake;
    engine::Instantiate(engine::LoadPrefab("Audio/SFXController"));
    runtime.Step();
    sfx = DAZ_SFXController::Instance();
  }

  // Opens the main scene with the shipped menu; `menuFields` overrides fields of its DAZ_MainMenu.
  void Open(engine::Json menuFields = engine::Json::object()) {
    // The menu, its settings screen and the three panels refer to each other by object name.
    // SoundSettings, PlayerSelection and GamePlay are bare objects here, enough to see which one
    // is active.
    engine::Json scene = engine::Json::parse(R"({"objects": [
      {"name": "SoundSettings"},
      {"prefab": "Prefabs/UI/MainMenu", "name": "MainMenu",
       "components": [{"type": "DAZ_MainMenu", "SettingsScreen": "SoundSettings"}]},
      {"name": "PlayerSelection", "active": false},
      {"name": "GamePlay", "active": false},
      {"name": "InterfaceController", "components": [{"type": "DAZ_InterfaceController",
        "MainMenu": "MainMenu", "PlayerSelection": "PlayerSelection", "GamePlay": "GamePlay"}]}
    ]})");
    // Index 1 is the MainMenu entry and its component 0 the DAZ_MainMenu, so this line must follow
    // any reordering of the list above. The update replaces or adds only the given keys:
    // {"hasMusic": false} leaves SettingsScreen in place.
    scene["objects"][1]["components"][0].update(menuFields);
    engine::SceneManager::LoadSceneFromJson("GamePlay", scene);
    runtime.Step();
    menu = engine::FindObjectOfType<DAZ_MainMenu>();
    // A fatal assertion needs a function returning void, which is why the menu is handed over in a
    // field and not as a result.
    ASSERT_TRUE(menu);
  }

  static engine::GameObject* Find(const char* name) { return engine::GameObject::Find(name); }
  // An object that cannot be found counts as not active, the same as one that is switched off
  // itself or through a parent.
  static bool Active(const char* name) {
    engine::GameObject* go = Find(name);
    return go && go->activeInHierarchy();
  }
  // Fails the test when the button is hidden, covered or missing, then runs one frame so that the
  // effects of the press are in place for the checks.
  void Press(const char* button) {
    ASSERT_TRUE(engine::UI::Press(button)) << button << " cannot be pressed";
    runtime.Step();
  }

  // What the menu asked of the network and the cross-promotion system since the last call.
  std::vector<std::string> AdCalls() {
    // Network calls come first and cross-promotion calls after them, whatever their order in time.
    // An expected list therefore proves the order within each system, but not between the two.
    // Both records are emptied, so every call reports only what is new.
    std::vector<std::string> calls = network.calls;
    calls.insert(calls.end(), crossPromo->calls.begin(), crossPromo->calls.end());
    network.calls.clear();
    crossPromo->calls.clear();
    return calls;
  }

  // Members are built from top to bottom: the runtime takes its data directory from the folder,
  // and the folder is removed only after the runtime is gone.
  sr_test::TempFolder folder;
  engine::Runtime runtime{{.dataDir = folder.path() / "data", .assetsDir = SR_TEST_ASSETS_DIR}};
  std::vector<std::string> opened;
  sr_test::ReturningPlayer recorded;
  // This reference and the next one point into `recorded`, which must stay declared above them.
  engine::services::FakeAdMediation& network = recorded.network;
  FakeNativeServices& native = recorded.native;
  engine::LogCapture log;
  DaroRorazarad* wrapper = nullptr;
  crosspromo_test::FakeCrossPromo* crossPromo = nullptr;
  DAZ_SFXController* sfx = nullptr;
  DAZ_MainMenu* menu = nullptr;
};

TEST_F(MainMenuTest, TheFirstMenuOfALaunchHasNoPlacementAdAndEveryLaterOneHasIt) {
  // Time is slowed first, so the 1.0 checked below can only come from opening the menu.
  engine::Time::SetTimeScale(0.01f);
  Open();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
  // The banner is shown even on the first menu; only the interstitial is held back.
  EXPECT_THAT(AdCalls(), ElementsAre("DisplayBanner()", "ShowIconAd", "ShowVideoAd"));
  EXPECT_FALSE(GameManager::Instance().FirstLaunch);
  ASSERT_TRUE(SaveData::Instance()) << "the menu initialises the game";

  // Leaving the menu takes the icon and the video away.
  Press("PlayButton");
  EXPECT_THAT(AdCalls(), ElementsAre("DestroyAd ICON", "DestroyAd VIDEO"));

  // Two rounds show that the interstitial comes on every later menu and not just on the second
  // one.
  for (int again = 0; again < 2; ++again) {
    // The argument names the panel being left, here the one that PlayButton opened.
    DAZ_InterfaceController::Instance()->StartMainMenu(Scenes::GamePlay);
    EXPECT_THAT(AdCalls(), ElementsAre("ShowInterstitial()", "DisplayBanner()", "ShowIconAd", "ShowVideoAd"));
    Press("PlayButton");
    // Drops the two DestroyAd calls of leaving the menu, which would otherwise stand at the head
    // of the next round's list.
    AdCalls();
  }
  // One line for each of the two later menus: the first menu skips the placement and logs nothing
  // for it.
  EXPECT_EQ(log.Count("DaviRozIda: Show Advertisement Called ----------> Placement Name : MainMenu"), 2);
}

TEST_F(MainMenuTest, WithoutAPlacementTheMenuWarnsAndStillShowsTheCrossPromotion) {
  // The list still holds a placement, but for another screen, so the menu has to look for its own
  // name and not merely for an empty list.
  DAZSettings::Instance().AdPlacement = {AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Network)};
  Open();
  EXPECT_TRUE(log.Contains("DaviRozIda: Placement not defined for MainMenu in DAZSettings !"));
  // The banner belongs to the placement as well, so neither DisplayBanner() nor ShowInterstitial()
  // appears.
  EXPECT_THAT(AdCalls(), ElementsAre("ShowIconAd", "ShowVideoAd"));
  // The free first menu is still to come.
  EXPECT_TRUE(GameManager::Instance().FirstLaunch);
}

TEST_F(MainMenuTest, IconAndVideoCanBeSwitchedOffOneByOne) {
  struct Case {
    bool icon, video;
    std::vector<std::string> shown;
  };
  // Both switched on is the default and is covered by the first test, so only the other three
  // combinations are listed.
  const Case cases[] = {{false, false, {}}, {true, false, {"ShowIconAd"}}, {false, true, {"ShowVideoAd"}}};
  for (const Case& c : cases) {
    // All cases share one launch. The first one uses up the free menu, so the later ones also ask
    // for an interstitial.
    Open({{"EnableIconAd", c.icon}, {"EnableVideoAd", c.video}});
    std::vector<std::string> crossPromotion;
    // Keeps only the house ads. For the icon-only case ShowInterstitial() is excluded by name and
    // DisplayBanner() by its prefix, which leaves ShowIconAd.
    for (const std::string& call : AdCalls())
      if (call.starts_with("Show") && call != "ShowInterstitial()") crossPromotion.push_back(call);
    EXPECT_EQ(crossPromotion, c.shown) << c.icon << c.video;
  }
}

TEST_F(MainMenuTest, PlayAndPlayersSwitchPanelsAndTheMenuMusicRuns) {
  Open();
  ASSERT_TRUE(sfx);
  EXPECT_TRUE(sfx->BGAudioSource->isPlaying());
  EXPECT_EQ(sfx->BGAudioSource->clip.get(), sfx->MenusMusic.get());

  Press("PlayButton");
  EXPECT_FALSE(Active("MainMenu"));
  EXPECT_TRUE(Active("GamePlay"));
  // PlayersButton sits on the menu, which the press on PlayButton has just hidden, so the menu
  // must be brought back first.
  DAZ_InterfaceController::Instance()->StartMainMenu(Scenes::GamePlay);
  Press("PlayersButton");
  EXPECT_FALSE(Active("MainMenu"));
  EXPECT_TRUE(Active("PlayerSelection"));
}

TEST_F(MainMenuTest, WithoutMusicTheMenuLeavesTheMusicSourceAlone) {
  // The sound controller already exists from the constructor and plays no music by itself, so a
  // silent source shows that the menu did not start it.
  Open({{"hasMusic", false}});
  EXPECT_FALSE(sfx->BGAudioSource->isPlaying());
}

TEST_F(MainMenuTest, SettingsAndExitScreensStartClosedAndTheExitQuestionComesBeforeQuitting) {
  Open();
  EXPECT_FALSE(Active("SoundSettings"));
  EXPECT_FALSE(Active("ExitScreen"));

  Press("SettingsButton");
  EXPECT_TRUE(Active("SoundSettings"));
  // Closed through the method because the settings screen in this scene is a bare object without a
  // close button.
  menu->CloseSettingsScreen();
  EXPECT_FALSE(Active("SoundSettings"));

  Press("QuitButton");
  EXPECT_TRUE(Active("ExitScreen"));
  EXPECT_THAT(engine::UI::PressableNames(), Not(Contains("PlayButton"))) << "the question covers the menu";
  Press("ExitNoButton");
  EXPECT_FALSE(Active("ExitScreen"));
  // Answering No must only close the question; the quit request is expected after Yes alone.
  EXPECT_FALSE(engine::Application::IsQuitting());

  Press("QuitButton");
  Press("ExitYesButton");
  EXPECT_TRUE(engine::Application::IsQuitting());
}

TEST_F(MainMenuTest, OnlyTheNavigationButtonsPlayTheButtonSound) {
  // The panel that has to be open before the button of a case can be reached.
  enum Screen { Menu, Exit, Reset };
  struct Case {
    const char* button;
    Screen screen;
    bool sound;
  };
  // ExitYesButton stands last because pressing it makes the application quit.
  const Case cases[] = {
      {"PlayButton", Menu, true},          {"PlayersButton", Menu, true},      {"SettingsButton", Menu, true},
      {"QuitButton", Menu, true},          {"ExitNoButton", Exit, true},       {"MoreGamesButton", Menu, true},
      {"RateButton", Menu, false},         {"ShareButton", Menu, false},       {"FacebookButton", Menu, false},
      {"YoutubeButton", Menu, false},      {"PrivacyButton", Menu, false},     {"ResetButton", Exit, true},
      {"ResetCancelButton", Reset, true},  {"ResetConfirmButton", Reset, true}, {"ExitYesButton", Exit, false},
  };
  Open();
  engine::AudioSource& effects = *sfx->SFXAudioSource;
  for (const Case& c : cases) {
    // Brings the menu back before each case, since PlayButton and PlayersButton leave it hidden
    // for the case that follows.
    DAZ_InterfaceController::Instance()->InitializeController();
    menu->CloseResetScreen();
    if (c.screen == Exit)
      menu->OpenExitScreen();
    else if (c.screen == Reset)
      menu->OpenResetScreen();
    else
      menu->CloseExitScreen();
    // Stopping the source and emptying its clip removes the trace of the previous case. Otherwise
    // the sound of MoreGamesButton could still be found after the silent RateButton.
    effects.Stop();
    effects.clip = {};
    Press(c.button);
    EXPECT_EQ(effects.isPlaying() && effects.clip.get() == sfx->ButtonPress.get(), c.sound) << c.button;
  }
}

TEST_F(MainMenuTest, RatingAndLinksFollowTheStore) {
  // A reference to the shared settings, so it sees the platform changes made in the loop, while
  // the links read through it stay the same.
  const DAZSettings& settings = DAZSettings::Instance();
  struct Case {
    Platforms platform;
    // How many times the native rating request is expected. Google and Apple use it in place of a
    // link, which is why their lists hold no rate link; Amazon opens its page, and UDP does
    // neither.
    int reviews;
    std::vector<std::string> opened;  // rate, more games, Facebook, YouTube
  };
  const Case cases[] = {
      {Platforms::Google, 1, {settings.MoreGames_Google}},
      {Platforms::Apple, 1, {settings.MoreGames_Apple}},
      {Platforms::Amazon, 0, {settings.RateUs_Amazon, settings.MoreGames_Amazon}},
      {Platforms::UDP, 0, {}},
  };
  Open();
  for (const Case& c : cases) {
    // The menu was opened once, before the loop, so the buttons have to read the platform at the
    // time of the press.
    DAZSettings::Instance().Platform = c.platform;
    native.reviewRequests = 0;
    opened.clear();
    Press("RateButton");
    Press("MoreGamesButton");
    Press("FacebookButton");
    Press("YoutubeButton");
    // The social links are the same for every store and come last, in the order of the presses.
    // Amazon thus ends up with four links, Google and Apple with three and UDP with two.
    std::vector<std::string> expected = c.opened;
    expected.push_back(settings.SocialMedia_Facebook);
    expected.push_back(settings.SocialMedia_Youtube);
    EXPECT_EQ(native.reviewRequests, c.reviews) << VeltoInteractive::EnumName(c.platform);
    EXPECT_EQ(opened, expected) << VeltoInteractive::EnumName(c.platform);
  }
}

TEST_F(MainMenuTest, SharingSendsTheStoreLinkAndThanksOnlyWhenShared) {
  // The message is overridden so that the text checked below does not depend on the one in the
  // prefab.
  Open({{"ShareMessage", "Beat my run!"}});
  const std::string product = engine::Application::productName();
  Press("ShareButton");
  ASSERT_EQ(native.shares.size(), 1u);
  EXPECT_EQ(native.shares[0].sheet.Text, product + " - Google Store \nBeat my run!");
  EXPECT_EQ(native.shares[0].sheet.URL, DAZSettings::Instance().RateUs_Google);

  // The test plays the part of the share sheet by calling the completion itself. Closed comes
  // first, so the one alert counted afterwards can only stem from Shared.
  native.shares[0].completion(ShareResult::Closed);
  EXPECT_THAT(native.alerts, IsEmpty());
  native.shares[0].completion(ShareResult::Shared);
  ASSERT_EQ(native.alerts.size(), 1u);
  EXPECT_EQ(native.alerts[0].title, "Share Successfull");
  EXPECT_EQ(native.alerts[0].message, "Thank you for sharing our game.");
  EXPECT_THAT(native.alerts[0].buttons, ElementsAre("Ok"));

  // A UDP build has no store page to link.
  DAZSettings::Instance().Platform = Platforms::UDP;
  Press("ShareButton");
  // The record of shares is not cleared, so the second share is found at index 1.
  ASSERT_EQ(native.shares.size(), 2u);
  EXPECT_EQ(native.shares[1].sheet.Text, product + " - UDP Store \nBeat my run!");
  EXPECT_EQ(native.shares[1].sheet.URL, "UPD RateUs");
}

// A fresh install has no creative yet when its first menu opens.
TEST_F(MainMenuTest, AHouseAdThatBecomesReadyWhileTheMenuIsOpenIsShownThenOnce) {
  using VeltoInteractive::Shared::AdTypes;
  Open();
  // Drops the calls of the opening itself; from here on only the reaction to the events counts.
  AdCalls();
  VeltoAds::OnAdReady().Invoke(AdTypes::ICON);
  EXPECT_THAT(AdCalls(), ElementsAre("ShowIconAd"));
  // One line comes from opening the menu and one from the ad that became ready.
  EXPECT_EQ(log.Count("DaviRozIda: Show Crosspromo Icon Called ---------->"), 2);

  // Once on screen, the ad the show prepared next waits for the show's own turn.
  VeltoAds::OnAdDisplayed().Invoke(AdTypes::ICON);
  VeltoAds::OnAdReady().Invoke(AdTypes::ICON);
  // The menu waits only for its icon and its video, so a ready banner must not lead to a call
  // either.
  VeltoAds::OnAdReady().Invoke(AdTypes::BANNER);
  EXPECT_THAT(AdCalls(), IsEmpty());

  // No video has been reported as displayed yet, so this format is still waiting although the icon
  // is done.
  VeltoAds::OnAdReady().Invoke(AdTypes::VIDEO);
  EXPECT_THAT(AdCalls(), ElementsAre("ShowVideoAd"));

  // Off the menu nothing is shown; back on it, each format waits again.
  Press("PlayButton");
  AdCalls();
  // The video was never reported as displayed, so it is the closed menu that must keep it from
  // being shown.
  VeltoAds::OnAdReady().Invoke(AdTypes::VIDEO);
  EXPECT_THAT(AdCalls(), IsEmpty());
  DAZ_InterfaceController::Instance()->StartMainMenu(Scenes::GamePlay);
  AdCalls();
  // The icon was displayed before the menu was left. That it is shown again proves that the wait
  // starts afresh with each opening.
  VeltoAds::OnAdReady().Invoke(AdTypes::ICON);
  EXPECT_THAT(AdCalls(), ElementsAre("ShowIconAd"));
}

TEST_F(MainMenuTest, HouseAdsTakeNoPressWhileADialogueIsOpenOverTheMenu) {
  Open();
  // Makes a dialogue from its prefab and switches it off, so that it covers nothing until its turn
  // in the loop.
  auto dormant = [](const std::string& path) {
    engine::GameObject* go = engine::Instantiate(engine::LoadPrefab(path));
    go->SetActive(false);
    return go;
  };
  auto* store = engine::Instantiate(engine::LoadPrefab("Prefabs/UI/Store"))->GetComponent<DAZ_StoreManager>();
  runtime.Step();  // the store starts with its window closed
  // The network's full-screen ad shows its panel while an ad is up.
  engine::GameObject* networkAd = engine::Instantiate(engine::LoadPrefab("Resources/Services/DesktopAdPanel"));
  engine::GameObject* dialogues[] = {
      menu->ExitScreen.get(),
      menu->ResetScreen.get(),
      dormant("Audio/SoundSettings"),
      store->StorePanel.get(),
      dormant("Resources/VeltoInteractive/DaroRorazarad/Privacy/Prefabs/Consent-Dialogue (Landscape)"),
      dormant("Resources/Services/AlertDialog"),
      networkAd->transform()->Find("Panel")->gameObject(),
  };
  const char* ads[] = {"IconAd", "VideoAd", "NativeAd", "NativeVideoAd"};
  for (const char* ad : ads) {
    engine::GameObject* view = engine::Instantiate(
        engine::LoadPrefab(std::string("Resources/VeltoInteractive/DaroRorazarad/VeltoAds/Prefabs/Landscape/") + ad));
    auto* install = view->GetComponentInChildren<engine::Button>();
    ASSERT_TRUE(install) << ad;
    int presses = 0;
    install->onClick.AddListener([&] { ++presses; });
    // The rectangle is taken once, before any dialogue opens, so every tap lands on the same spot.
    // A button at x 100 with a width of 200 is tapped at x 200.
    const engine::Rect r = install->GetComponent<engine::RectTransform>()->screenRect();
    auto tap = [&] {
      const engine::Vector2 centre{r.x + r.width / 2, r.y + r.height / 2};
      // A press needs both edges: one frame with the pointer down, the next with it up at the same
      // place.
      for (bool held : {true, false}) {
        engine::Input::SimulatePointer(held, centre);
        runtime.Step();
      }
    };
    // The control tap. Without it a count of zero under a dialogue could also mean that the tap
    // missed the button.
    tap();
    EXPECT_EQ(presses, 1) << ad << " takes a press on the bare menu";
    for (engine::GameObject* dialogue : dialogues) {
      dialogue->SetActive(true);
      presses = 0;
      tap();
      EXPECT_EQ(presses, 0) << ad << " was pressed under " << dialogue->name();
      // Closed again so that the next dialogue has to block the tap alone.
      dialogue->SetActive(false);
    }
    // The listener refers to the local `presses`, and the view would lie under the next one. The
    // extra frame lets the view go before both happen.
    engine::Destroy(view);
    runtime.Step();
  }
}

TEST_F(MainMenuTest, PrivacyOpensTheConsentDialogue) {
  auto* privacy = wrapper->gameObject()->AddComponent<VeltoInteractive::DaroRorazarad::EM_PrivacyConsent>();
  engine::GameObject* dialogue = engine::GameObject::Create("ConsentDialogue");
  // Hung under the wrapper, the dialogue lives through the scene load in Open, as the wrapper
  // does.
  dialogue->transform()->SetParent(wrapper->transform());
  dialogue->SetActive(false);
  privacy->ConsentDialogue = dialogue;
  wrapper->_Privacy = privacy;
  Open();
  Press("PrivacyButton");
  EXPECT_TRUE(dialogue->activeSelf());
}

// The reset button only asks; Cancel loses nothing, Reset loses the coins,
// heroes, items and settings and says so.
TEST_F(MainMenuTest, ResetAsksFirstAndOnlyTheQuestionsResetWipesTheProgress) {
  Open();
  SaveData::Instance()->Coins = 750;
  SaveData::Instance()->MusicVolume = 0.25f;
  SaveData::Instance()->PlayersData = {PlayerData(true), PlayerData(true)};
  DAZ_SaveSystem::SaveProgress();
  // Brings the mixer to the saved 0.25, so that the later change back to 1.0 can be heard as well
  // as read from the save data.
  sfx->LoadDefaultVolumes();
  auto heardMusicVolume = [this] {
    // Starts at a value no volume has, so a parameter the mixer does not fill in cannot pass for a
    // real one.
    float volume = -1;
    sfx->SoundMixer->GetFloat("MusicVolume", volume);
    return volume;
  };
  Inventory::Grant(Inventory::Shield);
  // The whole file is kept as text, so that Cancel can be checked against everything saved and not
  // just the coins.
  const std::string savedBefore = *engine::Files::ReadAll(DAZ_SaveSystem::GetSavePath());

  Press("QuitButton");
  Press("ResetButton");
  ASSERT_TRUE(Active("ResetScreen"));
  EXPECT_FALSE(Active("ExitScreen"));
  EXPECT_EQ(Find("MainMenu/ResetScreen/Panel/Question")->GetComponent<engine::Text>()->text, "Reset all progress?");
  const std::string lost = Find("MainMenu/ResetScreen/Panel/Message")->GetComponent<engine::Text>()->text;
  for (const char* what : {"coins", "heroes", "items", "settings"})
    EXPECT_NE(lost.find(what), std::string::npos) << what;
  EXPECT_EQ(SaveData::Instance()->Coins, 750) << "asking loses nothing";
  // Calls the engine directly because the fixture's Press would fail the test on a button that
  // cannot be pressed.
  EXPECT_FALSE(engine::UI::Press("PlayButton")) << "the question covers the menu";

  Press("ResetCancelButton");
  EXPECT_FALSE(Active("ResetScreen"));
  EXPECT_EQ(SaveData::Instance()->Coins, 750);
  EXPECT_EQ(*engine::Files::ReadAll(DAZ_SaveSystem::GetSavePath()), savedBefore);
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 1);
  EXPECT_FLOAT_EQ(heardMusicVolume(), 0.25f);
  EXPECT_TRUE(native.alerts.empty());

  menu->OpenExitScreen();
  Press("ResetButton");
  Press("ResetConfirmButton");
  EXPECT_FALSE(Active("ResetScreen"));
  EXPECT_EQ(SaveData::Instance()->Coins, 0);
  EXPECT_FLOAT_EQ(SaveData::Instance()->MusicVolume, 1.0f);
  EXPECT_FLOAT_EQ(heardMusicVolume(), 1.0f) << "the default settings are heard at once";
  EXPECT_TRUE(SaveData::Instance()->PlayersData.empty());
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 0);
  // The items are kept in a file of their own, which has to be gone and not merely emptied.
  EXPECT_FALSE(engine::Files::Exists(Inventory::GetPath()));
  ASSERT_EQ(native.alerts.size(), 1u);
  EXPECT_EQ(native.alerts[0].title, "Progress Reset");
  EXPECT_EQ(native.alerts[0].buttons, std::vector<std::string>{"Ok"});
}

TEST_F(MainMenuTest, TheCoinBalanceFollowsEveryChange) {
  // Set before the menu opens: the balance has to survive the menu's start and appear without any
  // later change.
  SaveData::Instance()->Coins = 35;
  Open();
  auto coins = [] { return Find("MainMenu/Coins/CoinsText")->GetComponent<engine::Text>()->text; };
  EXPECT_EQ(coins(), "35");
  SaveData::Instance()->Coins += 10;  // a reward
  // The label is brought up to date by a frame, not by the assignment, so each change is followed
  // by a step.
  runtime.Step();
  EXPECT_EQ(coins(), "45");
  SaveData::Instance()->Coins -= 45;  // a purchase
  runtime.Step();
  EXPECT_EQ(coins(), "0");
  // Moves the label away from 0 first; otherwise the 0 expected after the reset could be left over
  // from the purchase.
  SaveData::Instance()->Coins = 300;
  runtime.Step();
  menu->ConfirmReset();
  runtime.Step();
  EXPECT_EQ(coins(), "0");
}

TEST_F(MainMenuTest, ResetLeavesAFreshDefaultSaveFileOnDisk) {
  Open();
  SaveData::Instance()->Coins = 750;
  SaveData::Instance()->Level = 4;
  SaveData::Instance()->PlayersData = {PlayerData(true), PlayerData(false)};
  DAZ_SaveSystem::SaveProgress();

  menu->OpenExitScreen();
  Press("ResetButton");
  Press("ResetConfirmButton");
  EXPECT_EQ(SaveData::Instance()->Coins, 0);
  EXPECT_EQ(SaveData::Instance()->Level, 1);

  // Reads the file directly instead of through the save system, to see what was really written.
  std::ifstream in(DAZ_SaveSystem::GetSavePath());
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  SaveData onDisk;
  engine::JsonUtility::FromJsonOverwrite(text.str(), onDisk);
  EXPECT_EQ(onDisk.Coins, 0);
  EXPECT_EQ(onDisk.Level, 1);
  EXPECT_THAT(onDisk.PlayersData, IsEmpty());
  // The stored hash must match one computed from the save data in memory, or the next load would
  // take the file for a changed one.
  EXPECT_EQ(onDisk.hashOfSaveData, DAZ_SaveSystem::HashGenerator(DAZ_SaveSystem::SaveObjectJSON()));

  // The next start reads it back as it is.
  SaveData::Instance() = std::make_shared<SaveData>();
  DAZ_SaveSystem::LoadProgress();
  EXPECT_FALSE(log.Contains("Save file modification detected"));
}

}  // namespace
