/*
 * Drives the character panel from two pieces of state: the index currentPlayer and the save
 * record's PlayersData, which runs parallel to Players. Opening the panel first brings the records
 * into line with the character list and then calls GetPlayerInfo(), which redraws the panel for
 * the current index. Paging and buying change the index or the record and end in that same redraw,
 * so button visibility is decided in one place. The choice itself goes to
 * GameManager::CurrentPlayer, while coins and unlock flags are written through DAZ_SaveSystem.
 */
#include "kit/DAZ_PlayerSelection.h"

#include <algorithm>

#include "crosspromo/AdsManager.h"
#include "engine/core/GameObject.h"
#include "engine/services/NativeServices.h"
#include "engine/services/Services.h"
#include "kit/DAZ_InterfaceController.h"
#include "kit/DAZ_SFXController.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
void PlaySound(SoundType sound) {
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->PlaySingleSFX(sound);
}

void Alert(const std::string& title, const std::string& message) {
  engine::services::Get<engine::services::NativeServices>().ShowAlertDialog(title, message, {"Ok"});
}

}  // namespace

SR_COMPONENT(DAZ_PlayerSelection);

void DAZ_PlayerSelection::PlayerAttributes::Fields(engine::FieldVisitor& v) {
  v("PlayerName", PlayerName);
  v("PlayerObject", PlayerObject);
  v("PlayerInfo", PlayerInfo);
  v("PurchaseType", PurchaseType);
  v("VirtualItemPrice", VirtualItemPrice);
  v("LevelRequired", LevelRequired);
}

DAZ_PlayerSelection::DAZ_PlayerSelection() {
  DeclareMethod("SelectPrevious", [this] { SelectPrevious(); });
  DeclareMethod("SelectNext", [this] { SelectNext(); });
  DeclareMethod("SelectPlayer", [this] { SelectPlayer(); });
  DeclareMethod("BackButton", [this] { BackButton(); });
}

// The order of the last three calls matters: InitializePlayers() must have filled the records
// before GetPlayerInfo() reads the unlock flag of the shown character.
void DAZ_PlayerSelection::OnEnable() {
  const auto placement = DAZSettings::GetPlacementByName(Shared::PlacementNames::PlayerSelection);
  // Holds the count before the increment, so 0 marks the opening that shows an ad. With AdCounter
  // 3 the first opening sees 0 and shows one, the second raises the counter to 2, the third raises
  // it to 3 and resets it to 0, and the fourth shows an ad again.
  const std::int32_t openings = currentCounter++;
  if (openings == 0) {
    if (placement)
      AdsManager::ShowAds(*placement);
    else
      Shared::SharedUtils::ShowWarning_DAZ("Placement not defined for " +
                                           EnumName(Shared::PlacementNames::PlayerSelection) + " in DAZSettings !");
  } else if (currentCounter == AdCounter) {
    currentCounter = 0;
  }
  UpdateCoinsText();
  InitializePlayers();
  GetPlayerInfo();
}

void DAZ_PlayerSelection::UpdateCoinsText() {
  if (CoinsAmount) CoinsAmount->text = std::to_string(SaveData::Instance()->Coins);
}

// Grows the save record to the length of the character list and leaves existing entries as they
// are. With 3 saved records and 5 characters, two locked records are appended; a record longer
// than the list is not cut. New characters therefore belong at the end of Players, since inserting
// one earlier would shift the saved unlock flags onto other characters.
void DAZ_PlayerSelection::InitializePlayers() {
  DAZSettings::SetTotalPlayers(static_cast<std::int32_t>(Players.size()));
  std::vector<PlayerData>& records = SaveData::Instance()->PlayersData;
  if (records.empty()) {
    // On a fresh record the character at index 0 starts unlocked and the others locked.
    for (std::size_t i = 0; i < Players.size(); ++i) records.emplace_back(i == 0);
  } else {
    while (records.size() < Players.size()) records.emplace_back(false);
  }
  DAZ_SaveSystem::SaveProgress();
}

