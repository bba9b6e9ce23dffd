// The character-selection panel: the save record kept in step with the
// character list, availability by purchase type, coin purchases with their
// dialogs, paging, the ad on every third opening, the panel with character
// locking off, and the shipped screen driven by its buttons.
#include "kit/DAZ_PlayerSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/services/FakeNativeServices.h"
#include "engine/services/Services.h"
#include "engine/storage/Files.h"
#include "engine/ui/Selectable.h"
#include "kit/DAZ_InterfaceController.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::SharedUtils;

// A panel like the kit's: three characters (free, 150 coins, level 2), their
// pictures, the texts and the buttons, hidden until opened.
constexpr const char* kPanelScene = R"({"objects": [{
  "name": "Panel", "active": false,
  "components": [{"type": "DAZ_PlayerSelection", "EnablePlayerInfo": true, "AdCounter": 3,
    "Players": [
      {"PlayerName": "Smasher", "PlayerObject": "./Smasher", "PurchaseType": 0},
      {"PlayerName": "Bruiser", "PlayerObject": "./Bruiser", "PlayerInfo": "Unlock Bruiser for 150 coins",
       "PurchaseType": 2, "VirtualItemPrice": 150},
      {"PlayerName": "Titan", "PlayerObject": "./Titan", "PlayerInfo": "Reach level 2 to unlock Titan",
       "PurchaseType": 1, "LevelRequired": 2}],
    "PlayerName": "./Name", "PlayerInfoObject": "./Info", "PlayerInfoText": "./Info/Text",
    "CoinsAmount": "./Coins", "PurchaseButton_Virtual": "./Purchase", "PurchaseAmount_Virtual": "./Purchase/Price",
    "NextPlayer": "./Next", "PreviousPlayer": "./Previous", "ChoosePlayer": "./Choose"}],
  "children": [
    {"name": "Smasher"}, {"name": "Bruiser"}, {"name": "Titan"},
    {"name": "Name", "components": [{"type": "Text"}]},
    {"name": "Info", "children": [{"name": "Text", "components": [{"type": "Text"}]}]},
    {"name": "Coins", "components": [{"type": "Text"}]},
    {"name": "Purchase", "components": [{"type": "Button"}],
     "children": [{"name": "Price", "components": [{"type": "Text"}]}]},
    {"name": "Next", "components": [{"type": "Button"}]},
    {"name": "Previous", "components": [{"type": "Button"}]},
    {"name": "Choose"}]
}]})";

// Uses the character panel as a player would, by opening, paging, buying and choosing, and
// compares what it shows with the save record and the chosen character. Activating the panel's
// object sets the screen up, and deactivating it closes the screen while the object keeps its page
// and ad counter. Shown collects the visible state into one comparable View, Flags reads the
// unlock flags in memory, and Reloaded reads the record back from the save file. Shown needs
// `panel` to be set, which Panel and Open do for the small scene and the last test does by hand
// for the shipped one.
class PlayerSelectionTest : public ::testing::Test {
 protected:
  PlayerSelectionTest() {
    // Settings, save record and game manager are reached through static accessors and can carry
    // values over from an earlier test, so the ones these tests depend on are set again here. The
    // members below are constructed before this body runs, so the runtime already exists.
    DAZSettings& settings = DAZSettings::Instance();
    settings.LockPlayers = true;
    settings.FadeTransition = false;
    // The placement exists but is turned off. An ad request then ends in a log line, which the ad
    // test uses to see which openings asked for one.
    settings.AdPlacement = {AdPlacements(false, PlacementNames::PlayerSelection, PlacementTypes::Network)};
    SaveData::Instance() = std::make_shared<SaveData>();
    GameManager::Instance().CurrentPlayer = 0;
  }

