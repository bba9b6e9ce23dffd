#pragma once
// The main-menu panel of the main scene. Each time it is shown it resets the
// time scale, initialises the game, starts the menu music and shows the
// menu's ads (no placement ad on the first menu of a launch). Its buttons
// start the game, open player selection, the sound settings and the exit
// question, the privacy dialogue, sharing, rating, the publisher's other
// games and the brand's pages, and reset the saved progress once the player
// has said yes to what is lost. It shows the player's coins as they change.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/services/NativeServices.h"
#include "engine/ui/Text.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_MainMenu : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  // Documents wire the buttons to the operations below by their names.
  DAZ_MainMenu();

  bool EnableIconAd = true;
  bool EnableVideoAd = true;
  // The closing line of the share text.
  std::string ShareMessage;
  engine::Ref<engine::GameObject> SettingsScreen;
  engine::Ref<engine::GameObject> ExitScreen;
  bool hasMusic = false;
  // The question before a reset, with its Reset and Cancel buttons.
  engine::Ref<engine::GameObject> ResetScreen;
  engine::Ref<engine::Text> CoinsText;

  void OnEnable() override;
  void OnDisable() override;
  // The coins shown follow every change: a purchase, a reward, a reset.
  void Update() override;

  // Once per subscription to GameManager::OnGameInitialized: both screens start closed.
  void InitializeController();
  void InitializeAds();

  // The button sound, when the game has a sound controller.
  void ButtonPressed();
  void PlayGame();
  void PlayerSelection();
  void OpenSettingsScreen();
  void CloseSettingsScreen();
  void OpenExitScreen();
  void CloseExitScreen();
  void ExitGame();
  void PrivacyDialogue();
  void OpenMoreGames();
  // The store's review prompt (Google, Apple) or its rating page (Amazon).
  void RateGame();
  void Facebook();
  void Youtube();
  void ShareGame();
  // Thanks the player unless the share view was only closed.
  void FinishedSharing(engine::services::ShareResult _result);
  // Asks before anything is lost; Cancel closes the question.
  void OpenResetScreen();
  void CloseResetScreen();
  // The question's Reset: ResetGame, then the menu says it is done.
  void ConfirmReset();
  // A fresh save record, written to a new save file, and no items.
  void ResetGame();

  void Fields(engine::FieldVisitor& v) override;

 private:
  std::optional<std::int32_t> coinsShown;
  // The menu's cross-promotion formats not on screen yet since it was shown:
  // each is shown once its ad becomes ready (a fresh install has no creative
  // when its first menu opens).
  bool iconAwaited = false;
  bool videoAwaited = false;
  void CrosspromoAdReady(Shared::AdTypes adType);
  void CrosspromoAdDisplayed(Shared::AdTypes adType);
};

}  // namespace VeltoInteractive::DaviRozIda
