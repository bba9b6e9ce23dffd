// The in-game flow of the gameplay panel: the real panel in a small level
// (a hero that runs, a countdown, the panel switcher), the device and the ad
// network as recording fakes; one case plays the shipped main scene.
#include "kit/DAZ_GamePlay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actors/Timer.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/services/Attribution.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/FakeNativeServices.h"
#include "engine/services/Services.h"
#include "engine/storage/Files.h"
#include "engine/ui/Selectable.h"
#include "kit/DAZ_InterfaceController.h"
#include "kit/DAZ_SFXController.h"
#include "kit/DAZ_StoreManager.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EMSettings.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/Inventory.h"
#include "progress/RunRecords.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"
#include "shared/AdBreak.h"
#include "shared/BuildSettings.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using VeltoInteractive::DaviRozIda::AdPlacements;
using VeltoInteractive::DaviRozIda::DAZ_GamePlay;
using VeltoInteractive::DaviRozIda::DAZ_InterfaceController;
using VeltoInteractive::DaviRozIda::Inventory;
using VeltoInteractive::DaviRozIda::RunRecords;
using VeltoInteractive::DaviRozIda::RewardMultipliers;
using VeltoInteractive::DaviRozIda::SaveData;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::SharedUtils;

// A level to play: a hero with its input and a camera over a ground, a
// countdown, two characters, the panel switcher with a menu, and the gameplay
// panel pointed at them.
constexpr const char* kLevel = R"({"objects": [
  {"name": "LevelManager", "components": [{"type": "LevelManager", "feedback": ["Smash!"], "currentPlayer": "Hero"}]},
  {"name": "Main Camera", "position": [0, 2, -3], "components": [{"type": "Camera"}]},
  {"name": "Ground", "tag": "Ground", "components": [{"type": "BoxCollider", "center": [0, -0.5, 900],
                                                        "size": [20, 1, 2000]}]},
  {"name": "Hero", "tag": "Player", "components": [
    {"type": "CharacterController", "center": [0, 0.26, 0], "radius": 0.12, "height": 0.5},
    {"type": "HulkMovement", "speed": 6, "minSpeed": 4.5, "maxSpeed": 8},
    {"type": "PlayerInput", "cam": "Main Camera", "player": "Hero", "lm": "LevelManager"}],
   "children": [{"name": "Smasher"}, {"name": "Bruiser", "active": false}]},
  {"name": "Menu"},
  {"name": "InterfaceController", "components": [{"type": "DAZ_InterfaceController", "MainMenu": "Menu",
                                                   "GamePlay": "GamePlay"}]},
  {"prefab": "Prefabs/UI/GamePlayPanel", "name": "GamePlay", "components": [
    {"type": "DAZ_GamePlay", "lm": "LevelManager", "EnableSceneReload": false,
     "Players": [{"PlayerObject": "Hero/Smasher"}, {"PlayerObject": "Hero/Bruiser"}]},
    {"type": "Timer", "path": "./HUD/Countdown", "lm": "LevelManager", "countdownValue": 3}]}
]})";