  DAZ_PlayerSelection* Panel() {
    // The scene is loaded once per test. Later openings reuse the same panel, so the page and the
    // opening counter carry over between them.
    if (!panel) {
      engine::Scene* scene = engine::SceneManager::LoadSceneFromJson("GamePlay", engine::Json::parse(kPanelScene));
      panel = scene->GetRootGameObjects().front()->GetComponent<DAZ_PlayerSelection>();
    }
    return panel;
  }
  DAZ_PlayerSelection* Open() {
    Panel()->gameObject()->SetActive(true);
    return panel;
  }
  void Close() { Panel()->gameObject()->SetActive(false); }

  // What the panel shows now.
  struct View {
    std::string name;
    // One flag per character, in the order of the panel's list, so a View also shows that exactly
    // the right picture is on.
    std::vector<bool> pictures;
    bool choose, purchase, info;
    std::string price, infoText;
    bool previous, next;
    // Compares every field, so a single expectation covers the whole screen and an unexpected
    // button or text fails it too.
    bool operator==(const View&) const = default;
    // GoogleTest finds this by argument-dependent lookup and prints readable fields when two views
    // differ.
    friend void PrintTo(const View& v, std::ostream* out) {
      *out << v.name << " pictures";
      for (bool p : v.pictures) *out << " " << p;
      *out << " choose " << v.choose << " purchase " << v.purchase << " info " << v.info << " price '" << v.price
           << "' info '" << v.infoText << "' previous " << v.previous << " next " << v.next;
    }
  };
  View Shown() const {
    std::vector<bool> pictures;
    // activeSelf reads the object's own flag, so the result does not depend on whether the panel
    // around it is open.
    for (const auto& p : panel->Players) pictures.push_back(p.PlayerObject->activeSelf());
    return {panel->PlayerName->text,
            pictures,
            panel->ChoosePlayer->activeSelf(),
            panel->PurchaseButton_Virtual->gameObject()->activeSelf(),
            panel->PlayerInfoObject->activeSelf(),
            panel->PurchaseAmount_Virtual->text,
            panel->PlayerInfoText->text,
            panel->PreviousPlayer->interactable,
            panel->NextPlayer->interactable};
  }
  static std::vector<bool> Flags() {
    std::vector<bool> flags;
    for (const PlayerData& p : SaveData::Instance()->PlayersData) flags.push_back(p.isUnlocked);
    return flags;
  }
  // The record as the save file holds it.
  static std::shared_ptr<SaveData> Reloaded() {
    // Loading fills whatever record is current, so a blank one is swapped in first; otherwise
    // values still in memory could pass for stored ones. The live record is put back afterwards,
    // so the panel and the test go on with the same object.
    auto live = SaveData::Instance();
    SaveData::Instance() = std::make_shared<SaveData>();
    DAZ_SaveSystem::LoadProgress();
    auto stored = SaveData::Instance();
    SaveData::Instance() = live;
    return stored;
  }

  // The order of these members matters: the runtime's data path is built from the folder, and the
  // folder is destroyed after the runtime.
  sr_test::TempFolder folder;
  engine::Runtime runtime{{.dataDir = folder.path() / "data", .assetsDir = SR_TEST_ASSETS_DIR}};
  engine::services::FakeNativeServices& native = engine::services::Install<engine::services::FakeNativeServices>();
  DAZ_PlayerSelection* panel = nullptr;
};

