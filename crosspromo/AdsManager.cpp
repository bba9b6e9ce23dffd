/*
 * Passes advertising and analytics requests to the mediation wrapper once the gates let them
 * through. ShowAds routes by placement type, and the cross-promotion path can fall through to the
 * network one, so some gates are checked twice on the way. Readiness is asked anew rather than
 * remembered, and a request made before the wrapper is ready is dropped, not queued. The ads-off
 * flag and the rotation counter live in the save record and are saved right after they change.
 */
#include "crosspromo/AdsManager.h"

#include "mediation/DaroRorazarad.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"

namespace {

using VeltoInteractive::DaviRozIda::DAZ_SaveSystem;
using VeltoInteractive::DaviRozIda::SaveData;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::SharedUtils;

// The live progress record; loaded from the save file when the game has not
// done so yet, so that a facade call never replaces unread progress.
SaveData& Save() {
  // The dereference below relies on LoadProgress leaving an instance behind.
  if (!SaveData::Instance()) DAZ_SaveSystem::LoadProgress();
  return *SaveData::Instance();
}

bool RemoveAds() { return Save().RemoveAds; }

// Not a pure query: asking an uninitialised wrapper also starts its initialisation, so this
// request is lost but a later one can succeed.
bool Ready() { return AdsManager::IsEMAvailable() && AdsManager::IsEMInitialized(); }

// Dereferences without a check, so call it only after IsEMAvailable has returned true.
DaroRorazarad& Wrapper() { return *DaroRorazarad::Instance(); }

std::string Named(AdsManager::PlacementNames placementName) { return VeltoInteractive::EnumName(placementName); }

}  // namespace

bool AdsManager::IsEMAvailable() {
  if (DaroRorazarad::Instance()) return true;
  SharedUtils::ShowWarning_DAZ("DaroRorazarad Instance Not Available !");
  return false;
}

bool AdsManager::IsEMInitialized() {
  if (!IsEMAvailable()) return false;
  if (Wrapper().IsInitialized) return true;
  SharedUtils::ShowWarning_DAZ("DaroRorazarad Instance Not Initialized !");
  // The answer stays false even if Initialize sets the flag at once; the next call sees it.
  Wrapper().Initialize();
  return false;
}

void AdsManager::ShowAds(const AdPlacements& placementData) {
  // The project-wide switch is read only here; a direct call to one of the Show methods does not
  // consult it.
  if (!DAZSettings::IsAdvertisementsEnabled()) {
    SharedUtils::ShowWarning_DAZ("Ads are turned off for this Project !");
    return;
  }
  if (!placementData.Use) {
    SharedUtils::ShowMessage_DAZ("Ads are turned off for this Placement !");
    return;
  }
  switch (placementData.PlacementType) {
    case PlacementTypes::Network:
      ShowAdvertisement(placementData.PlacementName);
      break;
    case PlacementTypes::CrossPromo:
      ShowHouseAdvertisement(placementData.PlacementName);
      break;
    case PlacementTypes::Both:
      ShowHouseAdvertisementConditional(placementData.PlacementName);
      break;
  }
}

void AdsManager::ShowAdvertisement(PlacementNames placementName) {
  // The ads-off flag is tested first, so for a player who removed ads this call does not start the
  // SDK either.
  if (RemoveAds() || !Ready()) return;
  SharedUtils::ShowMessage_DAZ("Show Advertisement Called ----------> Placement Name : " + Named(placementName));
  Wrapper().ShowInterstitial();
}

void AdsManager::ShowHouseAdvertisement(PlacementNames placementName) {
  if (RemoveAds() || !DAZSettings::IsCrossPromoEnabled() || !Ready()) return;
  // When no cross-promotion is handed over, the placement gets a network interstitial instead and
  // the banner is left alone.
  if (!Wrapper().ShowCrosspromoInterstitial()) {
    ShowAdvertisement(placementName);
    return;
  }
  HideBanner();
  SharedUtils::ShowMessage_DAZ("Show CrossPromo Called ----------> Placement Name : " + Named(placementName));
}