// Each test runs LoadLevel, then Open, or Play for both plus the start counter. LoadLevel fills
// panel, gp and level; Open fills timer. Settings changed on gp must come after LoadLevel, which
// brings a new panel, and before Open where the panel reads them while opening. Tests of the
// shipped main scene skip these helpers, so there panel and gp stay null and Child, Shown and Text
// cannot be used.
class GamePlayFlowTest : public sr_test::RuntimeTest {
 protected:
  // Settings, save record and game manager are singletons shared by the tests, so the constructor
  // puts known values back before each one. Logs must be on because KitLines and AdsShown work
  // from logged lines.
  GamePlayFlowTest() {
    SharedUtils::EnableLogs() = true;
    DAZSettings& settings = DAZSettings::Instance();
    settings.EnableAdvertisements = true;
    settings.FadeTransition = false;
    settings.AdPlacement = {AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::Network),
                            AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Network),
                            AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::Network)};
    // A new record makes the expected numbers start from its defaults: level 1, sublevel 0 and no
    // coins, so one win gives "1.1" and 10 coins.
    SaveData::Instance() = std::make_shared<SaveData>();
    // A scene has to exist before the wrapper object is created; DontDestroyOnLoad then carries
    // the wrapper over each later level load, which keeps the wrapper pointer valid.
    engine::SceneManager::CreateScene("Boot");
    // The persistent mediation wrapper with the network started (GameManager
    // would make a fresh one); the kit server it would ask is not there.
    VeltoInteractive::Shared::BuildSettings::SetKitServerURL("http://127.0.0.1:1/");
    EMSettings::Instance().MEDKEY_Google = "test-key";
    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
    engine::DontDestroyOnLoad(wrapper->gameObject());
    wrapper->InitializeMediation();
    // Both flags are set by hand so that an interstitial can come at the first placement without a
    // load from the network. Tests that want an undisturbed result dialogue turn canShowAd off
    // again.
    wrapper->canShowAd = true;
    wrapper->isInterstitialLoaded = true;
    // Called last, when the wrapper is already in place for the manager to find.
    GameManager::Instance();
  }

  // Loads the level with the panel closed, as the main menu shows it.
  void LoadLevel() {
    // ASSERT macros only compile in functions that return void, which is why the objects found
    // here go into fields instead of being returned.
    ASSERT_TRUE(engine::SceneManager::LoadSceneFromJson("GamePlay", engine::Json::parse(kLevel)));
    // Walks the scene's roots because the panel is closed at this point, and GameObject::Find
    // passes over inactive objects, as the checks on the hidden characters show.
    for (engine::GameObject* root : engine::SceneManager::GetActiveScene()->GetRootGameObjects())
      if (root->name() == "GamePlay") panel = root;
    ASSERT_TRUE(panel);
    gp = panel->GetComponent<DAZ_GamePlay>();
    level = engine::FindObjectOfType<LevelManager>();
    ASSERT_TRUE(gp && level);
    EXPECT_FALSE(panel->activeSelf());
  }

  // Opens the panel as the menu's play button does.
  void Open() {
    panel->SetActive(true);
    // Looked up only after the panel is active: the Timer sits on the panel, and FindObjectOfType
    // does not see components of closed objects.
    timer = engine::FindObjectOfType<Timer>();
  }

  // Loads, opens and waits out the start counter.
  void Play() {
    LoadLevel();
    Open();
    // The counter shows 3, 2, 1 and GO for one second each; the extra tenth takes the run just
    // past its release.
    RealSeconds(4.1f);
  }

  // One frame is a sixtieth of a real second, so Frames(6) waits 0.1 s and Frames(100) about 1.67
  // s.
  void Frames(int n) { rt.Run(n); }
  // The headless clock runs 60 frames to a real second, whatever the time scale.
  void RealSeconds(float s) { rt.Run(static_cast<int>(std::lround(s * 60.0f))); }

  // The path is relative to the panel, as in "HUD/ScorePanel"; the result is null when nothing
  // matches.
  engine::GameObject* Child(const std::string& path) const {
    engine::Transform* t = panel->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
  }
  // False for a missing object as well as for a hidden one. It asks for activeInHierarchy, so a
  // child counts as hidden while the panel or another parent is closed.
  bool Shown(const std::string& path) const {
    auto* go = Child(path);
    return go && go->activeInHierarchy();
  }
  // The path must name an existing object with a Text component; neither lookup is checked for
  // null.
  std::string Text(const std::string& path) const { return Child(path)->GetComponent<engine::Text>()->text; }

  // Reads the file on disk and not SaveData::Instance(), so a check on it proves that the progress
  // was written. Without a file the result is an empty Json.
  static engine::Json SavedFile() {
    auto text = engine::Files::ReadAll(VeltoInteractive::DaviRozIda::DAZ_SaveSystem::GetSavePath());
    return text ? engine::Json::parse(*text) : engine::Json();
  }

  // The kit's lines since the last call, without their prefix.
  std::vector<std::string> KitLines() {
    std::vector<std::string> lines;
    // The prefix is 12 characters long, the number that substr skips.
    for (const auto& e : log.Entries())
      if (e.message.starts_with("DaviRozIda: ")) lines.push_back(e.message.substr(12));
    // Empties the whole capture, lines of the engine included, so a later log.Contains only sees
    // what was logged after this call.
    log.Clear();
    return lines;
  }
  // Counts the placement's announcements in the log, not calls to the network. It drains the log
  // through KitLines, so a second call straight after the first returns 0.
  int AdsShown(const char* placement) {
    int n = 0;
    for (const std::string& line : KitLines())
      if (line == std::string("Show Advertisement Called ----------> Placement Name : ") + placement) ++n;
    return n;
  }

  // One result, then the panel restarts for the next attempt.
  void Result(bool win) {
    win ? gp->GameWin() : gp->GameLoose();
    // The dialogue and its ad come about 1.5 s after the result; 100 frames are about 1.67 s, so
    // the ad is up when CloseAd looks for it.
    Frames(100);
    CloseAd();
    // Closing and reopening runs the panel's opening again, which lets the next result count. The
    // component stays the same, so its win and loss counters go on from one Result to the next.
    panel->SetActive(false);
    panel->SetActive(true);
  }

  // The player closes the network interstitial that came with a result, if one did.
  void CloseAd() {
    // Game time stands still under an interstitial until the close event arrives, so an ad left
    // open would hold up the next attempt. When none is up, nothing is invoked.
    if (VeltoInteractive::Shared::AdBreak::IsUp(VeltoInteractive::Shared::AdBreak::Ad::Interstitial))
      network.onInterstitialClosed.Invoke();
  }

  // The fakes and the log capture are member initializers, so they run before the constructor's
  // body, and InitializeMediation there already meets the fake network.
  engine::services::FakeNativeServices& device = engine::services::Install<engine::services::FakeNativeServices>();
  engine::services::FakeAdMediation& network = engine::services::Install<engine::services::FakeAdMediation>();
  engine::LogCapture log;
  DaroRorazarad* wrapper = nullptr;
  // Plain pointers to objects the scene owns. They belong to the last level loaded; after another
  // LoadLevel, timer is out of date until Open runs again.
  engine::GameObject* panel = nullptr;
  DAZ_GamePlay* gp = nullptr;
  LevelManager* level = nullptr;
  Timer* timer = nullptr;
};

TEST_F(GamePlayFlowTest, TheStartCounterCountsInRealSecondsAndReleasesTheLevel) {
  // 0.01 is the time scale of a paused game. A counter running in game time would need 400 real
  // seconds there for its four steps, so the same expectations at both scales prove that it uses
  // real time.
  for (float timeScale : {1.0f, 0.01f}) {
    SCOPED_TRACE(timeScale);
    LoadLevel();
    int released = 0;
    // Added before Open, which starts the counter. It is removed at the end of each round because
    // the manager outlives the level and the lambda refers to this round's released.
    int token = GameManager::Instance().OnStartCounterCompleted.AddListener([&] { ++released; });
    Open();
    engine::Time::SetTimeScale(timeScale);
    std::vector<std::string> shown;
    for (int second = 0; second < 4; ++second) {
      // Each second is sampled in its middle, at 0.5, 1.5, 2.5 and 3.5 s, away from the moments
      // the text changes. The last check for no release is at 3.9 s, and the six frames after the
      // loop reach 4.1 s.
      RealSeconds(0.5f);
      shown.push_back(Text("StartCounter/Count"));
      EXPECT_TRUE(Shown("StartCounter"));
      RealSeconds(0.4f);
      EXPECT_EQ(released, 0) << second;
      RealSeconds(0.1f);
    }
    EXPECT_THAT(shown, ElementsAre("3", "2", "1", "GO"));
    Frames(6);
    EXPECT_EQ(released, 1);
    EXPECT_FALSE(Shown("StartCounter"));
    GameManager::Instance().OnStartCounterCompleted.RemoveListener(token);
    engine::Time::SetTimeScale(1.0f);
  }
}