TEST_F(PlayerSelectionTest, OpeningKeepsTheRecordInStepWithTheCharactersAndSavesIt) {
  const struct {
    const char* what;
    std::vector<bool> stored, expected;
  } cases[] = {
      {"a new player gets one entry per character, only the first unlocked", {}, {true, false, false}},
      {"an older record gets the new characters locked, its flags kept", {false, true}, {false, true, false}},
      {"a record of the right length stays as it is", {false, true, true}, {false, true, true}},
      {"a longer record is not shortened", {true, true, false, true, false}, {true, true, false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SaveData::Instance() = std::make_shared<SaveData>();
    for (bool flag : c.stored) SaveData::Instance()->PlayersData.emplace_back(flag);
    // Cleared so that the 3 expected below must have been written by this opening.
    DAZSettings::Instance().TotalPlayers = 0;
    // Without an old file, what Reloaded finds can only come from this opening. That includes the
    // case where the record needed no change and is still saved.
    engine::Files::Delete(DAZ_SaveSystem::GetSavePath());
    Open();
    EXPECT_EQ(Flags(), c.expected);
    // The total counts the panel's characters, not the record: it is 3 even with five stored
    // flags.
    EXPECT_EQ(DAZSettings::GetTotalPlayers(), 3);
    std::vector<bool> stored;
    const auto record = Reloaded();
    for (const PlayerData& p : record->PlayersData) stored.push_back(p.isUnlocked);
    EXPECT_EQ(stored, c.expected);
    // The next case needs the panel inactive, since only a real activation runs the set-up again.
    Close();
  }
}

TEST_F(PlayerSelectionTest, AvailabilityFollowsThePurchaseType) {
  using T = ItemPurchaseTypes;
  // The level test is inclusive: a requirement of 2 fails at level 1 and passes at 2 and 3. The
  // two coin types ignore the level, so 9 does not help without the bought flag, while None and
  // CurrencyItem are available without it.
  const struct {
    T type;
    int required, level;
    bool bought, available;
  } cases[] = {
      {T::None, 0, 1, false, true},
      {T::CurrencyItem, 0, 1, false, true},
      {T::LevelBased, 1, 1, false, true},  // a new player is at level 1
      {T::LevelBased, 2, 1, false, false},
      {T::LevelBased, 2, 2, false, true},
      {T::LevelBased, 2, 3, false, true},
      {T::VirtualItem, 0, 9, false, false},
      {T::VirtualItem, 0, 1, true, true},
      {T::VirtualOrCurrencyItem, 0, 9, false, false},
      {T::VirtualOrCurrencyItem, 0, 1, true, true},
  };
  Open();
  // The middle character is rewritten for each case. Its entry in the record exists because the
  // opening has added one per character.
  Panel()->currentPlayer = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << VeltoInteractive::EnumName(c.type) << " required " << c.required << " level "
                                    << c.level);
    auto& player = panel->Players[1];
    player.PurchaseType = c.type;
    player.LevelRequired = c.required;
    SaveData::Instance()->Level = c.level;
    SaveData::Instance()->PlayersData[1].isUnlocked = c.bought;
    EXPECT_EQ(panel->IsPlayerUnlocked(), c.available);
  }
  // The last case left this character as VirtualOrCurrencyItem, so the mixed type counts as a coin
  // unlock. Titan below still has the level-based type from the scene.
  EXPECT_TRUE(panel->Players[1].VirtualItemBasedUnlock());
  EXPECT_FALSE(panel->Players[1].LevelBasedUnlock());
  EXPECT_TRUE(panel->Players[2].LevelBasedUnlock());
  EXPECT_FALSE(panel->Players[2].VirtualItemBasedUnlock());
}

