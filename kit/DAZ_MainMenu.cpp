/*
 * Drives the menu from three directions: being shown or hidden, button presses, and the per-frame
 * coin display. OnEnable subscribes to the game and ad events before it initialises the game and
 * asks for ads, and OnDisable drops the ad subscriptions and hides the icon and video. Button
 * methods are reached by declared name; those that change panels go through
 * DAZ_InterfaceController, while the settings, exit and reset screens are switched here.
 * GameManager, SaveData and DAZSettings hold the shared state, so the menu itself keeps only
 * display state.
 */
#include "kit/DAZ_MainMenu.h"

#include <memory>

#include "crosspromo/AdsManager.h"
#include "crosspromo/VeltoAds.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/services/Analytics.h"
#include "engine/services/Services.h"
#include "kit/DAZ_InterfaceController.h"
#include "kit/DAZ_SFXController.h"
#include "mediation/DaroRorazarad.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/Inventory.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {
namespace {

// The scene's panel switcher; the main scene always has one.
DAZ_InterfaceController* Interface() {
  // May return null, so each caller tests the result and a button press without a controller only
  // logs a warning.
  DAZ_InterfaceController* controller = DAZ_InterfaceController::Instance();
  if (!controller) engine::Debug::LogWarning("DAZ_MainMenu: no interface controller in the scene");
  return controller;
}

// Store and page links that a build does not have come back empty: nothing is opened then.
void Open(const std::optional<std::string>& url) {
  if (url && !url->empty()) engine::Application::OpenURL(*url);
}

}  // namespace

SR_COMPONENT(DAZ_MainMenu);

DAZ_MainMenu::DAZ_MainMenu() {
  // Scene documents find the operations by these strings; a renamed string silently cuts off the
  // buttons that still use the old one.
  DeclareMethod("PlayGame", [this] { PlayGame(); });
  DeclareMethod("PlayerSelection", [this] { PlayerSelection(); });
  DeclareMethod("OpenSettingsScreen", [this] { OpenSettingsScreen(); });
  DeclareMethod("CloseSettingsScreen", [this] { CloseSettingsScreen(); });
  DeclareMethod("OpenExitScreen", [this] { OpenExitScreen(); });
  DeclareMethod("CloseExitScreen", [this] { CloseExitScreen(); });
  DeclareMethod("ExitGame", [this] { ExitGame(); });
  DeclareMethod("PrivacyDialogue", [this] { PrivacyDialogue(); });
  DeclareMethod("OpenMoreGames", [this] { OpenMoreGames(); });
  DeclareMethod("RateGame", [this] { RateGame(); });
  DeclareMethod("Facebook", [this] { Facebook(); });
  DeclareMethod("Youtube", [this] { Youtube(); });
  DeclareMethod("ShareGame", [this] { ShareGame(); });
  DeclareMethod("ResetGame", [this] { ResetGame(); });
  DeclareMethod("OpenResetScreen", [this] { OpenResetScreen(); });
  DeclareMethod("CloseResetScreen", [this] { CloseResetScreen(); });
  DeclareMethod("ConfirmReset", [this] { ConfirmReset(); });
}

void DAZ_MainMenu::OnEnable() {
  engine::Time::SetTimeScale(DAZSettings::GetDefaultTimeScale());
  // Subscribed before InitializeGame, since an event raised during that call would otherwise be
  // missed.
  GameManager::Instance().OnGameInitialized.Add(this, &DAZ_MainMenu::InitializeController);
  GameManager::Instance().InitializeGame();
  ::VeltoAds::OnAdDisplayed().Add(this, &DAZ_MainMenu::CrosspromoAdDisplayed);
  ::VeltoAds::OnAdReady().Add(this, &DAZ_MainMenu::CrosspromoAdReady);
  // Runs after the ad subscriptions above, so an ad that becomes ready or is displayed during
  // these calls is still noticed.
  InitializeAds();
  if (GameManager::Instance().IsSFXControllerAvailable() && hasMusic)
    DAZ_SFXController::Instance()->PlayMusicLoop(SoundType::MenusMusic);
}

void DAZ_MainMenu::InitializeController() {
  // Removes its own subscription because OnEnable adds one each time the menu is shown; left in
  // place, they would pile up.
  GameManager::Instance().OnGameInitialized.Remove(this, &DAZ_MainMenu::InitializeController);
  engine::SetActive(SettingsScreen, false);
  engine::SetActive(ExitScreen, false);
  engine::SetActive(ResetScreen, false);
}