TEST_F(GamePlayFlowTest, OpeningSetsUpTheScreenAndTheChosenCharacter) {
  // All four values are set before the level loads, so what the screen shows must have been read
  // on opening. The old score of 12 is there to be cleared.
  SaveData::Instance()->Level = 4;
  SaveData::Instance()->SubLevel = 2;
  GameManager::Instance().CurrentPlayer = 1;
  GameManager::Instance().Score = 12;
  LoadLevel();
  Open();
  EXPECT_EQ(gp->currentLevel, 4);
  EXPECT_EQ(gp->currentSublevel, 2);
  EXPECT_EQ(GameManager::Instance().Score, 0);
  EXPECT_EQ(Text("HUD/SubLevelPanel/Current/Level"), "4");
  EXPECT_EQ(Text("HUD/SubLevelPanel/Next/Level"), "5");
  // A level has three sublevels, so two of them done fill the track to 2/3.
  EXPECT_FLOAT_EQ(Child("HUD/SubLevelPanel/Track/Fill")->GetComponent<engine::Image>()->fillAmount, 2.0f / 3.0f);
  for (const char* hidden : {"PauseDialogue", "ExitDialogue", "GameWinDialogue", "GameLooseDialogue", "RewardPanel"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  EXPECT_EQ(Shown("HUD/ScorePanel"), gp->EnableScoring);
  EXPECT_TRUE(Shown("HUD/SubLevelPanel"));
  // The level file has Smasher active and Bruiser hidden. Choosing index 1 must turn both round,
  // and Find returns null for the character that is now hidden.
  EXPECT_FALSE(engine::GameObject::Find("Hero/Smasher"));
  EXPECT_EQ(gp->currentPlayerObj.get(), engine::GameObject::Find("Hero/Bruiser"));
  EXPECT_EQ(gp->Players[1].GetPlayerName(), "Bruiser");
  EXPECT_EQ(VeltoInteractive::DaviRozIda::GamePlay::PlayerAttributes{}.GetPlayerName(), "No Player Assigned !");
  GameManager::Instance().UpdateScore(7);
  EXPECT_EQ(Text("HUD/ScorePanel/ScoreText"), "7");
}

TEST_F(GamePlayFlowTest, TheWinAdComesOnTheFirstWinAndThenEveryCounterWins) {
  // With a counter of 3, win n shows the ad when n - 1 divides by 3: wins 1, 4 and 7. With a
  // counter of 1 that holds for each win.
  struct Case {
    int counter;
    std::vector<int> adAfter;  // 1-based wins that show the ad
  } cases[] = {{3, {1, 4, 7}}, {1, {1, 2, 3, 4, 5, 6, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    LoadLevel();
    gp->LevelWinCounter = c.counter;
    Open();
    std::vector<int> withAd;
    // Called only to empty the log, so that lines from loading and opening are not counted for the
    // first win.
    KitLines();
    for (int win = 1; win <= 7; ++win) {
      Result(true);
      if (AdsShown("LevelComplete")) withAd.push_back(win);
    }
    EXPECT_EQ(withAd, c.adAfter);
  }
}

TEST_F(GamePlayFlowTest, OnlyTheFirstResultOfALevelCounts) {
  LoadLevel();
  Open();
  // The three results come without a frame between them, so the later two must be turned away at
  // once and not by the dialogue that appears after the delay.
  gp->GameWin();
  gp->GameWin();
  gp->GameLoose();
  RealSeconds(2);
  EXPECT_TRUE(Shown("GameWinDialogue"));
  EXPECT_FALSE(Shown("GameLooseDialogue"));
  EXPECT_EQ(SaveData::Instance()->Coins, 10);
  EXPECT_EQ(GameManager::Instance().PlayCount, 1);
  EXPECT_EQ(gp->currentWinCounter, 1);
  EXPECT_EQ(gp->currentLooseCounter, 0);
}

TEST_F(GamePlayFlowTest, TheRatingPromptComesAtTheCountedPlaysBeforeAndAfterRating) {
  LoadLevel();
  // The panel's counter sets the gap between prompts until the player rates: 2, 7 and 12 are five
  // plays apart. After rating, the 10 in the save takes over and the gap becomes ten, as at 22, 32
  // and 42.
  gp->RateCounter = 5;
  Open();
  // A loss counts as a play; the next win is the second play and asks.
  std::vector<int> asked;
  auto play = [&](int n, bool win) {
    // reviewRequests is a running total, so a prompt belongs to play n only if the total grows
    // during that play.
    int before = device.reviewRequests;
    Result(win);
    if (device.reviewRequests > before) asked.push_back(n);
  };
  play(1, false);
  for (int n = 2; n <= 12; ++n) play(n, true);
  EXPECT_THAT(asked, ElementsAre(2, 7, 12)) << "then every fifth play while not rated";

  // Plays the part of the player pressing the rate button. The new counter must be in the file
  // straight away, with no frame run in between.
  device.RateButtonPressed.Invoke();
  EXPECT_EQ(SaveData::Instance()->RateCounter, 10);
  EXPECT_EQ(SavedFile()["RateCounter"], 10);
  asked.clear();
  for (int n = 13; n <= 42; ++n) play(n, true);
  EXPECT_THAT(asked, ElementsAre(22, 32, 42)) << "P is 19, 29 and 39 at those wins";

  // While this flag is set, a win must leave PlayCount as it was, so it is read before the play
  // and compared after it.
  GameManager::Instance().dontShowRateUsInSession = true;
  int plays = GameManager::Instance().PlayCount;
  play(43, true);
  EXPECT_EQ(GameManager::Instance().PlayCount, plays) << "a win does not count while prompts are off";
}

TEST_F(GamePlayFlowTest, RewardsByLevelOrScore) {
  // The base reward is 10. A win pays 10 times the level or 10 times the score, as the rule says:
  // level 3 pays 30 whatever the score, score 4 pays 40 and score 0 pays nothing. A loss pays a
  // flat 10, even with a score of 4.
  struct Case {
    RewardMultipliers rule;
    int level, score;
    bool win;
    int paid;
  } cases[] = {{RewardMultipliers::Level, 1, 0, true, 10},  {RewardMultipliers::Level, 1, 0, false, 10},
               {RewardMultipliers::Level, 3, 5, true, 30},  {RewardMultipliers::Score, 1, 0, true, 0},
               {RewardMultipliers::Score, 2, 4, true, 40}, {RewardMultipliers::Score, 2, 4, false, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.rule) << " level " << c.level << " win " << c.win);
    SaveData::Instance() = std::make_shared<SaveData>();
    SaveData::Instance()->Level = c.level;
    LoadLevel();
    gp->GameReward.MultiplierCondition = c.rule;
    Open();
    // Set after Open, because opening the panel clears the score.
    GameManager::Instance().Score = c.score;
    c.win ? gp->GameWin() : gp->GameLoose();
    // The two waits close in on the moment of payment: not yet at 1.4 s, done at 1.6 s.
    RealSeconds(1.4f);
    EXPECT_FALSE(Shown("RewardPanel")) << "paid with the dialogue";
    RealSeconds(0.2f);
    EXPECT_EQ(SaveData::Instance()->Coins, c.paid);
    EXPECT_TRUE(Shown("RewardPanel"));
    EXPECT_EQ(Text("RewardPanel/RewardText"), std::to_string(c.paid));
    // UpdateRewards changes only the figure on the panel; the coins stay at what the result paid.
    GameManager::Instance().UpdateRewards(99);
    EXPECT_EQ(Text("RewardPanel/RewardText"), "99");
    EXPECT_EQ(SaveData::Instance()->Coins, c.paid);
  }
}

// The offer is on screen and can be pressed from the loss on, also before
// the lose dialogue comes after its delay.
TEST_F(GamePlayFlowTest, TheReviveOfferCanBeTakenForSixSecondsOfGameTime) {
  network.rewardedVideoAvailable = true;
  wrapper->canShowAd = false;  // no interstitial comes with the lose dialogue
  LoadLevel();
  Open();
  // At half speed, game time and real time part, so the waits below show which of them the offer
  // follows.
  engine::Time::SetTimeScale(0.5f);
  gp->GameLoose();
  auto* fill = gp->ReviveFill.get();
  EXPECT_TRUE(gp->ReviveButton->gameObject()->activeInHierarchy());
  // An object can be active and still be out of reach under another one, so the button is also
  // looked for among those that can be pressed.
  EXPECT_THAT(engine::UI::PressableNames(), ::testing::Contains("ReviveButton"));
  EXPECT_FLOAT_EQ(fill->fillAmount, 1.0f);
  RealSeconds(2.05f);  // one second of game time
  // The wait is 1.025 s of game time, yet the fill is exactly 0.8: it drops by a fifth at each
  // whole second. A smooth drop over five seconds would be at 0.795.
  EXPECT_FLOAT_EQ(fill->fillAmount, 0.8f);
  // The waits add up: 2.05 + 9.8 = 11.85 real seconds are 5.925 s of game time, and 0.4 more make
  // 6.125, so the two checks stand on either side of the sixth second.
  RealSeconds(9.8f);
  EXPECT_TRUE(gp->ReviveButton->gameObject()->activeInHierarchy()) << "5.9 s of game time";
  EXPECT_THAT(engine::UI::PressableNames(), ::testing::Contains("ReviveButton"));
  RealSeconds(0.4f);
  EXPECT_FALSE(gp->ReviveButton->gameObject()->activeSelf()) << "6.1 s of game time";
  engine::Time::SetTimeScale(1.0f);
}

// The lose dialogue's interstitial stops game time, so the offer waits under
// it and is still there when the ad closes.
TEST_F(GamePlayFlowTest, TheReviveOfferWaitsUnderTheLoseInterstitial) {
  network.rewardedVideoAvailable = true;
  LoadLevel();
  Open();
  gp->GameLoose();
  network.calls.clear();
  RealSeconds(1.6f);  // the lose dialogue and its ad
  ASSERT_THAT(network.calls, ::testing::Contains("ShowInterstitial()"));
  // Taken with the ad already up. The offer has been running since the loss, about 1.5 s earlier,
  // so the fill is compared with this reading and not with a full one.
  const float left = gp->ReviveFill->fillAmount;
  RealSeconds(5.0f);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  EXPECT_FLOAT_EQ(gp->ReviveFill->fillAmount, left) << "the offer waits under the ad";
  network.onInterstitialClosed.Invoke();
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  RealSeconds(0.5f);
  ASSERT_TRUE(gp->ReviveButton->gameObject()->activeInHierarchy());
  network.calls.clear();
  ASSERT_TRUE(engine::UI::Press("ReviveButton"));
  EXPECT_THAT(network.calls, ElementsAre("ShowRewardedVideo()"));
}

TEST_F(GamePlayFlowTest, NoReviveWithoutARewardedVideo) {
  // The offer needs both a rewarded video that is ready and the revive system switched on; each of
  // the last two cases takes one of them away.
  struct Case {
    bool video, system;
    bool offered;
  } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    network.rewardedVideoAvailable = c.video;
    LoadLevel();
    gp->EnableReviveSystem = c.system;
    Open();
    gp->GameLoose();
    RealSeconds(1.6f);
    EXPECT_TRUE(Shown("GameLooseDialogue"));
    EXPECT_EQ(Shown("ReviveButton"), c.offered) << c.video << c.system;
  }
}

TEST_F(GamePlayFlowTest, MissingPlacementsAreWarnedAndTheFlowGoesOn) {
  DAZSettings::Instance().AdPlacement.clear();
  LoadLevel();
  Open();
  // Empties the log so that the exact list below holds only the warnings of these four steps: one
  // for the pause, one for the first win and one for the first loss, in that order.
  KitLines();
  gp->PauseGame();
  gp->ResumeGame();
  Result(true);
  Result(false);
  std::vector<std::string> warnings;
  for (const std::string& line : KitLines())
    if (line.starts_with("Placement not defined")) warnings.push_back(line);
  EXPECT_THAT(warnings, ElementsAre("Placement not defined for PauseScreen in DAZSettings !",
                                      "Placement not defined for LevelComplete in DAZSettings !",
                                      "Placement not defined for LevelFailed in DAZSettings !"));
}

TEST_F(GamePlayFlowTest, WithoutCharactersTheErrorIsLoggedAndTheCounterStillReleases) {
  LoadLevel();
  // Cleared between loading and opening, because the panel goes through the list when it opens.
  gp->Players.clear();
  Open();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "No Players have been assigned in the inspector !"));
  EXPECT_TRUE(engine::GameObject::Find("Hero/Smasher")) << "no character is touched";
  RealSeconds(4.1f);
  EXPECT_EQ(engine::GameObject::Find("Hero")->GetComponent<HulkMovement>()->state,
            HulkMovement::MovementState::Running);
}

