// The coin store: its buttons filled from the item list, the confirmation
// prompt and its answers, prices in coins and in other currencies, the time
// scale while it is open, one store for the whole run, the bought items in the
// inventory, and the shipped panel.
#include "kit/DAZ_StoreManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/services/FakeNativeServices.h"
#include "engine/services/Services.h"
#include "engine/storage/Files.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/Inventory.h"
#include "progress/SaveData.h"
#include "shared/DAZSettings.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;
using Alert = engine::services::FakeNativeServices::Alert;

// A store of three items: two priced in coins, one in another currency.
constexpr const char* kStoreScene = R"({"objects": [{
  "name": "Store",
  "components": [{"type": "DAZ_StoreManager", "StorePanel": "./Panel", "Coins": "./Panel/Coins",
    "VirtualItems": [
      {"Name": "Shield", "Identifier": "shield", "Currency": 0, "Price": 100,
       "Icon": "Textures/Shop/Item_Shield", "ItemButton": "./Panel/Item0"},
      {"Name": "One Hundred Bullets", "Identifier": "onehundred_bullets", "Currency": 0, "Price": 200,
       "Icon": "Textures/Shop/Item_Bullets", "ItemButton": "./Panel/Item1"},
      {"Name": "Premium Pack", "Identifier": "premium_pack", "Currency": 1, "Price": 5,
       "ItemButton": "./Panel/Item2"}]}],
  "children": [{"name": "Panel", "children": [
    {"name": "Coins", "components": [{"type": "Text", "text": "-"}]},
    {"name": "Item0", "components": [{"type": "Button"}], "children": [
      {"name": "Name", "components": [{"type": "Text"}]}, {"name": "Price", "components": [{"type": "Text"}]},
      {"name": "Icon", "components": [{"type": "Image"}]}]},
    {"name": "Item1", "components": [{"type": "Button"}], "children": [
      {"name": "Name", "components": [{"type": "Text"}]}, {"name": "Price", "components": [{"type": "Text"}]},
      {"name": "Icon", "components": [{"type": "Image"}]}]},
    {"name": "Item2", "components": [{"type": "Button"}], "children": [
      {"name": "Name", "components": [{"type": "Text"}]}, {"name": "Price", "components": [{"type": "Text"}]},
      {"name": "Icon", "components": [{"type": "Image"}]}]}]}]
}]})";

// Tests the coin store from filling its buttons to delivering what was bought. A purchase has two
// steps: an item's button checks the currency and raises a prompt in the fake native service, and
// the answer pressed there completes or drops it. Between the steps the pending item is held in
// tempID and tempIdentifer. Most tests load a small scene of three items through LoadStore and
// must assign `store` before calling Buy; the last one opens the shipped prefab. Coins, inventory,
// time scale and the save file are then compared with what the purchase should have changed.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    // Fixed here because the tests compare the engine's time scale with exactly these two values.
    DAZSettings::Instance().DefaultTimeScale = 1.0f;
    DAZSettings::Instance().PauseTimeScale = 0.01f;
    SaveData::Instance() = std::make_shared<SaveData>();
  }

  // The store scene, started.
  DAZ_StoreManager* LoadStore(const char* sceneName = "GamePlay") {
    engine::SceneManager::LoadSceneFromJson(sceneName, engine::Json::parse(kStoreScene));
    runtime.Step();
    // Returns the registered store, not the one just loaded. When the scene is loaded a second
    // time this is still the first store.
    return DAZ_StoreManager::Instance();
  }
  // Presses item `id`'s button and answers the prompt, if one came, with `answer`.
  void Buy(int id, const std::string& answer) {
    // Emptied so that the number of alerts afterwards belongs to this purchase: two when it
    // completes, one when it fails or the answer is ignored.
    native.alerts.clear();
    store->VirtualItems[static_cast<std::size_t>(id)].ItemButton->onClick.Invoke();
    // A refused purchase raises an alert too, but one that offers only Ok. Checking the title
    // keeps the answer from being pressed on that one.
    if (!native.alerts.empty() && native.alerts.back().title == "Confirm your purchase") native.Press(answer);
  }
  static int StoredCoins() {
    auto live = SaveData::Instance();
    // A blank record takes the live one's place during the load, so the number returned is the
    // stored one and not the one in memory. The live record is restored before returning.
    SaveData::Instance() = std::make_shared<SaveData>();
    DAZ_SaveSystem::LoadProgress();
    int coins = SaveData::Instance()->Coins;
    SaveData::Instance() = live;
    return coins;
  }
  // Only tells that a save file exists, so it is useful in tests where nothing earlier has saved.
  static bool Saved() { return engine::Files::Exists(DAZ_SaveSystem::GetSavePath()); }

  // The folder comes before the runtime, whose data path is built from it, and is destroyed after
  // it.
  sr_test::TempFolder folder;
  engine::Runtime runtime{{.dataDir = folder.path() / "data", .assetsDir = SR_TEST_ASSETS_DIR}};
  engine::services::FakeNativeServices& native = engine::services::Install<engine::services::FakeNativeServices>();
  DAZ_StoreManager* store = nullptr;
};