void DAZ_MainMenu::OnDisable() {
  ::VeltoAds::OnAdDisplayed().Remove(this, &DAZ_MainMenu::CrosspromoAdDisplayed);
  ::VeltoAds::OnAdReady().Remove(this, &DAZ_MainMenu::CrosspromoAdReady);
  AdsManager::HideCrosspromoIcon();
  AdsManager::HideCrosspromoVideo();
}

void DAZ_MainMenu::InitializeAds() {
  if (std::optional<AdPlacements> placement = DAZSettings::GetPlacementByName(Shared::PlacementNames::MainMenu)) {
    GameManager& game = GameManager::Instance();
    // The flag lives in GameManager, so it holds across repeated showings of the menu: the first
    // showing clears it and skips the placement ad, the second shows the ad. The banner appears
    // both times.
    if (game.FirstLaunch)
      game.FirstLaunch = false;
    else
      AdsManager::ShowAds(*placement);
    AdsManager::ShowBanner(placement->PlacementName);
  } else {
    Shared::SharedUtils::ShowWarning_DAZ("Placement not defined for " + EnumName(Shared::PlacementNames::MainMenu) +
                                         " in DAZSettings !");
  }
  // Set before the show calls: if an ad is reported as displayed during its call, the handler
  // clears the flag, and setting it afterwards would wrongly mark the ad as still awaited.
  iconAwaited = EnableIconAd;
  videoAwaited = EnableVideoAd;
  if (EnableIconAd) AdsManager::ShowCrosspromoIcon();
  if (EnableVideoAd) AdsManager::ShowCrosspromoVideo();
}

// Retries a format only while it is still awaited. If the icon had no ad when the menu opened, its
// ready event shows it here; once displayed, later ready events for the icon are ignored until the
// menu is shown again.
void DAZ_MainMenu::CrosspromoAdReady(Shared::AdTypes adType) {
  if (adType == Shared::AdTypes::ICON && iconAwaited) AdsManager::ShowCrosspromoIcon();
  if (adType == Shared::AdTypes::VIDEO && videoAwaited) AdsManager::ShowCrosspromoVideo();
}

void DAZ_MainMenu::CrosspromoAdDisplayed(Shared::AdTypes adType) {
  if (adType == Shared::AdTypes::ICON) iconAwaited = false;
  if (adType == Shared::AdTypes::VIDEO) videoAwaited = false;
}

void DAZ_MainMenu::ButtonPressed() {
  if (GameManager::Instance().IsSFXControllerAvailable())
    DAZ_SFXController::Instance()->PlaySingleSFX(SoundType::ButtonPressed);
}

void DAZ_MainMenu::PlayGame() {
  ButtonPressed();
  if (DAZ_InterfaceController* controller = Interface())
    controller->ToggleGameObjects(controller->MainMenu.get(), controller->GamePlay.get());
}

void DAZ_MainMenu::PlayerSelection() {
  ButtonPressed();
  if (DAZ_InterfaceController* controller = Interface())
    controller->ToggleGameObjects(controller->MainMenu.get(), controller->PlayerSelection.get());
}

void DAZ_MainMenu::OpenSettingsScreen() {
  ButtonPressed();
  engine::SetActive(SettingsScreen, true);
}

void DAZ_MainMenu::CloseSettingsScreen() {
  ButtonPressed();
  engine::SetActive(SettingsScreen, false);
}

void DAZ_MainMenu::OpenExitScreen() {
  ButtonPressed();
  engine::SetActive(ExitScreen, true);
}

void DAZ_MainMenu::CloseExitScreen() {
  ButtonPressed();
  engine::SetActive(ExitScreen, false);
}

void DAZ_MainMenu::OpenResetScreen() {
  ButtonPressed();
  // The reset question takes the place of the exit screen, and cancelling it does not bring that
  // screen back.
  engine::SetActive(ExitScreen, false);
  engine::SetActive(ResetScreen, true);
}

void DAZ_MainMenu::CloseResetScreen() {
  ButtonPressed();
  engine::SetActive(ResetScreen, false);
}

// Adds the sound, volume and dialogue steps around ResetGame. ResetGame is also declared by name,
// and a button wired straight to it gets none of these.
void DAZ_MainMenu::ConfirmReset() {
  ButtonPressed();
  ResetGame();
  // The default volumes are heard at once, not after the next start.
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->LoadDefaultVolumes();
  engine::SetActive(ResetScreen, false);
  engine::services::Get<engine::services::NativeServices>().ShowAlertDialog(
      "Progress Reset", "Your progress was reset: a new game starts with no coins, the first hero, no items and the "
                        "default settings.", {"Ok"});
}