TEST_F(PlayerSelectionTest, EachCharacterShowsHowItIsUnlockedAndPagingStopsAtBothEnds) {
  SaveData::Instance()->Coins = 40;
  Open();
  EXPECT_EQ(panel->CoinsAmount->text, "40");
  // The first one is free and already chosen.
  EXPECT_EQ(Shown(), (View{"Smasher", {true, false, false}, false, false, false, "", "", false, true}));

  panel->SelectNext();
  // Coins do not affect the page: with 40 of the 150 needed, the purchase button is still shown,
  // and the price is checked only when it is pressed.
  EXPECT_EQ(
      Shown(),
      (View{"Bruiser", {false, true, false}, false, true, true, "150", "Unlock Bruiser for 150 coins", true, true}));
  panel->SelectNext();
  // The price text still reads 150 from Bruiser's page. It is not cleared for a level-based
  // character, only its button is hidden.
  EXPECT_EQ(
      Shown(),
      (View{"Titan", {false, false, true}, false, false, true, "150", "Reach level 2 to unlock Titan", true, false}));
  // Bruiser's purchase handler must be gone too, or invoking the hidden button here would still
  // start a purchase.
  EXPECT_TRUE(panel->PurchaseButton_Virtual->onClick.Empty());

  // The index never leaves the list, whoever calls.
  panel->SelectNext();
  EXPECT_EQ(panel->currentPlayer, 2);
  EXPECT_EQ(Shown().name, "Titan");
  // Writing the index does not redraw anything, so Titan is still on screen. The call below cannot
  // move further back but must still refresh the page to show Smasher.
  panel->currentPlayer = 0;
  panel->SelectPrevious();
  EXPECT_EQ(panel->currentPlayer, 0);
  EXPECT_EQ(Shown().name, "Smasher");
  EXPECT_FALSE(panel->PreviousPlayer->interactable);

  // Reaching level 2 opens Titan: choose it; the choice lives in the bridge only.
  SaveData::Instance()->Level = 2;
  // The new level is seen because paging evaluates the lock again for each character it shows.
  panel->SelectNext();
  panel->SelectNext();
  const View titan = Shown();
  EXPECT_EQ(titan.name, "Titan");
  EXPECT_TRUE(titan.choose);
  EXPECT_FALSE(titan.purchase);
  EXPECT_FALSE(titan.info);
  panel->SelectPlayer();
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 2);
  // Choosing refreshes the button at once: it hides for the character that is already the current
  // one.
  EXPECT_FALSE(panel->ChoosePlayer->activeSelf());

  // The shown character is kept between openings, and Smasher can be chosen again.
  Close();
  Open();
  EXPECT_EQ(Shown().name, "Titan");
  EXPECT_FALSE(Shown().choose);
  panel->SelectPrevious();
  panel->SelectPrevious();
  // Titan is now the chosen one, so Smasher's button, hidden at the first opening, appears.
  EXPECT_TRUE(Shown().choose);
}

TEST_F(PlayerSelectionTest, BuyingACharacterWithCoins) {
  // The three rows sit one coin short of the price, exactly on it and above it: 150 - 150 = 0 and
  // 500 - 150 = 350. A refused purchase leaves the coins at 149.
  const struct {
    int coins;
    bool bought;
    std::string title, message;
    int coinsAfter;
  } cases[] = {
      {149, false, "Purchase Failed", " You need 150 coins to buy this item.", 149},
      {150, true, "Player Unlocked", " You have unlocked Bruiser.", 0},
      {500, true, "Player Unlocked", " You have unlocked Bruiser.", 350},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coins);
    // A blank record locks Bruiser again, and the opening below refills its three entries.
    SaveData::Instance() = std::make_shared<SaveData>();
    SaveData::Instance()->Coins = c.coins;
    native.alerts.clear();
    Open();
    panel->SelectNext();
    // Paging to and fro leaves one handler on the purchase button.
    panel->SelectNext();
    panel->SelectPrevious();
    // The paging before this goes Bruiser, Titan, Bruiser, so Bruiser's page is set up twice. A
    // handler left from the first visit would run as well and could show up as a second alert.
    panel->PurchaseButton_Virtual->onClick.Invoke();

    ASSERT_EQ(native.alerts.size(), 1u);
    EXPECT_EQ(native.alerts[0].title, c.title);
    EXPECT_EQ(native.alerts[0].message, c.message);
    EXPECT_EQ(native.alerts[0].buttons, std::vector<std::string>{"Ok"});
    EXPECT_EQ(SaveData::Instance()->Coins, c.coinsAfter);
    EXPECT_EQ(panel->CoinsAmount->text, std::to_string(c.coinsAfter));
    EXPECT_EQ(Flags(), (std::vector<bool>{true, c.bought, false}));
    // The coins and the flag must both reach the file, so that a reload cannot give the character
    // without the payment or take the coins for nothing.
    auto stored = Reloaded();
    EXPECT_EQ(stored->Coins, c.coinsAfter);
    EXPECT_EQ(stored->PlayersData[1].isUnlocked, c.bought);
    // A bought character can be chosen at once.
    EXPECT_EQ(Shown().choose, c.bought);
    EXPECT_EQ(Shown().purchase, !c.bought);
    EXPECT_EQ(Shown().info, !c.bought);
    Close();
    // The panel keeps its page while closed, so it is put back for the next case to start from
    // Smasher like the first.
    panel->currentPlayer = 0;
  }
}

