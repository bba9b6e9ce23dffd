#pragma once
// The one door through which the game's screens ask for advertising: a
// screen names its placement, and the facade checks the project's switches
// and the player's ads-off flag before it asks the mediation wrapper for a
// network or a cross-promotion ad. Stateless apart from two fields of the
// save record.
#include <cstdint>
#include <string>

#include "shared/DAZSettingsRecords.h"
#include "shared/Vocabulary.h"

class AdsManager {
 public:
  using PlacementNames = VeltoInteractive::Shared::PlacementNames;
  using AdPlacements = VeltoInteractive::DaviRozIda::AdPlacements;

  AdsManager() {}

  // The wrapper exists (a destroyed one counts as absent).
  static bool IsEMAvailable();
  // The wrapper has started the network SDK; when not, its initialisation is
  // started and the answer is false.
  static bool IsEMInitialized();

  static void ShowAds(const AdPlacements& placementData);
  static void ShowAdvertisement(PlacementNames placementName);
  static void ShowHouseAdvertisement(PlacementNames placementName);
  // Alternates cross-promotion and network interstitials with the counter
  // persisted in the save record.
  static void ShowHouseAdvertisementConditional(PlacementNames placementName);

  static void ShowBanner(PlacementNames placementName);
  static void HideBanner();
  static bool IsRewardVideoAvailable();
  static void ShowRewardedVideo();

  static void ShowCrosspromoIcon();
  static void HideCrosspromoIcon();
  static void ShowCrosspromoVideo();
  static void HideCrosspromoVideo();
  static void ShowCrosspromoNativeAd();
  static void HideCrosspromoNativeAd();

  static void SceneLoadEvent(const std::string& CurrentScene);
  static void SceneLoadEvent(const std::string& CurrentScene, std::int32_t LevelIndex);
  static void LevelStartEvent(std::int32_t levelIndex);
  static void LevelCompletedEvent(std::int32_t levelIndex);
  static void LevelFailedEvent(std::int32_t levelIndex);

  static void PermenantRemoveAds();
};