TEST_F(StoreTest, StartHidesThePanelFillsTheButtonsAndShowsTheCoinsTwoSecondsLater) {
  SaveData::Instance()->Coins = 320;
  store = LoadStore();
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->StorePanel->activeSelf());
  const struct {
    const char* name;
    const char* price;
  } buttons[] = {{"Shield", "100"}, {"One Hundred Bullets", "200"}, {"Premium Pack", "5"}};
  for (std::size_t i = 0; i < 3; ++i) {
    // The store reaches the texts and the picture through children called Name, Price and Icon, so
    // an item's button needs all three.
    engine::Transform* button = store->VirtualItems[i].ItemButton->transform();
    EXPECT_EQ(button->Find("Name")->gameObject()->GetComponent<engine::Text>()->text, buttons[i].name);
    EXPECT_EQ(button->Find("Price")->gameObject()->GetComponent<engine::Text>()->text, buttons[i].price);
    // Premium Pack has no icon in the scene, so for it both sides are null. The check after the
    // loop makes sure that the comparison is not of nulls throughout.
    EXPECT_EQ(button->Find("Icon")->gameObject()->GetComponent<engine::Image>()->sprite.get(),
              store->VirtualItems[i].Icon.get());
  }
  EXPECT_TRUE(store->VirtualItems[0].Icon);

  // The dash comes from the scene. It is still there after the first step and 110 more frames, 111
  // in all, and replaced by frame 126, so the delay ends between the two.
  EXPECT_EQ(store->Coins->text, "-");
  runtime.Run(110);
  EXPECT_EQ(store->Coins->text, "-");
  runtime.Run(15);
  EXPECT_EQ(store->Coins->text, "320");
}

TEST_F(StoreTest, AConfirmedPurchaseTakesThePriceSavesAndConfirms) {
  store = LoadStore();
  // The first row leaves change, 250 - 100 = 150. The second pays exactly the price, 200 - 200 =
  // 0, so an equal amount must be enough.
  const struct {
    int coins, item;
    std::string prompt, confirmation;
    int coinsAfter;
    int shieldsOwned;
  } cases[] = {
      {250, 0, "Do you want to buy Shield for 100 Coins?", "Shield Added to Your Inventory !", 150, 1},
      {200, 1, "Do you want to buy One Hundred Bullets for 200 Coins?", "One Hundred Bullets Added to Your Inventory !",
       0, 1},  // exactly the price; the game has no bullets to give
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    SaveData::Instance()->Coins = c.coins;
    engine::LogCapture log;
    Buy(c.item, "Purchase");
    // The prompt and the confirmation, in that order. Both stay in the list because the fake keeps
    // an alert after it has been answered.
    ASSERT_EQ(native.alerts.size(), 2u);
    EXPECT_EQ(native.alerts[0].title, "Confirm your purchase");
    EXPECT_EQ(native.alerts[0].message, c.prompt);
    EXPECT_EQ(native.alerts[0].buttons, (std::vector<std::string>{"Purchase", "Cancel"}));
    EXPECT_EQ(native.alerts[1].title, "Item Purchased");
    EXPECT_EQ(native.alerts[1].message, c.confirmation);
    EXPECT_EQ(native.alerts[1].buttons, std::vector<std::string>{"Ok"});
    EXPECT_EQ(SaveData::Instance()->Coins, c.coinsAfter);
    EXPECT_EQ(store->Coins->text, std::to_string(c.coinsAfter));
    EXPECT_EQ(StoredCoins(), c.coinsAfter);
    // A completed purchase leaves the pending fields as they were; in the cancel test below they
    // are reset.
    EXPECT_EQ(store->tempID, c.item);
    EXPECT_EQ(store->tempIdentifer, store->VirtualItems[static_cast<std::size_t>(c.item)].Identifier);
    // Only the hundred bullets are announced in the log.
    EXPECT_EQ(log.Contains(engine::LogLevel::Info, "One Hundred Bullets"), c.item == 1);
    // The inventory is not reset between the rows, so the second one still sees the shield bought
    // in the first.
    EXPECT_EQ(Inventory::Count(Inventory::Shield), c.shieldsOwned);
    EXPECT_EQ(Inventory::Count("onehundred_bullets"), 0);
  }
}

