#pragma once
// The coin store: one persistent panel with a button per item showing its
// name, price and icon. Pressing a button asks the player to confirm; a
// confirmed purchase takes the price from the coins, saves and confirms with
// a dialog. The bought item goes to the player's inventory, which the next
// level draws on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/media/Texture.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_StoreManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  struct VirtualItem {
    std::string Name;
    std::string Description;  // not shown by the store
    std::string Identifier;
    CurrencyTypes Currency = CurrencyTypes::Coins;
    std::int32_t Price = 0;
    engine::Ref<engine::Texture> Icon;
    // Has the children "Name" and "Price" (texts) and "Icon" (an image).
    engine::Ref<engine::Button> ItemButton;

    void Fields(engine::FieldVisitor& v);
  };

  // Documents wire buttons to "OpenStore" (game time runs on),
  // "OpenStoreStopTime" (the game slows to the pause time scale) and "CloseStore".
  DAZ_StoreManager();

  // The one live store, or nullptr.
  static DAZ_StoreManager* Instance();

  std::vector<VirtualItem> VirtualItems;
  engine::Ref<engine::GameObject> StorePanel;
  engine::Ref<engine::Text> Coins;
  std::int32_t tempID = 0;
  // Set from the prompt until a cancel or the next prompt.
  std::optional<std::string> tempIdentifer;
  CurrencyTypes tempCurrency = CurrencyTypes::Coins;

  void OpenStore(bool StopTime);
  // Always back to the default time scale, whoever slowed the game.
  void CloseStore();
  void InitializeStore();
  void QueuePurchaseVirtualItem(int id);
  // Only coins can be spent here; any other currency never suffices.
  bool CurrencyCheck(int amount, CurrencyTypes currency) const;
  void ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice, const std::string& identifier,
                              CurrencyTypes currency);
  // The prompt's completion: "Purchase" buys, "Cancel" drops the pending purchase.
  void ConfirmItemPurchase(const std::string& buttonPressed);
  void PurchaseVirtualItem();
  void UpdateCoins();
  void ButtonPressed();

  void Awake() override;
  void Start() override;
  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaviRozIda
