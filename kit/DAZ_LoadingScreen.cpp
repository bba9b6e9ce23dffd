/*
 * Runs a scene load in two halves joined by the shared Async operation. Start shows the ads,
 * resets the indicators and launches StartLevelLoad, which begins the load but holds back
 * activation. Update then moves the bar each frame and, once both bar and load are far enough
 * along, starts ActivateLevel, which releases the held scene.
 */
#include "kit/DAZ_LoadingScreen.h"

#include "crosspromo/AdsManager.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "kit/DAZ_SFXController.h"
#include "kit/FadeSystem.h"
#include "runner/GameManager.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(DAZ_LoadingScreen);

void DAZ_LoadingScreen::Start() {
  InitializeAds();
  InitializeController();
  StartCoroutine(StartLevelLoad());
}

void DAZ_LoadingScreen::InitializeAds() {
  if (auto placement = DAZSettings::GetPlacementByName(Shared::PlacementNames::LoadingScreen))
    AdsManager::ShowAds(*placement);
  else
    Shared::SharedUtils::ShowWarning_DAZ("Placement not defined for " +
                                         EnumName(Shared::PlacementNames::LoadingScreen) + " in DAZSettings !");
  AdsManager::ShowCrosspromoNativeAd();
}

void DAZ_LoadingScreen::InitializeController() {
  if (auto* bar = LoadingBar.get()) bar->SetActive(false);
  if (auto* icon = LoadingIcon.get()) icon->SetActive(false);
  if (auto* fill = LoadingBarFill.get()) fill->fillAmount = 0;
  // Both indicators were switched off above, so exactly one is chosen here; any type other than
  // Icon falls back to the bar.
  const auto& shown = LoadingType == LoadingTypes::Icon ? LoadingIcon : LoadingBar;
  if (auto* indicator = shown.get()) indicator->SetActive(true);
}

engine::Routine DAZ_LoadingScreen::StartLevelLoad() {
  co_await engine::WaitForSeconds(DelayTime);
  Async = engine::SceneManager::LoadSceneAsync(EnumName(GameManager::Instance().NextSceneToLoad));
  // Without an operation Async stays null and Update keeps returning early.
  if (!Async) co_return;
  // Set straight after the load begins; otherwise the new scene could take over before the bar has
  // filled and the ads are hidden.
  Async->allowSceneActivation = false;
  co_await engine::WaitFor(*Async);
}

void DAZ_LoadingScreen::Update() {
  engine::Image* fill = LoadingBarFill.get();
  if (!Async || Async->isDone() || !fill) return;
  const float f = fill->fillAmount;
  const float dt = engine::Time::deltaTime();
  if (f < 0.8f) {
    // Below 0.8 the bar eases toward the real progress: at 0.4 with progress 0.9 and a 0.02 s
    // frame it moves to 0.4 + 0.5 * 0.02 = 0.41.
    fill->fillAmount = engine::Mathf::Lerp(f, Async->progress(), dt);
  } else if (f != 1) {
    // From 0.8 on the target is 1 and the rate five times higher, whatever the load reports: 0.8
    // with a 0.02 s frame becomes 0.8 + 0.2 * 0.1 = 0.82.
    fill->fillAmount = engine::Mathf::Lerp(f, 1, dt * 5);
    // The load counts as ready at 0.9, not 1, because its activation is still held back.
    // LevelLoadComplete keeps later frames from starting ActivateLevel again while the fade runs.
    if (fill->fillAmount >= 0.98f && Async->progress() >= 0.9f && !LevelLoadComplete) {
      LevelLoadComplete = true;
      StartCoroutine(ActivateLevel());
    }
  }
}

engine::Routine DAZ_LoadingScreen::ActivateLevel() {
  GameManager& game = GameManager::Instance();
  if (game.NextSceneToLoad == Scenes::GamePlay && game.IsSFXControllerAvailable()) {
    // The switch runs on the controller, which outlives this scene.
    DAZ_SFXController* sfx = DAZ_SFXController::Instance();
    sfx->Initialized = false;
    sfx->StartCoroutine(
        sfx->FadeSwitchAudio(sfx->SoundFadeDuration, DAZ_SFXController::FadeType::Out, sfx->GamePlayMusic));
  }
  AdsManager::HideCrosspromoNativeAd();
  AdsManager::HideBanner();
  FadeSystem::Instance()->LoadScene(std::nullopt);
  // Gives the fade a second to cover the screen before the scenes change.
  co_await engine::WaitForSeconds(1);
  Async->allowSceneActivation = true;
  co_await engine::NextFrame();
}

void DAZ_LoadingScreen::Fields(engine::FieldVisitor& v) {
  v("DelayTime", DelayTime);
  v("LoadingType", LoadingType);
  v("LoadingBar", LoadingBar);
  v("LoadingBarFill", LoadingBarFill);
  v("LoadingIcon", LoadingIcon);
  v("LevelLoadComplete", LevelLoadComplete);
}

}  // namespace VeltoInteractive::DaviRozIda