void AdsManager::ShowHouseAdvertisementConditional(PlacementNames placementName) {
  if (RemoveAds()) return;
  if (!DAZSettings::IsCrossPromoEnabled()) {
    ShowAdvertisement(placementName);
    return;
  }
  // Tested before the counter is read, so a request that cannot show anything does not use up a
  // turn.
  if (!Ready()) return;
  const std::int32_t counter = Save().VeltoAdsConditionalCounter;
  // From a counter of 0, cross-promotion is asked for at 0 and 5; 6 then wraps to 1, so it falls
  // on requests 1, 6, 12 and 18. A turn counts even when it falls back to the network.
  if (counter % 5 == 0)
    ShowHouseAdvertisement(placementName);
  else
    ShowAdvertisement(placementName);
  // Runs 0, 1, ..., 6, then 1 again: one cross-promotion request in six.
  Save().VeltoAdsConditionalCounter = counter >= 6 ? 1 : counter + 1;
  DAZ_SaveSystem::SaveProgress();
}

void AdsManager::ShowBanner(PlacementNames placementName) {
  if (RemoveAds() || !Ready()) return;
  SharedUtils::ShowMessage_DAZ("Show Banner Called ----------> Placement Name : " + Named(placementName));
  Wrapper().ShowBanner();
}

void AdsManager::HideBanner() {
  // The ads-off flag is not tested, so a banner can still be taken down after it is set.
  if (!Ready()) return;
  SharedUtils::ShowMessage_DAZ("Hide Banner Called ---------->");
  Wrapper().HideBanner();
}

bool AdsManager::IsRewardVideoAvailable() {
  // Bypasses Ready, so polling this neither logs a warning nor starts initialisation.
  DaroRorazarad* wrapper = DaroRorazarad::Instance();
  return wrapper && wrapper->IsRewardedVideoAvailable();
}

void AdsManager::ShowRewardedVideo() {
  // Rewarded videos stay available to players who removed ads.
  if (!Ready()) return;
  SharedUtils::ShowMessage_DAZ("Rewarded Video Called ----------> Generic");
  Wrapper().ShowRewardedVideo();
}

void AdsManager::ShowCrosspromoIcon() {
  // Depends on the cross-promotion switch but not on the ads-off flag, as do the other icon and
  // video methods.
  if (!Ready() || !DAZSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_DAZ("Show Crosspromo Icon Called ---------->");
  Wrapper().ShowCrosspromoIcon();
}

void AdsManager::HideCrosspromoIcon() {
  if (!Ready() || !DAZSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_DAZ("Hide Crosspromo Icon Called ---------->");
  Wrapper().HideCrosspromoIcon();
}

void AdsManager::ShowCrosspromoVideo() {
  if (!Ready() || !DAZSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_DAZ("Show Crosspromo Video Called ---------->");
  Wrapper().ShowCrosspromoVideo();
}

void AdsManager::HideCrosspromoVideo() {
  if (!Ready() || !DAZSettings::IsCrossPromoEnabled()) return;
  SharedUtils::ShowMessage_DAZ("Hide Crosspromo Video Called ---------->");
  Wrapper().HideCrosspromoVideo();
}

void AdsManager::ShowCrosspromoNativeAd() {
  if (RemoveAds() || !DAZSettings::IsCrossPromoEnabled() || !Ready()) return;
  SharedUtils::ShowMessage_DAZ("Show Crosspromo NativeAd Called ---------->");
  Wrapper().ShowCrosspromoNativeAd();
}

void AdsManager::HideCrosspromoNativeAd() {
  if (RemoveAds() || !DAZSettings::IsCrossPromoEnabled() || !Ready()) return;
  SharedUtils::ShowMessage_DAZ("Hide Crosspromo NativeAd Called ---------->");
  Wrapper().HideCrosspromoNativeAd();
}

void AdsManager::SceneLoadEvent(const std::string& CurrentScene) {
  // Events sent before the wrapper is ready are lost, though the attempt starts its
  // initialisation.
  if (Ready()) Wrapper().SceneLoadEvent(CurrentScene);
}

void AdsManager::SceneLoadEvent(const std::string& CurrentScene, std::int32_t LevelIndex) {
  if (Ready()) Wrapper().SceneLoadEvent(CurrentScene, LevelIndex);
}

void AdsManager::LevelStartEvent(std::int32_t levelIndex) {
  if (Ready()) Wrapper().LevelStartEvent(levelIndex);
}

void AdsManager::LevelCompletedEvent(std::int32_t levelIndex) {
  if (Ready()) Wrapper().LevelWinEvent(levelIndex);
}

void AdsManager::LevelFailedEvent(std::int32_t levelIndex) {
  if (Ready()) Wrapper().LevelFailedEvent(levelIndex);
}

void AdsManager::PermenantRemoveAds() {
  HideBanner();
  // Set even when HideBanner returned early because the wrapper was not ready.
  Save().RemoveAds = true;
  DAZ_SaveSystem::SaveProgress();
}