// The pointer leads into the PlayersData vector, so it must not be kept across a call that can
// grow that vector, such as InitializePlayers().
PlayerData* DAZ_PlayerSelection::ShownRecord() const {
  std::vector<PlayerData>& records = SaveData::Instance()->PlayersData;
  if (currentPlayer < 0 || currentPlayer >= static_cast<std::int32_t>(records.size())) return nullptr;
  return &records[static_cast<std::size_t>(currentPlayer)];
}

// Reads Players at currentPlayer without a range check, relying on GetPlayerInfo() having clamped
// the index. Only the coin-priced types consult the saved flag; the level-based answer is worked
// out anew on each call.
bool DAZ_PlayerSelection::IsPlayerUnlocked() const {
  if (Players.empty()) return false;
  if (!DAZSettings::GetLockPlayers()) return true;
  const PlayerAttributes& player = Players[static_cast<std::size_t>(currentPlayer)];
  switch (player.PurchaseType) {
    // Characters with no purchase type, and those of type CurrencyItem, count as unlocked here
    // whatever their record says.
    case ItemPurchaseTypes::None:
    case ItemPurchaseTypes::CurrencyItem:
      return true;
    case ItemPurchaseTypes::LevelBased:
      // Reaching the level is enough: with LevelRequired 5, level 4 is locked and level 5 is
      // unlocked.
      return SaveData::Instance()->Level >= player.LevelRequired;
    case ItemPurchaseTypes::VirtualItem:
    case ItemPurchaseTypes::VirtualOrCurrencyItem: {
      const PlayerData* record = ShownRecord();
      return record && record->isUnlocked;
    }
  }
  return false;
}

// Rebuilds the panel from a neutral state: the information panel and purchase button are hidden
// first, then shown again if the current character needs them. Nothing from the previously shown
// character can linger that way.
void DAZ_PlayerSelection::GetPlayerInfo() {
  const std::int32_t last = static_cast<std::int32_t>(Players.size()) - 1;
  // Paging moves the index without checking it and depends on this clamp: with 4 characters, index
  // 4 becomes 3 and -1 becomes 0. The inner max covers an empty list, where last is -1 and
  // std::clamp would otherwise get an upper bound below its lower one.
  currentPlayer = std::clamp(currentPlayer, 0, std::max(last, 0));
  // The information panel tells how a locked character is unlocked; it is
  // shown again below only for a locked one.
  engine::SetActive(PlayerInfoObject, false);
  for (std::size_t i = 0; i < Players.size(); ++i)
    engine::SetActive(Players[i].PlayerObject, static_cast<std::int32_t>(i) == currentPlayer);
  if (auto* purchase = PurchaseButton_Virtual.get()) {
    purchase->gameObject()->SetActive(false);
    // A listener is added below on each redraw of a locked, coin-priced character. Without this
    // removal they would pile up and one press would buy several times.
    purchase->onClick.RemoveAllListeners();
  }
  if (Players.empty()) {
    engine::SetActive(ChoosePlayer, false);
  } else {
    const PlayerAttributes& player = Players[static_cast<std::size_t>(currentPlayer)];
    if (PlayerName) PlayerName->text = player.PlayerName;
    if (IsPlayerUnlocked()) {
      // The choose button is also hidden for the character already in use, as choosing it again
      // would change nothing.
      engine::SetActive(ChoosePlayer, GameManager::Instance().CurrentPlayer != currentPlayer);
    } else {
      engine::SetActive(ChoosePlayer, false);
      engine::SetActive(PlayerInfoObject, EnablePlayerInfo);
      if (PlayerInfoText) PlayerInfoText->text = player.PlayerInfo;
      // VirtualOrCurrencyItem characters get this button too, and their purchase is passed on as
      // VirtualItem because coins are what is spent.
      if (auto* purchase = PurchaseButton_Virtual.get(); purchase && player.VirtualItemBasedUnlock()) {
        engine::Ref<DAZ_PlayerSelection> self = this;
        purchase->onClick.AddListener([self] {
          if (self) self->PurchasePlayer(ItemPurchaseTypes::VirtualItem);
        });
        purchase->gameObject()->SetActive(true);
        if (PurchaseAmount_Virtual) PurchaseAmount_Virtual->text = std::to_string(player.VirtualItemPrice);
      }
    }
  }
  SetSelectionButtonsState();
}