TEST_F(GamePlayFlowTest, WinsCountSublevelsAndTheWinAfterTheLastAdvancesTheLevel) {
  std::vector<std::string> progress;
  LoadLevel();
  Open();
  // From 1.0, three wins fill the sublevels up to 1.3; the fourth moves to level 2 and starts its
  // sublevels at 0, and the fifth gives 2.1.
  for (int win = 1; win <= 5; ++win) {
    Result(true);
    const SaveData& save = *SaveData::Instance();
    progress.push_back(std::to_string(save.Level) + "." + std::to_string(save.SubLevel));
  }
  EXPECT_THAT(progress, ElementsAre("1.1", "1.2", "1.3", "2.0", "2.1"));

  SaveData::Instance()->Level = 1;
  SaveData::Instance()->SubLevel = 3;
  SaveData::Instance()->Coins = 0;
  LoadLevel();
  Open();
  gp->GameWin();
  // No frame has run since GameWin, so counters, labels and the saved file must all change inside
  // the call. The dialogue and the coins follow after the delay.
  EXPECT_EQ(gp->currentSublevel, 0);
  EXPECT_EQ(Text("HUD/SubLevelPanel/Current/Level"), "2");
  EXPECT_FLOAT_EQ(Child("HUD/SubLevelPanel/Track/Fill")->GetComponent<engine::Image>()->fillAmount, 0.0f);
  engine::Json saved = SavedFile();
  EXPECT_EQ(saved["Level"], 2);
  EXPECT_EQ(saved["SubLevel"], 0);
  RealSeconds(1.6f);
  EXPECT_TRUE(Shown("GameWinDialogue"));
  EXPECT_TRUE(Shown("GameWinDialogue/Card/Title"));
  // The save already says level 2, which would pay 20. The 10 shows that the reward uses the level
  // that was won.
  EXPECT_EQ(Text("RewardPanel/RewardText"), "10") << "the level just completed";
  EXPECT_EQ(SaveData::Instance()->Coins, 10);
}