TEST_F(PlayerSelectionTest, OnlyCoinPurchasesChangeAnything) {
  // Well above Bruiser's price, so a lack of coins cannot be the reason that nothing happens.
  SaveData::Instance()->Coins = 1000;
  Open();
  panel->SelectNext();
  // The type passed in decides, not the character's own: Bruiser is a coin character, yet these
  // calls neither charge nor unlock. VirtualOrCurrencyItem is among them, although it counts as a
  // coin unlock elsewhere.
  for (ItemPurchaseTypes type : {ItemPurchaseTypes::None, ItemPurchaseTypes::LevelBased,
                                 ItemPurchaseTypes::CurrencyItem, ItemPurchaseTypes::VirtualOrCurrencyItem})
    panel->PurchasePlayer(type);
  EXPECT_TRUE(native.alerts.empty());
  EXPECT_EQ(SaveData::Instance()->Coins, 1000);
  EXPECT_EQ(Flags(), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(Shown().name, "Bruiser");
  EXPECT_TRUE(Shown().purchase);

  // The subtraction updates the text and the file in the same call: 1000 - 300 = 700 in both
  // places.
  panel->DecreaseCoins(300);
  EXPECT_EQ(panel->CoinsAmount->text, "700");
  EXPECT_EQ(Reloaded()->Coins, 700);
}

TEST_F(PlayerSelectionTest, AnAdOnTheFirstOpeningAndEveryThirdAfter) {
  // The ad requests are read off the log, so the kit's logging has to be on.
  SharedUtils::EnableLogs() = true;
  DAZSettings::Instance().EnableAdvertisements = true;
  engine::LogCapture log;
  std::vector<int> withAd;
  for (int opening = 1; opening <= 9; ++opening) {
    // Cleared before each opening, so that a match belongs to this opening alone.
    log.Clear();
    Open();
    if (log.Contains("DaviRozIda: Ads are turned off for this Placement !")) withAd.push_back(opening);
    Close();
  }
  // With AdCounter at 3 the request comes on the first opening and then after two without one: 1,
  // 1 + 3 and 4 + 3.
  EXPECT_EQ(withAd, (std::vector<int>{1, 4, 7}));

  // Without a placement the panel warns on those openings and opens as usual.
  DAZSettings::Instance().AdPlacement.clear();
  // Restarts the cycle, so the next opening is again one that asks for an ad.
  panel->currentCounter = 0;
  log.Clear();
  Open();
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Info, "DaviRozIda: Placement not defined for PlayerSelection in DAZSettings !"));
  EXPECT_EQ(Shown().name, "Smasher");
  Close();
  log.Clear();
  // The second opening of the cycle asks for no ad, so the missing placement is not noticed and
  // nothing is logged about it.
  Open();
  EXPECT_FALSE(log.Contains("Placement not defined"));
}