TEST_F(StoreTest, WhatIsNotAffordableFailsWithoutAPrompt) {
  store = LoadStore();
  // 99 is one coin short of the shield's 100. The last row has far more than Premium Pack's price
  // of 5, so the refusal comes from the currency and not from the amount.
  const struct {
    int coins, item;
    std::string message;
  } cases[] = {
      {99, 0, " You don't have enough Coins."},
      {0, 1, " You don't have enough Coins."},
      {100000, 2, " You don't have enough Other."},  // coins never pay for another currency
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    SaveData::Instance()->Coins = c.coins;
    Buy(c.item, "Purchase");
    ASSERT_EQ(native.alerts.size(), 1u);
    EXPECT_EQ(native.alerts[0].title, "Purchase Failed");
    EXPECT_EQ(native.alerts[0].message, c.message);
    EXPECT_EQ(native.alerts[0].buttons, std::vector<std::string>{"Ok"});
    EXPECT_EQ(SaveData::Instance()->Coins, c.coins);
    // The currency check comes before the item is made pending, so after a refusal there is
    // nothing that a later confirmation could complete.
    EXPECT_FALSE(store->tempIdentifer);
  }
  // Three refused attempts have written no file.
  EXPECT_FALSE(Saved());
  EXPECT_TRUE(store->CurrencyCheck(100, CurrencyTypes::Coins));
  // Even a price of 0 is refused in the other currency, while the 100000 coins left from the last
  // row cover the 100 above.
  EXPECT_FALSE(store->CurrencyCheck(0, CurrencyTypes::Other));
}

TEST_F(StoreTest, CancelDropsThePendingPurchaseAndOtherAnswersDoNothing) {
  store = LoadStore();
  SaveData::Instance()->Coins = 500;
  // "Later" is neither of the prompt's two buttons. The answer is ignored, and the item stays
  // pending.
  Buy(1, "Later");
  EXPECT_EQ(native.alerts.size(), 1u);
  EXPECT_EQ(store->tempID, 1);
  EXPECT_EQ(store->tempIdentifer, "onehundred_bullets");

  // The same prompt is answered again, which works because its alert was not cleared.
  native.Press("Cancel");
  // 0 is also the shield's index, so tempID alone cannot tell that nothing is pending. The empty
  // tempIdentifer does that.
  EXPECT_EQ(store->tempID, 0);
  EXPECT_FALSE(store->tempIdentifer);
  EXPECT_EQ(SaveData::Instance()->Coins, 500);

  // With nothing pending a confirmation does nothing at all.
  native.alerts.clear();
  // The 500 coins would pay for the item at index 0, so it is the missing identifier that stops
  // both calls.
  store->ConfirmItemPurchase("Purchase");
  store->PurchaseVirtualItem();
  EXPECT_TRUE(native.alerts.empty());
  EXPECT_EQ(SaveData::Instance()->Coins, 500);
  EXPECT_FALSE(Saved());
}

TEST_F(StoreTest, AnItemInAnotherCurrencyCostsNoCoinsWhenItsPurchaseIsConfirmed) {
  store = LoadStore();
  SaveData::Instance()->Coins = 70;
  // The item's button cannot lead here, since the currency check refuses it. The pending index is
  // set by hand and the prompt is opened directly.
  store->tempID = 2;
  store->ShowItemPurchasePrompt("Premium Pack", "5", "premium_pack", CurrencyTypes::Other);
  EXPECT_EQ(native.alerts.back().message, "Do you want to buy Premium Pack for 5 Other?");
  native.Press("Purchase");
  EXPECT_EQ(native.alerts.back().message, "Premium Pack Added to Your Inventory !");
  EXPECT_EQ(SaveData::Instance()->Coins, 70);
  // Nothing was charged, but a completed purchase is still saved.
  EXPECT_TRUE(Saved());
}

TEST_F(StoreTest, OpeningMaySlowTheGameAndClosingAlwaysRestoresNormalTime) {
  store = LoadStore();
  SaveData::Instance()->Coins = 42;
  // Without stopTime the scale stays at whatever it was, even 0.5. With it the scale becomes 0.01
  // from any start. Closing sets the default of 1.0 and does not bring back an earlier 0.5 or
  // 0.25.
  const struct {
    bool stopTime;
    float before, open;
  } cases[] = {{false, 1.0f, 1.0f}, {false, 0.5f, 0.5f}, {true, 1.0f, 0.01f}, {true, 0.25f, 0.01f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stopTime << " " << c.before);
    engine::Time::SetTimeScale(c.before);
    store->OpenStore(c.stopTime);
    EXPECT_TRUE(store->StorePanel->activeSelf());
    EXPECT_EQ(store->Coins->text, "42");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.open);
    // Changed while the store is open, so the 43 below shows that closing refreshes the coin text
    // as well as opening.
    SaveData::Instance()->Coins = 43;
    store->CloseStore();
    EXPECT_FALSE(store->StorePanel->activeSelf());
    EXPECT_EQ(store->Coins->text, "43");
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
    SaveData::Instance()->Coins = 42;
  }
}