// A record at the top of its range (a save written with another tool and
// signed again) plays on: every sum stops at the largest value instead of
// turning negative.
TEST_F(GamePlayFlowTest, ProgressAtTheTopOfItsRangeStaysThere) {
  constexpr int kMax = std::numeric_limits<std::int32_t>::max();
  struct Case {
    const char* what;
    bool win;
    RewardMultipliers rule;
  } cases[] = {{"won, paid by level", true, RewardMultipliers::Level},
               {"won, paid by score", true, RewardMultipliers::Score},
               {"lost", false, RewardMultipliers::Level}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveData::Instance() = std::make_shared<SaveData>();
    SaveData::Instance()->Level = kMax;
    // With all three sublevels done, a win tries to raise the level past the largest value.
    SaveData::Instance()->SubLevel = 3;
    // Even the flat 10 of a loss would go over the limit by 5 from here, so each case has to stop
    // the sum at kMax.
    SaveData::Instance()->Coins = kMax - 5;
    LoadLevel();
    gp->GameReward.MultiplierCondition = c.rule;
    Open();
    EXPECT_EQ(Text("HUD/SubLevelPanel/Next/Level"), std::to_string(kMax));
    // Score and play count are set after Open, which clears the score. With a score of kMax the
    // multiplication by 10 would overflow too, before any coins are added.
    GameManager::Instance().Score = kMax;
    GameManager::Instance().PlayCount = kMax;
    c.win ? gp->GameWin() : gp->GameLoose();
    RealSeconds(2);
    EXPECT_EQ(SaveData::Instance()->Level, kMax);
    EXPECT_EQ(SaveData::Instance()->Coins, kMax);
    EXPECT_EQ(GameManager::Instance().PlayCount, kMax);
    EXPECT_EQ(SavedFile()["Coins"], kMax);
  }
}

TEST_F(GamePlayFlowTest, ARewardedReviveLetsTheLostLevelGoOn) {
  network.rewardedVideoAvailable = true;
  wrapper->canShowAd = false;  // no interstitial comes with the lose dialogue
  Play();
  auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
  RealSeconds(3.5f);  // the countdown of three seconds runs out
  ASSERT_TRUE(level->gameOver);
  RealSeconds(2.0f);
  ASSERT_TRUE(Shown("GameLooseDialogue"));
  EXPECT_EQ(hero->state, HulkMovement::MovementState::Idle);
  EXPECT_EQ(SaveData::Instance()->Coins, 10);

  network.calls.clear();
  ASSERT_TRUE(engine::UI::Press("ReviveButton"));
  // Pressing only asks for the video. The level stays lost until the network reports the reward,
  // here followed by the close.
  EXPECT_THAT(network.calls, ElementsAre("ShowRewardedVideo()"));
  EXPECT_FALSE(Shown("ReviveButton"));
  EXPECT_TRUE(Shown("GameLooseDialogue")) << "until the video has paid out";
  network.onRewardedVideoRewarded.Invoke("DefaultRewardedVideo");
  network.onRewardedVideoClosed.Invoke();

  EXPECT_FALSE(Shown("GameLooseDialogue"));
  EXPECT_FALSE(Shown("RewardPanel"));
  EXPECT_FALSE(gp->GameEnded);
  EXPECT_FALSE(level->gameOver);
  // A revive puts 30 seconds on the countdown, not the level's own three.
  EXPECT_EQ(timer->counterText->text, "00:30");
  float z = hero->transform()->position().z;
  RealSeconds(2);
  EXPECT_EQ(hero->state, HulkMovement::MovementState::Running);
  // At the minimum speed of 4.5 two seconds would cover 9 units, so 3 leaves ample room for
  // getting up to speed.
  EXPECT_GT(hero->transform()->position().z, z + 3.0f) << "runs on, steered by the player's input";
  EXPECT_EQ(timer->counterText->text, "00:28");

  DaroRorazarad::OnRewardedVideoCompleted().Invoke();  // another video's reward revives nothing
  // 28 seconds are left on the countdown; the extra 0.6 s takes the test past its end.
  RealSeconds(28.6f);
  EXPECT_TRUE(level->gameOver) << "the level can end again";
  RealSeconds(2.0f);
  EXPECT_TRUE(Shown("GameLooseDialogue"));
  // The revive does not take back the first loss, so the second end of the same play-through makes
  // two.
  EXPECT_EQ(gp->currentLooseCounter, 2);
  EXPECT_FALSE(gp->ReviveButton->gameObject()->activeSelf()) << "one revive per play-through";
}