TEST_F(PlayerSelectionTest, WithLockingOffEveryCharacterIsChoosable) {
  DAZSettings::Instance().LockPlayers = false;
  Open();
  // The choose button is hidden here only because Smasher is already the current character, not
  // because of a lock.
  EXPECT_EQ(Shown(), (View{"Smasher", {true, false, false}, false, false, false, "", "", false, true}));
  panel->SelectNext();
  // Price and info texts stay empty: with locking off they are not filled, unlike the same page in
  // the locked test.
  EXPECT_EQ(Shown(), (View{"Bruiser", {false, true, false}, true, false, false, "", "", true, true}));
  panel->SelectPlayer();
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);
  EXPECT_FALSE(Shown().choose);
  panel->SelectNext();
  EXPECT_EQ(Shown(), (View{"Titan", {false, false, true}, true, false, false, "", "", true, false}));
  panel->SelectNext();
  EXPECT_EQ(panel->currentPlayer, 2);
  EXPECT_EQ(Flags(), (std::vector<bool>{true, false, false}));  // nothing was unlocked on the way
}

TEST_F(PlayerSelectionTest, ShownPanelIsDrivenByItsButtons) {
  engine::Screen::SetResolution(1280, 720);
  engine::SceneManager::LoadSceneFromJson("GamePlay", engine::Json::parse(R"({"objects": [
    {"name": "MainMenu"},
    {"prefab": "Prefabs/UI/PlayerSelection", "name": "PlayerSelection"},
    {"name": "InterfaceController", "components": [{"type": "DAZ_InterfaceController",
      "MainMenu": "MainMenu", "PlayerSelection": "PlayerSelection"}]}]})"));
  // The controller starts in this step and hides the selection screen, which the scene does not
  // mark as inactive.
  runtime.Step();
  auto* controller = DAZ_InterfaceController::Instance();
  ASSERT_TRUE(controller && controller->PlayerSelection);
  EXPECT_FALSE(controller->PlayerSelection->activeSelf()) << "hidden until the main menu opens it";
  // Set before the opening, because the coin text is filled when the panel opens.
  SaveData::Instance()->Coins = 200;
  controller->StartPlayerSelection();
  runtime.Step();
  // The shipped panel comes from the prefab, so it is stored in the fixture by hand for Shown to
  // read.
  panel = engine::FindObjectOfType<DAZ_PlayerSelection>();
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->Players.size(), 3u);
  EXPECT_EQ(Shown().name, "Smasher");
  EXPECT_EQ(panel->CoinsAmount->text, "200");

  // Press returns false for a button that cannot be used. On the first page there is nothing
  // before Smasher, and Smasher is already chosen.
  EXPECT_FALSE(engine::UI::Press("PreviousPlayerButton"));
  EXPECT_FALSE(engine::UI::Press("ChooseButton"));
  EXPECT_TRUE(engine::UI::Press("NextPlayerButton"));
  EXPECT_EQ(Shown().name, "Bruiser");
  EXPECT_EQ(Shown().price, "150");
  EXPECT_EQ(Shown().infoText, "Unlock Bruiser for 150 coins");
  EXPECT_TRUE(engine::UI::Press("PurchaseButton"));
  ASSERT_EQ(native.alerts.size(), 1u);
  EXPECT_EQ(native.alerts[0].title, "Player Unlocked");
  // 200 - 150 = 50. The choose button can be pressed right after, without leaving the page first.
  EXPECT_EQ(panel->CoinsAmount->text, "50");
  EXPECT_TRUE(engine::UI::Press("ChooseButton"));
  EXPECT_EQ(GameManager::Instance().CurrentPlayer, 1);

  EXPECT_TRUE(engine::UI::Press("NextPlayerButton"));
  EXPECT_EQ(Shown().infoText, "Reach level 2 to unlock Titan");
  EXPECT_FALSE(engine::UI::Press("NextPlayerButton"));
  // Titan is opened by level, so there is nothing to buy even though the button worked one page
  // earlier.
  EXPECT_FALSE(engine::UI::Press("PurchaseButton"));

  // Going back has two effects that must come together, or the player would be left with no screen
  // or with two.
  EXPECT_TRUE(engine::UI::Press("BackButton"));
  EXPECT_FALSE(panel->gameObject()->activeSelf());
  EXPECT_TRUE(controller->MainMenu->activeSelf());
}

}  // namespace