void DAZ_PlayerSelection::SetSelectionButtonsState() {
  // The buttons go inactive at the ends of the list. With 3 characters, index 0 disables the
  // previous button and index 2 the next one; an empty list disables both.
  if (PreviousPlayer) PreviousPlayer->interactable = currentPlayer > 0;
  if (NextPlayer) NextPlayer->interactable = currentPlayer + 1 < static_cast<std::int32_t>(Players.size());
}

void DAZ_PlayerSelection::SelectPrevious() {
  PlaySound(SoundType::ButtonPressed);
  currentPlayer -= 1;
  GetPlayerInfo();
}

void DAZ_PlayerSelection::SelectNext() {
  PlaySound(SoundType::ButtonPressed);
  currentPlayer += 1;
  GetPlayerInfo();
}

// Makes no unlock check of its own; GetPlayerInfo() shows ChoosePlayer only for an unlocked
// character.
void DAZ_PlayerSelection::SelectPlayer() {
  PlaySound(SoundType::ButtonPressed);
  GameManager::Instance().CurrentPlayer = currentPlayer;
  engine::SetActive(ChoosePlayer, false);
}

void DAZ_PlayerSelection::BackButton() {
  PlaySound(SoundType::ButtonPressed);
  if (auto* controller = DAZ_InterfaceController::Instance())
    controller->ToggleGameObjects(controller->PlayerSelection, controller->MainMenu);
}

// Whatever the outcome, the record is saved and the panel redrawn. After a successful purchase
// that redraw finds the flag set, hides the purchase button and offers the character for choosing.
void DAZ_PlayerSelection::PurchasePlayer(ItemPurchaseTypes purchaseType) {
  PlayerData* record = ShownRecord();
  if (purchaseType == ItemPurchaseTypes::VirtualItem && record && !Players.empty()) {
    const PlayerAttributes& player = Players[static_cast<std::size_t>(currentPlayer)];
    SaveData& save = *SaveData::Instance();
    const std::string price = std::to_string(player.VirtualItemPrice);
    // An exact balance is enough: 500 coins buy a character priced 500 and leave 0, while 499 lead
    // to the failure dialog and change nothing.
    if (save.Coins < player.VirtualItemPrice) {
      Alert("Purchase Failed", " You need " + price + " coins to buy this item.");
    } else {
      save.Coins -= player.VirtualItemPrice;
      record->isUnlocked = true;
      PlaySound(SoundType::VirtualItemPurchased);
      Alert("Player Unlocked", " You have unlocked " + player.PlayerName + ".");
    }
  }
  DAZ_SaveSystem::SaveProgress();
  UpdateCoinsText();
  GetPlayerInfo();
}

// Subtracts the amount without comparing it with the balance, so that check belongs to the caller.
void DAZ_PlayerSelection::DecreaseCoins(int amount) {
  SaveData::Instance()->Coins -= amount;
  UpdateCoinsText();
  DAZ_SaveSystem::SaveProgress();
}

// The index currentPlayer and the counter currentCounter are not listed: they are run-time state,
// not settings of the panel.
void DAZ_PlayerSelection::Fields(engine::FieldVisitor& v) {
  v("EnablePlayerInfo", EnablePlayerInfo);
  v("Players", Players);
  v("PlayerName", PlayerName);
  v("PlayerInfoObject", PlayerInfoObject);
  v("PlayerInfoText", PlayerInfoText);
  v("CoinsAmount", CoinsAmount);
  v("PurchaseButton_Virtual", PurchaseButton_Virtual);
  v("PurchaseAmount_Virtual", PurchaseAmount_Virtual);
  v("NextPlayer", NextPlayer);
  v("PreviousPlayer", PreviousPlayer);
  v("ChoosePlayer", ChoosePlayer);
  v("AdCounter", AdCounter);
}

}  // namespace VeltoInteractive::DaviRozIda