// A video closed without its reward ends the revive: a reward that comes
// after it (a network that reports late, another video) revives nothing.
TEST_F(GamePlayFlowTest, ARewardAfterTheReviveVideoClosedRevivesNothing) {
  network.rewardedVideoAvailable = true;
  wrapper->canShowAd = false;
  Play();
  RealSeconds(3.5f);  // the countdown runs out
  ASSERT_TRUE(level->gameOver);
  RealSeconds(1.0f);
  ASSERT_TRUE(engine::UI::Press("ReviveButton"));
  ASSERT_THAT(network.calls, ::testing::Contains("ShowRewardedVideo()"));
  // The reverse of the order in a paid revive: the close comes first, and the reward after it must
  // find nobody waiting for it.
  network.onRewardedVideoClosed.Invoke();
  network.onRewardedVideoRewarded.Invoke("DefaultRewardedVideo");
  RealSeconds(2.0f);
  EXPECT_TRUE(gp->GameEnded);
  EXPECT_TRUE(level->gameOver);
  EXPECT_TRUE(Shown("GameLooseDialogue"));
  EXPECT_FALSE(Shown("ReviveButton")) << "the offer was taken";
}

// With scene reload off, every attempt on the same controller is a whole
// level: its countdown runs from the full time and its result ends it.
TEST_F(GamePlayFlowTest, ThreeAttemptsInARowWithoutASceneReloadEachEnd) {
  // An interstitial would stop game time and cover the dialogue's buttons.
  wrapper->canShowAd = false;
  Play();
  // Attempts 1 and 3 are lost to the countdown and attempt 2 is won, which gives the two losses
  // and one win checked at the end. At the top of each round the start counter has just run out,
  // so the countdown still shows its full time.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    EXPECT_EQ(timer->counterText->text, "00:03");
    const bool win = attempt == 2;
    if (win) {
      RealSeconds(1.0f);
      level->GameOver(true);  // as the enemy wave does when its objective is met
      RealSeconds(2.1f);
      ASSERT_TRUE(Shown("GameWinDialogue"));
      ASSERT_TRUE(engine::UI::Press("NextButton"));
    } else {
      RealSeconds(3.2f);  // the countdown loses the level
      ASSERT_TRUE(level->gameOver);
      RealSeconds(2.1f);
      ASSERT_TRUE(Shown("GameLooseDialogue"));
      // Retry and menu must both restart the panel when scene reload is off, so each of the lost
      // attempts uses a different one.
      ASSERT_TRUE(engine::UI::Press(attempt == 1 ? "RetryButton" : "MenuButton"));
    }
    // Asking for the next attempt leaves ReloadGame set for a scene reload. This level does none,
    // so the flag is cleared by hand.
    GameManager::Instance().ReloadGame = false;
    EXPECT_FALSE(level->gameOver) << "the next attempt starts afresh";
    EXPECT_FALSE(Shown("GameWinDialogue"));
    EXPECT_FALSE(Shown("GameLooseDialogue"));
    RealSeconds(4.1f);  // the start counter
  }
  EXPECT_EQ(gp->currentLooseCounter, 2);
  EXPECT_EQ(gp->currentWinCounter, 1);
}

// Bought items at work in the next level: a mark on the HUD while each
// lasts, its effect, and its end.
TEST_F(GamePlayFlowTest, ASpeedBoostMakesTheNextRunFasterUntilTheLevelEnds) {
  // Indexed by boosted: 0 holds the plain run, 1 the boosted one.
  float distance[2] = {};
  for (bool boosted : {false, true}) {
    SCOPED_TRACE(boosted ? "boosted" : "plain");
    if (boosted) Inventory::Grant(Inventory::SpeedBoost);
    LoadLevel();
    Open();
    RealSeconds(1);
    EXPECT_FALSE(Shown("HUD/ItemMarks/SpeedBoostMark")) << "nothing is used before the run starts";
    EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost), boosted ? 1 : 0);
    // With the second before it this makes 4.1 s, just past the start counter. That is the moment
    // the boost is taken from the inventory and the top speed goes from 8 to 10.4.
    RealSeconds(3.1f);
    auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
    const float start = hero->transform()->position().z;
    EXPECT_EQ(Shown("HUD/ItemMarks/SpeedBoostMark"), boosted);
    EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost), 0) << "used up by this run";
    EXPECT_FLOAT_EQ(hero->maxSpeed, boosted ? 8 * 1.3f : 8);
    // Shorter than the countdown of three seconds, so neither distance is cut off by the end of
    // the level.
    RealSeconds(2.5f);
    distance[boosted] = hero->transform()->position().z - start;
    RealSeconds(1);  // the countdown of three seconds runs out
    ASSERT_TRUE(level->gameOver);
    EXPECT_FALSE(Shown("HUD/ItemMarks/SpeedBoostMark"));
    EXPECT_FLOAT_EQ(hero->maxSpeed, 8);
    EXPECT_FLOAT_EQ(hero->minSpeed, 4.5f);
  }
  // The top speed is 1.3 times higher; 1.2 leaves room for the stretch before the hero reaches it.
  EXPECT_GT(distance[1], distance[0] * 1.2f);
}

// Both items bought in the shipped store, and the next level marks and uses them.
TEST_F(GamePlayFlowTest, ItemsBoughtInTheStoreWorkInTheNextLevel) {
  // Exactly the price of both items together, as the check for 0 coins after the purchases
  // confirms.
  SaveData::Instance()->Coins = 150;
  LoadLevel();
  engine::Instantiate(engine::LoadPrefab("Prefabs/UI/Store"));
  // The store's instance is looked up only after the new object has had a frame.
  Frames(1);
  ASSERT_TRUE(VeltoInteractive::DaviRozIda::DAZ_StoreManager::Instance());
  VeltoInteractive::DaviRozIda::DAZ_StoreManager::Instance()->OpenStore(false);
  for (const char* button : {"BuySpeedBoostButton", "BuyShieldButton"}) {
    ASSERT_TRUE(engine::UI::Press(button)) << button;
    // Answers the device's confirmation dialogue; the purchase goes through only then, and the
    // next alert reports it.
    device.Press("Purchase");
    EXPECT_EQ(device.alerts.back().title, "Item Purchased");
  }
  EXPECT_EQ(SaveData::Instance()->Coins, 0);
  ASSERT_TRUE(engine::UI::Press("CloseStoreButton"));

  Open();
  RealSeconds(4.1f);
  auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
  EXPECT_TRUE(Shown("HUD/ItemMarks/SpeedBoostMark"));
  EXPECT_TRUE(Shown("HUD/ItemMarks/ShieldMark"));
  EXPECT_FLOAT_EQ(hero->maxSpeed, 8 * 1.3f);
  RealSeconds(3.5f);
  EXPECT_FALSE(level->gameOver) << "the shield took the countdown's hit";
  EXPECT_FALSE(Shown("HUD/ItemMarks/ShieldMark"));
  EXPECT_TRUE(Shown("HUD/ItemMarks/SpeedBoostMark"));
  // The shield's 15 seconds are added when the first three run out, so the level ends about 18 s
  // into the run; by now 18.5 s have passed. The boost, unlike the shield, lasts until that end.
  RealSeconds(15);
  EXPECT_TRUE(level->gameOver);
  EXPECT_FALSE(Shown("HUD/ItemMarks/SpeedBoostMark"));
  EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost) + Inventory::Count(Inventory::Shield), 0);
}

TEST_F(GamePlayFlowTest, AShieldTakesTheHitOfTheCountdownAndTheRunGoesOn) {
  // Two shields, so the test can tell one used per run from all used: the second must still be
  // there after the level is lost.
  Inventory::Grant(Inventory::Shield);
  Inventory::Grant(Inventory::Shield);
  Play();
  EXPECT_TRUE(Shown("HUD/ItemMarks/ShieldMark"));
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 2) << "kept until it takes a hit";
  RealSeconds(3.5f);  // the countdown of three seconds runs out
  EXPECT_FALSE(level->gameOver);
  EXPECT_EQ(timer->counterText->text, "00:15");
  EXPECT_FALSE(Shown("HUD/ItemMarks/ShieldMark"));
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "The shield took the hit: 15 more seconds."));
  auto* hero = engine::GameObject::Find("Hero")->GetComponent<HulkMovement>();
  EXPECT_EQ(hero->state, HulkMovement::MovementState::Running);

  RealSeconds(15);
  EXPECT_TRUE(level->gameOver) << "one shield a run";
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 1);
  RealSeconds(2);
  EXPECT_TRUE(Shown("GameLooseDialogue"));
}

TEST_F(GamePlayFlowTest, TheResultDialogueShowsTheRunsRecordAndTheLevelsBest) {
  Play();
  auto* hero = engine::GameObject::Find("Hero");
  // Read about a tenth of a second into the run, after Play's margin. The tolerance of 0.5 on the
  // record below covers the short way already run.
  const float start = hero->transform()->position().z;
  RealSeconds(3.5f);
  ASSERT_TRUE(level->gameOver);
  const float run = hero->transform()->position().z - start;
  RealSeconds(2);
  ASSERT_TRUE(Shown("GameLooseDialogue"));
  // Records are kept by level; the new save is on level 1.
  const float best = RunRecords::BestDistance(1);
  EXPECT_NEAR(best, run, 0.5f);
  EXPECT_GT(best, 5.0f);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Distance %.0f m, a new best!\nObstacles smashed 0\nRunners beaten 0",
                static_cast<double>(best));
  EXPECT_EQ(Text("GameLooseDialogue/Card/Figures"), expected);

  // A shorter attempt in the scene loaded anew: the record stays and is shown beside the run.
  LoadLevel();
  Open();
  RealSeconds(4.1f);
  // Ends the run a tenth of a second after its start, so its distance is sure to be below the
  // record.
  level->GameOver(true);
  RealSeconds(2.1f);
  ASSERT_TRUE(Shown("GameWinDialogue"));
  // The text begins with this short run's own distance, which is not known here, so only the part
  // from the record on is searched for.
  const std::string figures = Text("GameWinDialogue/Card/Figures");
  std::snprintf(expected, sizeof expected, "m (best %.0f m)\nObstacles smashed 0\nRunners beaten 0",
                static_cast<double>(best));
  EXPECT_NE(figures.find(expected), std::string::npos) << figures;
  EXPECT_FLOAT_EQ(RunRecords::BestDistance(1), best);
}

TEST_F(GamePlayFlowTest, ThePanelsButtons) {
  Play();
  ASSERT_TRUE(engine::UI::Press("PauseButton"));
  EXPECT_TRUE(Shown("PauseDialogue"));
  // The pause itself slows time to 0.01; the ad on top stops it at 0. When the ad closes, the
  // scale must go back to the paused value and not to 1.
  EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "the pause ad stops the game";
  network.onInterstitialClosed.Invoke();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f) << "and gives it back paused";
  EXPECT_FALSE(engine::UI::Press("PauseButton")) << "covered by the dialogue";
  ASSERT_TRUE(engine::UI::Press("ResumeButton"));
  EXPECT_FALSE(Shown("PauseDialogue"));
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);

  // Without scene reloads, leaving restarts the panel on the same controller.
  level->GameOver(true);
  RealSeconds(2.1f);
  ASSERT_TRUE(Shown("GameWinDialogue"));
  // The exact list also proves that no button of the HUD can be reached through the dialogue.
  EXPECT_THAT(engine::UI::PressableNames(), ElementsAre("MenuButton", "NextButton"));
  int resets = 0;
  int token = level->onReset.AddListener([&] { ++resets; });
  ASSERT_TRUE(engine::UI::Press("NextButton"));
  EXPECT_EQ(resets, 1);
  EXPECT_TRUE(GameManager::Instance().ReloadGame) << "kept for a scene reload";
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(Shown("GameWinDialogue"));
  EXPECT_TRUE(Shown("StartCounter"));
  EXPECT_FALSE(gp->GameEnded);
  EXPECT_EQ(gp->currentWinCounter, 1);
  GameManager::Instance().ReloadGame = false;

  RealSeconds(4.1f);
  gp->GameLoose();
  RealSeconds(1.6f);
  // No ReviveButton in the list, because this test leaves the fake network without a rewarded
  // video.
  EXPECT_THAT(engine::UI::PressableNames(), ElementsAre("MenuButton", "RetryButton"));
  ASSERT_TRUE(engine::UI::Press("MenuButton"));
  // The menu button resets the level as the next button did, but leaves ReloadGame off, so a
  // reloaded scene would open on the menu.
  EXPECT_EQ(resets, 2);
  EXPECT_FALSE(GameManager::Instance().ReloadGame);
  EXPECT_TRUE(Shown("StartCounter"));
  level->onReset.RemoveListener(token);
}

// The shipped main scene: a lost level retried reopens on the gameplay, the
// menu button of a won one reopens on the main menu.
TEST_F(GamePlayFlowTest, TheMainSceneReplaysALevelAndGoesBackToTheMenu) {
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay"));
  Frames(1);
  ASSERT_TRUE(DAZ_InterfaceController::Instance());
  DAZ_InterfaceController::Instance()->StartGamePlay();
  timer = engine::FindObjectOfType<Timer>();
  ASSERT_TRUE(timer);
  // Shortens the level while the start counter is still running, before the countdown begins.
  timer->countdownValue = 2;
  RealSeconds(4.1f);
  auto* hero = engine::GameObject::Find("Hero");
  EXPECT_EQ(hero->GetComponent<HulkMovement>()->state, HulkMovement::MovementState::Running);
  EXPECT_TRUE(engine::GameObject::Find("Hero/Smasher"));
  EXPECT_FALSE(engine::GameObject::Find("Hero/Bruiser"));
  // Two seconds of countdown and about 1.5 s until the dialogue, with a second to spare.
  RealSeconds(4.5f);
  ASSERT_TRUE(engine::UI::Press("RetryButton"));
  // Two frames for the scene to reload. Objects found before it belong to the old scene, so the
  // panel and the level are looked up again below.
  Frames(2);
  EXPECT_FALSE(GameManager::Instance().ReloadGame) << "a one-shot request";
  auto* gameplay = engine::FindObjectOfType<DAZ_GamePlay>();
  ASSERT_TRUE(gameplay) << "the reloaded scene opens on the level";
  EXPECT_TRUE(gameplay->StartCounterObject->activeInHierarchy());
  RealSeconds(4.1f);
  engine::FindObjectOfType<LevelManager>()->GameOver(true);
  RealSeconds(2.1f);
  ASSERT_TRUE(engine::UI::Press("MenuButton"));
  Frames(2);
  // FindObjectOfType does not see the closed panel, so finding nothing means the gameplay is not
  // open.
  EXPECT_FALSE(engine::FindObjectOfType<DAZ_GamePlay>()) << "back on the main menu";
  EXPECT_EQ(SaveData::Instance()->SubLevel, 1);
  // 10 for the loss and 10 for the win, both on level 1; the scene reloads in between must not
  // lose the first.
  EXPECT_EQ(SaveData::Instance()->Coins, 20);
}

// Leaving the game in a level pauses it as the pause button does, keeps the
// progress, silences the music and hands the pause to the ad network; coming
// back reconnects the attribution and leaves the level paused for the player.
// The back key closes what is on top, pauses a level in play and, at the
// main menu, asks before quitting.
TEST_F(GamePlayFlowTest, LeavingTheGameAndTheBackKey) {
  auto& attribution = engine::services::Install<engine::services::FakeAttribution>();
  // Press and release get a frame each, so one call counts as one key press and the next call can
  // register again.
  auto back = [&] {
    engine::Input::SimulateKey(engine::KeyCode::Escape, true);
    Frames(1);
    engine::Input::SimulateKey(engine::KeyCode::Escape, false);
    Frames(1);
  };
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay"));
  Frames(2);
  // Searches the whole scene and not the panel as Shown does, because this test looks at the
  // menu's screens too and never sets panel.
  auto shown = [](const char* name) {
    engine::GameObject* go = engine::GameObject::Find(name);
    return go && go->activeInHierarchy();
  };
  back();
  EXPECT_TRUE(shown("ExitScreen")) << "the main menu asks before quitting";
  back();
  EXPECT_FALSE(shown("ExitScreen"));
  EXPECT_FALSE(engine::Application::IsQuitting());
  ASSERT_TRUE(engine::UI::Press("SettingsButton"));
  EXPECT_TRUE(shown("SoundSettings"));
  // One press closes one thing: the settings go, and the question about quitting must not come up
  // with the same press.
  back();
  EXPECT_FALSE(shown("SoundSettings"));
  EXPECT_FALSE(shown("ExitScreen"));

  DAZ_InterfaceController::Instance()->StartGamePlay();
  RealSeconds(4.1f);
  auto* music = VeltoInteractive::DaviRozIda::DAZ_SFXController::Instance()->BGAudioSource.get();
  ASSERT_TRUE(music && music->isPlaying());
  // Changed only in memory, so finding 77 in the file proves that leaving the game writes the
  // save.
  SaveData::Instance()->Coins = 77;
  network.calls.clear();
  engine::Application::SetPaused(true);
  EXPECT_TRUE(shown("PauseDialogue"));
  // The value of a plain pause; an ad would have brought it down to 0.
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.01f);
  EXPECT_EQ(SavedFile().value("Coins", 0), 77);
  EXPECT_FALSE(music->isPlaying());
  EXPECT_THAT(network.calls, ElementsAre("OnApplicationPause(true)")) << "no pause ad behind the system's screen";
  network.calls.clear();
  // Starting up may already have connected, so the return is checked as one more than this count.
  const std::size_t connects = attribution.connectedKeys.size();
  engine::Application::SetPaused(false);
  Frames(2);
  EXPECT_THAT(network.calls, ElementsAre("OnApplicationPause(false)"));
  EXPECT_EQ(attribution.connectedKeys.size(), connects + 1);
  EXPECT_TRUE(shown("PauseDialogue")) << "the player resumes";
  EXPECT_FALSE(music->isPlaying());

  // On the pause dialogue the back key works as resume: time runs at full speed again, and only
  // now does the music come back.
  back();
  EXPECT_FALSE(shown("PauseDialogue"));
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_TRUE(music->isPlaying());
  back();
  EXPECT_TRUE(shown("PauseDialogue")) << "the back key pauses a level in play";
  back();
  EXPECT_FALSE(shown("PauseDialogue"));
}

}  // namespace
