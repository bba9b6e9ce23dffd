#pragma once
// The game kit's project settings: which project this build is on the kit
// server, its brand and store, the ad switches and placements, store and
// social links and a few presentation constants. Loaded once per run from the
// resource "VeltoInteractive/DaviRozIda/DAZSettings"; the kit server's
// overrides change it in memory only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "shared/DAZSettingsRecords.h"
#include "shared/Vocabulary.h"

class DAZSettings {
 public:
  using Brands = VeltoInteractive::Shared::Brands;
  using ProjectCategory = VeltoInteractive::Shared::ProjectCategory;
  using Platforms = VeltoInteractive::Shared::Platforms;
  using CampaignTypes = VeltoInteractive::DaviRozIda::CampaignType;
  using PlacementNames = VeltoInteractive::Shared::PlacementNames;
  using AdPlacements = VeltoInteractive::DaviRozIda::AdPlacements;

  std::string UserSignature;
  std::int32_t ProjectID = 0;
  std::string ProjectName;
  std::string CompanyName;
  std::string BundleIdentifier;
  std::string AppleID;
  std::string ProjectVersion;
  Brands Brand = Brands::ZazuriDavuz;
  ProjectCategory Category = ProjectCategory::Action;
  Platforms Platform = Platforms::Google;
  std::string Icon;  // the icon's asset name; empty when unset
  bool EnableAdvertisements = false;
  bool EnableTestAds = false;
  bool EnableCrossPromo = false;
  CampaignTypes CampaignType = CampaignTypes::LocalCampaign;
  CampaignTypes ReceiveUniversalAds = CampaignTypes::UniversalCampaign;
  bool EnableLogs = false;
  std::string RateUs_Google = "Not Fetched";
  std::string RateUs_Amazon = "Not Fetched";
  std::string RateUs_Apple = "Not Fetched";
  std::string MoreGames_Google = "Not Fetched";
  std::string MoreGames_Amazon = "Not Fetched";
  std::string MoreGames_Apple = "Not Fetched";
  std::string SocialMedia_Facebook = "Not Fetched";
  std::string SocialMedia_Instagram = "Not Fetched";
  std::string SocialMedia_Youtube = "Not Fetched";
  std::string PromoText_1;
  std::string PromoText_2;
  std::string PromoText_3;
  // Asset names of the game's own creatives; an empty name is an unset entry.
  std::vector<std::string> InterstitialAds;
  std::vector<std::string> InterstitialVideoAds;
  std::vector<std::string> VideoAds;
  bool FadeTransition = true;
  float FadeSpeed = 1.5f;
  float DefaultTimeScale = 1.0f;
  float PauseTimeScale = 0.01f;
  bool LockLevels = true;
  std::int32_t PlayableLevels = 10;
  bool LockPlayers = true;
  std::int32_t TotalPlayers = 3;
  std::vector<AdPlacements> AdPlacement;

  static constexpr const char* DAZSettingsAssetName = "DAZSettings";
  static constexpr const char* DAZSettingsPath = "Resources/VeltoInteractive/DaviRozIda";
  static constexpr const char* DAZSettingsAssetExtension = ".asset";
  static constexpr const char* ResourcePath = "VeltoInteractive/DaviRozIda/DAZSettings";

  // The cached asset: the shipped resource, or a fresh instance with the
  // defaults when there is none.
  static DAZSettings& Instance();

  static std::string GetSignature();
  static std::int32_t GetProjectID();
  static Platforms GetPlatform();
  static Brands GetBrand();
  static bool IsAdvertisementsEnabled();
  static bool IsCrossPromoEnabled();
  static bool EnableFadeTransition();
  static float GetFadeSpeed();
  static float GetDefaultTimeScale();
  static float GetPauseTimeScale();
  static std::int32_t GetPlayableLevels();
  static bool GetLockLevels();
  static std::int32_t GetTotalPlayers();
  static bool GetLockPlayers();
  static std::string GetFacebookURL();
  static std::string GetInstagramURL();
  static std::string GetYoutubeURL();
  // nullopt where the platform has no such link.
  static std::optional<std::string> GetRateUsURL();
  static std::optional<std::string> GetMoreGamesURL();
  // The first placement of that name; nullopt when none is defined.
  static std::optional<AdPlacements> GetPlacementByName(PlacementNames placementName);

  static void OverrideProjectSettings(bool enableTestAds, bool enableAdvertismenets, bool enableCrosspromo,
                                      bool enableLogs, CampaignTypes campaignType, CampaignTypes campaignOverride);
  static void OverridePlacements(std::vector<AdPlacements> placements);
  // Publishes the identity and switches to SharedUtils (UDP shows as Google).
  static void OverrideSharedData();
  static void SetTotalPlayers(std::int32_t PlayersCount);

  // Rules of the settings check (--validate-settings).
  void SetRateUsURLs();
  bool ValidateSignature(const std::string& signature, std::string& errorMessage) const;
  bool ValidateBundleIdentifier(Brands brand, std::string& errorMessage) const;
  bool IsBundleIDValid() const;
  bool ValidateAppleID(const std::string& ID, std::string& msg) const;
  bool VerifyIcon(const std::string& icon, std::string& msg) const;
  bool VerifyStatements(const std::string& statement, std::string& msg) const;
  bool VerifyInterstitialAds(const std::vector<std::string>& Interstitial, std::string& msg) const;
  bool VerifyInterstitialVideoAds(const std::vector<std::string>& Video, std::string& msg) const;
  bool VerifyVideoAds(const std::vector<std::string>& Video, std::string& msg) const;
  static bool ValidateIcon(const std::string& icon);
  static bool ValidateInterstitial(const std::vector<std::string>& interstitials);
  static bool ValidateVideo(const std::vector<std::string>& videos);
  static bool ValidateInterstitialVideo(const std::vector<std::string>& Videos);
  // Every rule over this asset: the messages of those that fail.
  std::vector<std::string> ValidationErrors() const;

  void Fields(engine::FieldVisitor& v);
};
