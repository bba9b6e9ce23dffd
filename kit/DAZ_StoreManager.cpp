/*
 * Sells items for coins in steps that are linked by the temp members. A button press reaches
 * QueuePurchaseVirtualItem(), which checks the balance and stores the item's index; the prompt
 * then stores identifier and currency and hands over a callback. The player's answer comes back
 * through ConfirmItemPurchase(), and PurchaseVirtualItem() completes the deal from the stored
 * values. Opening and closing the panel also controls the game's time scale.
 */
#include "kit/DAZ_StoreManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/PersistentInstance.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/services/NativeServices.h"
#include "engine/services/Services.h"
#include "kit/DAZ_SFXController.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/Inventory.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
void PlaySound(SoundType sound) {
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->PlaySingleSFX(sound);
}

void Alert(const std::string& title, const std::string& message) {
  engine::services::Get<engine::services::NativeServices>().ShowAlertDialog(title, message, {"Ok"});
}

// Gives nullptr when the child is missing or lacks the component, so a button without, say, an
// "Icon" child still gets its other parts filled in.
template <class T>
T* ChildComponent(engine::Component& parent, std::string_view name) {
  engine::Transform* child = parent.transform()->Find(name);
  return child ? child->gameObject()->GetComponent<T>() : nullptr;
}
}  // namespace

SR_COMPONENT(DAZ_StoreManager);

void DAZ_StoreManager::VirtualItem::Fields(engine::FieldVisitor& v) {
  v("Name", Name);
  v("Description", Description);
  v("Identifier", Identifier);
  v("Currency", Currency);
  v("Price", Price);
  v("Icon", Icon);
  v("ItemButton", ItemButton);
}

DAZ_StoreManager::DAZ_StoreManager() {
  DeclareMethod("OpenStore", [this] { OpenStore(false); });
  DeclareMethod("OpenStoreStopTime", [this] { OpenStore(true); });
  DeclareMethod("CloseStore", [this] { CloseStore(); });
  DeclareMethod("UpdateCoins", [this] { UpdateCoins(); });
}

DAZ_StoreManager* DAZ_StoreManager::Instance() { return engine::PersistentInstance<DAZ_StoreManager>::Get(); }

void DAZ_StoreManager::Awake() {
  if (!engine::PersistentInstance<DAZ_StoreManager>::Claim(this)) return;
}

void DAZ_StoreManager::Start() {
  InitializeStore();
  // The call goes by name and needs the matching DeclareMethod entry in the constructor. It
  // refreshes the coin text 2 seconds after the start.
  Invoke("UpdateCoins", 2);
}

// Meant to run once, from Start(): a second run would add another listener to each button, and one
// press would then queue the purchase twice.
void DAZ_StoreManager::InitializeStore() {
  if (StorePanel) StorePanel->SetActive(false);
  engine::Ref<DAZ_StoreManager> self = this;
  for (int i = 0; i < static_cast<int>(VirtualItems.size()); ++i) {
    const VirtualItem& item = VirtualItems[static_cast<std::size_t>(i)];
    engine::Button* button = item.ItemButton.get();
    if (!button) continue;
    if (auto* name = ChildComponent<engine::Text>(*button, "Name")) name->text = item.Name;
    if (auto* price = ChildComponent<engine::Text>(*button, "Price")) price->text = std::to_string(item.Price);
    if (auto* icon = ChildComponent<engine::Image>(*button, "Icon")) icon->sprite = item.Icon;
    // Captures the index and not a reference to the item, so the listener does not depend on where
    // the vector keeps its elements. QueuePurchaseVirtualItem() checks the range again when the
    // press arrives.
    button->onClick.AddListener([self, i] {
      if (self) self->QueuePurchaseVirtualItem(i);
    });
  }
}

bool DAZ_StoreManager::CurrencyCheck(int amount, CurrencyTypes currency) const {
  // A balance equal to the price passes: 100 coins suffice for an item of 100, 99 do not. Any
  // currency other than Coins fails whatever the balance.
  return currency == CurrencyTypes::Coins && SaveData::Instance()->Coins >= amount;
}