TEST_F(StoreTest, ButtonsOfDocumentsOpenAndCloseTheStoreByName) {
  store = LoadStore();
  auto* button = engine::GameObject::Create("StoreButton")->AddComponent<engine::Button>();
  const struct {
    const char* method;
    bool shown;
    float timeScale;
  } cases[] = {{"OpenStoreStopTime", true, 0.01f}, {"CloseStore", false, 1.0f}, {"OpenStore", true, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // The method is given by name, the way a scene document binds a button, so these three names
    // must stay callable on the store.
    button->persistentCalls = {{store->gameObject(), c.method}};
    button->OnPointerClick();
    EXPECT_EQ(store->StorePanel->activeSelf(), c.shown);
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.timeScale);
  }
}

TEST_F(StoreTest, OneStoreServesTheWholeRunAndLaterCopiesRemoveThemselves) {
  store = LoadStore();
  SaveData::Instance()->Coins = 300;
  store->OpenStore(false);
  DAZ_StoreManager* second = LoadStore("GamePlay");  // the scene is loaded again
  EXPECT_EQ(second, store);
  // A few frames give the copy time to start, notice the first store and be removed.
  runtime.Run(3);
  EXPECT_EQ(engine::FindObjectsOfType<DAZ_StoreManager>().size(), 1u);
  ASSERT_EQ(DAZ_StoreManager::Instance(), store);
  EXPECT_TRUE(store->StorePanel->activeSelf());  // the copy never set itself up
  Buy(0, "Purchase");
  EXPECT_EQ(SaveData::Instance()->Coins, 200);
  // The two are the prompt and the confirmation. A copy that had also registered on the buttons
  // would add to them.
  EXPECT_EQ(native.alerts.size(), 2u) << "one listener per button";
}

// Everything on sale can be bought with coins and is delivered by the game.
TEST_F(StoreTest, TheShippedStoreSellsOnlyWhatTheGameDelivers) {
  engine::Screen::SetResolution(1280, 720);
  engine::Instantiate(engine::LoadPrefab("Prefabs/UI/Store"));
  runtime.Step();
  store = DAZ_StoreManager::Instance();
  ASSERT_TRUE(store);
  std::vector<std::string> onSale;
  for (const auto& item : store->VirtualItems) {
    onSale.push_back(item.Identifier);
    // An item that the game cannot deliver would take the coins and give nothing, so a new entry
    // in the prefab needs its delivery first.
    EXPECT_TRUE(Inventory::CanDeliver(item.Identifier)) << item.Name;
    // The store's button refuses other currencies, so such an item could not be bought at all.
    EXPECT_EQ(item.Currency, CurrencyTypes::Coins) << item.Name;
    EXPECT_GT(item.Price, 0) << item.Name;
    EXPECT_TRUE(item.Icon) << item.Name;
    // Stops the test here if the button is missing, because the next line goes through it.
    ASSERT_TRUE(item.ItemButton) << item.Name;
    EXPECT_TRUE(item.ItemButton->gameObject()->name().ends_with("Button")) << item.Name;
  }
  // The order is that of the prefab's list, so moving an item there changes this expectation.
  EXPECT_EQ(onSale, (std::vector<std::string>{"speed_boost", "shield"}));
  EXPECT_FALSE(engine::UI::Press("BuyShieldButton")) << "hidden until opened";

  // Enough for both items with 20 left: 170 - 100 = 70, then 70 - 50 = 20. The second purchase has
  // to work on the reduced amount.
  SaveData::Instance()->Coins = 170;
  store->OpenStore(false);
  EXPECT_EQ(store->Coins->text, "170");
  const struct {
    const char* button;
    const char* prompt;
    const char* coins;
  } purchases[] = {{"BuyShieldButton", "Do you want to buy Shield for 100 Coins?", "70"},
                   {"BuySpeedBoostButton", "Do you want to buy Speed Boost for 50 Coins?", "20"}};
  for (const auto& p : purchases) {
    native.alerts.clear();
    EXPECT_TRUE(engine::UI::Press(p.button));
    // Counted before the answer, so this is the prompt alone; the confirmation arrives only after
    // Purchase is pressed.
    ASSERT_EQ(native.alerts.size(), 1u);
    EXPECT_EQ(native.alerts[0].message, p.prompt);
    native.Press("Purchase");
    EXPECT_EQ(store->Coins->text, p.coins);
  }
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 1);
  EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost), 1);
  // The small test scene also has bullets and a premium pack, but the shipped panel must offer no
  // button for either.
  EXPECT_FALSE(engine::UI::Press("BuyBulletsButton"));
  EXPECT_FALSE(engine::UI::Press("BuyPremiumPackButton"));
  EXPECT_TRUE(engine::UI::Press("CloseStoreButton"));
  EXPECT_FALSE(store->StorePanel->activeSelf());
}

}  // namespace