void DAZ_MainMenu::Update() {
  // Goes through the shared instance each frame instead of keeping the record, because ResetGame
  // puts a new object in its place.
  const auto& save = SaveData::Instance();
  // An empty coinsShown differs from every number, so the first pass writes the text even for 0
  // coins. After that the text is rebuilt only on a change, for example when a reset takes 250 to
  // 0.
  if (!CoinsText || !save || coinsShown == save->Coins) return;
  coinsShown = save->Coins;
  CoinsText->text = std::to_string(*coinsShown);
}

void DAZ_MainMenu::ExitGame() { engine::Application::Quit(); }

void DAZ_MainMenu::PrivacyDialogue() {
  // Without a mediation instance the button does nothing.
  if (::DaroRorazarad* mediation = ::DaroRorazarad::Instance()) mediation->ShowConsentDialogue();
}

void DAZ_MainMenu::OpenMoreGames() {
  ButtonPressed();
  Open(DAZSettings::GetMoreGamesURL());
}

void DAZ_MainMenu::RateGame() {
  switch (DAZSettings::GetPlatform()) {
    case Shared::Platforms::Google:
    case Shared::Platforms::Apple:
      engine::services::Get<engine::services::NativeServices>().AskForReviewNow();
      break;
    case Shared::Platforms::Amazon:
      Open(DAZSettings::GetRateUsURL());
      break;
    default:
      break;
  }
}

void DAZ_MainMenu::Facebook() { Open(DAZSettings::GetFacebookURL()); }

void DAZ_MainMenu::Youtube() { Open(DAZSettings::GetYoutubeURL()); }

void DAZ_MainMenu::ShareGame() {
  engine::services::ShareSheet sheet;
  // For a product named "Runner" on Google this gives "Runner - Google Store", a line break, then
  // ShareMessage.
  sheet.Text =
      engine::Application::productName() + " - " + EnumName(DAZSettings::GetPlatform()) + " Store \n" + ShareMessage;
  // A build without a store link shares an empty URL and still sends the text.
  sheet.URL = DAZSettings::GetRateUsURL().value_or("");
  const engine::Vector3 touch = engine::Input::mousePosition();
  // Anchors the sheet at the pointer, which is on the button just pressed; the depth coordinate is
  // dropped.
  sheet.AnchorPosition = {touch.x, touch.y};
  // The result can arrive after the menu has been destroyed. The captured Ref then tests false and
  // the callback does nothing, where a raw pointer would dangle.
  engine::Ref<DAZ_MainMenu> self = this;
  engine::services::Get<engine::services::NativeServices>().ShowShareSheet(
      sheet, [self](engine::services::ShareResult result) {
        if (self) self->FinishedSharing(result);
      });
}

void DAZ_MainMenu::FinishedSharing(engine::services::ShareResult _result) {
  if (_result == engine::services::ShareResult::Closed) return;
  engine::services::Get<engine::services::NativeServices>().ShowAlertDialog("Share Successfull",
                                                                            "Thank you for sharing our game.", {"Ok"});
}

void DAZ_MainMenu::ResetGame() {
  // The file goes first, so that LoadProgress cannot find the old progress. The assignment then
  // swaps the shared pointer itself: code that kept a copy of the old pointer still sees the old
  // record, so read it through SaveData::Instance().
  DAZ_SaveSystem::DeleteProgress();
  SaveData::Instance() = std::make_shared<SaveData>();
  DAZ_SaveSystem::LoadProgress();
  // Items are reset separately, since replacing the save record does not go through Inventory.
  Inventory::Reset();
  // The events that follow belong to nobody the publisher has seen before.
  engine::services::Get<engine::services::Analytics>().NewInstall();
}

// Only the settings made in the scene are listed. The awaited flags and coinsShown are runtime
// state and start afresh with each component.
void DAZ_MainMenu::Fields(engine::FieldVisitor& v) {
  v("EnableIconAd", EnableIconAd);
  v("EnableVideoAd", EnableVideoAd);
  v("ShareMessage", ShareMessage);
  v("SettingsScreen", SettingsScreen);
  v("ExitScreen", ExitScreen);
  v("hasMusic", hasMusic);
  v("ResetScreen", ResetScreen);
  v("CoinsText", CoinsText);
}

}  // namespace VeltoInteractive::DaviRozIda