void DAZ_StoreManager::QueuePurchaseVirtualItem(int id) {
  if (id < 0 || id >= static_cast<int>(VirtualItems.size())) return;
  const VirtualItem& item = VirtualItems[static_cast<std::size_t>(id)];
  if (!CurrencyCheck(item.Price, item.Currency)) {
    Alert("Purchase Failed", " You don't have enough " + EnumName(item.Currency) + ".");
    return;
  }
  // Stored only after the balance check, so a refused press leaves the earlier index untouched.
  tempID = id;
  ShowItemPurchasePrompt(item.Name, std::to_string(item.Price), item.Identifier, item.Currency);
}

// The answer arrives through a callback, so what is being bought has to outlive this call in
// members. The price is passed as text for the question alone; the amount later taken is read from
// the item itself.
void DAZ_StoreManager::ShowItemPurchasePrompt(const std::string& itemName, const std::string& itemPrice,
                                              const std::string& identifier, CurrencyTypes currency) {
  tempIdentifer = identifier;
  tempCurrency = currency;
  engine::Ref<DAZ_StoreManager> self = this;
  engine::services::Get<engine::services::NativeServices>().ShowAlertDialog(
      "Confirm your purchase", "Do you want to buy " + itemName + " for " + itemPrice + " " + EnumName(currency) + "?",
      {"Purchase", "Cancel"}, [self](const std::string& pressed) {
        if (self) self->ConfirmItemPurchase(pressed);
      });
}

// Compares against the button labels given in ShowItemPurchasePrompt(), so the texts must be
// changed together. Any other answer leaves the pending purchase as it is.
void DAZ_StoreManager::ConfirmItemPurchase(const std::string& buttonPressed) {
  if (buttonPressed == "Purchase") {
    PurchaseVirtualItem();
  } else if (buttonPressed == "Cancel") {
    tempID = 0;
    tempIdentifer.reset();
  }
}

// Takes price and name from the item at tempID but grants what tempIdentifer names, so the two
// must come from the same press. The balance is not compared here; that happened before the
// prompt.
void DAZ_StoreManager::PurchaseVirtualItem() {
  if (!tempIdentifer || tempID < 0 || tempID >= static_cast<int>(VirtualItems.size())) return;
  const VirtualItem& item = VirtualItems[static_cast<std::size_t>(tempID)];
  if (tempCurrency == CurrencyTypes::Coins) SaveData::Instance()->Coins -= item.Price;
  // Only writes a log line for this identifier; the granting below is the same for every item.
  if (*tempIdentifer == "onehundred_bullets") engine::Debug::Log("One Hundred Bullets");
  Inventory::Grant(*tempIdentifer);
  PlaySound(SoundType::VirtualItemPurchased);
  // Saved after both the deduction and the grant, so the stored progress holds the two together.
  DAZ_SaveSystem::SaveProgress();
  Alert("Item Purchased", item.Name + " Added to Your Inventory !");
  UpdateCoins();
}

void DAZ_StoreManager::UpdateCoins() {
  if (Coins) Coins->text = std::to_string(SaveData::Instance()->Coins);
}

void DAZ_StoreManager::OpenStore(bool StopTime) {
  UpdateCoins();
  if (StorePanel) StorePanel->SetActive(true);
  ButtonPressed();
  // Without StopTime the time scale is left as it is, so a store opened from an already slowed
  // game does not speed it up.
  if (StopTime) engine::Time::SetTimeScale(DAZSettings::GetPauseTimeScale());
}

void DAZ_StoreManager::CloseStore() {
  UpdateCoins();
  if (StorePanel) StorePanel->SetActive(false);
  engine::Time::SetTimeScale(DAZSettings::GetDefaultTimeScale());
  ButtonPressed();
}

void DAZ_StoreManager::ButtonPressed() { PlaySound(SoundType::ButtonPressed); }

void DAZ_StoreManager::Fields(engine::FieldVisitor& v) {
  v("VirtualItems", VirtualItems);
  v("StorePanel", StorePanel);
  v("Coins", Coins);
}

}  // namespace VeltoInteractive::DaviRozIda
