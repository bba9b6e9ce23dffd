#pragma once
// The character-selection panel: shows one character at a time with its name,
// pages through the list, tells how a locked character becomes available,
// sells characters for coins and hands the chosen one to the gameplay bridge
// for the next play-through. It keeps the save record's unlock flags in step
// with its character list and shows an ad on every few openings.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

struct PlayerData;

class DAZ_PlayerSelection : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  struct PlayerAttributes {
    std::string PlayerName;
    engine::Ref<engine::GameObject> PlayerObject;  // the character's model or picture on the panel
    std::string PlayerInfo;                        // shown while the character is locked
    ItemPurchaseTypes PurchaseType = ItemPurchaseTypes::None;
    std::int32_t VirtualItemPrice = 0;
    std::int32_t LevelRequired = 0;

    const std::string& GetPlayerName() const { return PlayerName; }
    bool LevelBasedUnlock() const { return PurchaseType == ItemPurchaseTypes::LevelBased; }
    // The characters that carry a coin price.
    bool VirtualItemBasedUnlock() const {
      return PurchaseType == ItemPurchaseTypes::VirtualItem || PurchaseType == ItemPurchaseTypes::VirtualOrCurrencyItem;
    }
    void Fields(engine::FieldVisitor& v);
  };

  // Documents wire the panel's buttons to "SelectPrevious", "SelectNext",
  // "SelectPlayer" and "BackButton"; the purchase button is wired at run time.
  DAZ_PlayerSelection();

  bool EnablePlayerInfo = false;
  std::vector<PlayerAttributes> Players;  // index i is SaveData::PlayersData[i]
  engine::Ref<engine::Text> PlayerName;
  engine::Ref<engine::GameObject> PlayerInfoObject;
  engine::Ref<engine::Text> PlayerInfoText;
  engine::Ref<engine::Text> CoinsAmount;
  engine::Ref<engine::Button> PurchaseButton_Virtual;
  engine::Ref<engine::Text> PurchaseAmount_Virtual;
  engine::Ref<engine::Button> NextPlayer;
  engine::Ref<engine::Button> PreviousPlayer;
  engine::Ref<engine::GameObject> ChoosePlayer;
  // An ad on every such number of openings, starting with the first.
  std::int32_t AdCounter = 3;
  // Kept between openings of the panel; always inside the character list.
  std::int32_t currentPlayer = 0;
  std::int32_t currentCounter = 0;

  void SelectPrevious();
  void SelectNext();
  void SelectPlayer();
  void BackButton();
  void PurchasePlayer(ItemPurchaseTypes purchaseType);
  void DecreaseCoins(int amount);
  void UpdateCoinsText();
  void InitializePlayers();
  void GetPlayerInfo();
  void SetSelectionButtonsState();
  // For the shown character. With locking off in the settings, every one is.
  bool IsPlayerUnlocked() const;

  void OnEnable() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  // The save record's entry of the shown character, or nullptr.
  PlayerData* ShownRecord() const;
};

}  // namespace VeltoInteractive::DaviRozIda
