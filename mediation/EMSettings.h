#pragma once
// The monetisation layer's settings: the identity under which mediation
// identifiers are fetched, the interstitial gap, the keys of the mediation,
// analytics and social services per store, banner values and the
// cross-promotion format switches. Loaded once per run from the resource
// "VeltoInteractive/DaroRorazarad/EMSettings"; the identifier fetch changes
// it in memory only.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Json.h"
#include "mediation/EMSettingsRecords.h"
#include "shared/Vocabulary.h"

class EMSettings {
 public:
  using Brands = VeltoInteractive::Shared::Brands;
  using Platforms = VeltoInteractive::Shared::Platforms;
  using BannerSizes = VeltoInteractive::DaroRorazarad::BannerSizes;
  using AdIds = VeltoInteractive::DaroRorazarad::AdIds;
  using BannerData = VeltoInteractive::DaroRorazarad::BannerData;
  using AdIdData = VeltoInteractive::DaroRorazarad::AdIdData;
  using MediationData = VeltoInteractive::Shared::MediationData;

  struct AdMobIDs {
    std::string AppID;
    AdMobIDs() = default;
    explicit AdMobIDs(std::string appID) : AppID(std::move(appID)) {}
    void Fields(engine::FieldVisitor& v) { v("AppID", AppID); }
  };

  struct AnalyticsIDs {
    std::string GameKey;
    std::string SecretKey;
    AnalyticsIDs() = default;
    AnalyticsIDs(std::string gameKey, std::string secretKey)
        : GameKey(std::move(gameKey)), SecretKey(std::move(secretKey)) {}
    void Fields(engine::FieldVisitor& v) {
      v("GameKey", GameKey);
      v("SecretKey", SecretKey);
    }
  };

  // The mediation SDK's banner positions.
  static constexpr std::int32_t BannerPositionTop = 1;
  static constexpr std::int32_t BannerPositionBottom = 2;

  bool EnablePlugin = false;
  std::string UserSignature;
  std::string BundleIdentifier;
  Brands Brand = Brands::ZazuriDavuz;
  Platforms Platform = Platforms::Google;
  float AdDelay = 30.0f;
  std::string MEDKEY_Google;
  std::string MEDKEY_Amazon;
  std::string MEDKEY_Apple;
  AdMobIDs AdmobIDs_Google;
  AdMobIDs AdmobIDs_Amazon;
  AdMobIDs AdmobIDs_Apple;
  std::string Social_AppID;
  std::string FramePlay_GameID;
  std::string FramePlay_APIKey;
  AnalyticsIDs AnalyticsIDs_Google;
  AnalyticsIDs AnalyticsIDs_Amazon;
  AnalyticsIDs AnalyticsIDs_Apple;
  AdIds Google_IDs;
  AdIds Amazon_IDs;
  AdIds Apple_IDs;
  BannerData banner_Google;
  BannerData banner_Apple;
  BannerData banner_Amazon;
  std::string error;
  std::vector<std::string> SKAdNetworkIDs;
  BannerSizes BannerSize = BannerSizes::SMART;
  std::int32_t BannerPosition = BannerPositionBottom;
  bool enableIconAd = false;
  bool enableBannerAd = false;
  bool enableInterstitialAd = true;
  bool enableIntersitialVideoAd = true;
  bool enableVideoAd = true;
  bool enableNativeAd = true;
  bool enableNativeVideoAd = true;
  bool Logs = false;
  bool Validation = false;

  static constexpr const char* EMSettingsAssetName = "EMSettings";
  static constexpr const char* EMSettingsPath = "Resources/VeltoInteractive/DaroRorazarad";
  static constexpr const char* EMSettingsAssetExtension = ".asset";
  static constexpr const char* ResourcePath = "VeltoInteractive/DaroRorazarad/EMSettings";

  // The cached asset: the shipped resource, or a fresh instance with the
  // defaults when there is none.
  static EMSettings& Instance();

  static std::string GetSignature();
  static Brands GetBrand();
  static Platforms GetPlatform();
  static float GetAdTimer();
  static std::string GetMediationKey_Google();
  static std::string GetMediationKey_Apple();
  static std::string GetSocialKey();
  static bool GetLogs();
  static bool GetValidation();
  static std::int32_t GetBannerPosition();
  // The banner size to ask the SDK for: the member of that name, SMART for
  // any other value.
  static BannerSizes GetBannerSize();
  static std::string GetAdmobAppID();
  static bool EnableIconAd();
  static bool EnableBannerAd();
  static bool EnableInterstitialAd();
  static bool EnableIntersitialVideoAd();
  static bool EnableVideoAd();
  static bool EnableNativeAd();
  static bool EnableNativeVideoAd();

  static void SetBrand(Brands brand);
  static void SetPlatform(Platforms platform);
  static void OverrideMediationKeys(std::span<const MediationData> data);

  // Rebuilds the identifier records from the fetch and derives the working
  // keys (SetMediationIDs). False when the analytics settings resource is
  // missing: the services' settings are then incomplete and the fetch must
  // not go on.
  static bool SetMediationDataFromServer(std::span<const BannerData> bannerData, std::span<const AdIdData> adIdData);
  static bool SetMediationIDs();
  static void SetBannerValues();

  // Rules of the settings check (--validate-settings).
  bool ValidateSignature(const std::string& signature, std::string& errorMessage) const;
  bool ValidateBrand(Brands brand, std::string& errorMessage) const;
  bool CanGetIDs();  // its brand message goes to `error`
  bool CanSyncMediationKey() const;
  // Every rule over this asset: the messages of those that fail.
  std::vector<std::string> ValidationErrors() const;

  void Fields(engine::FieldVisitor& v);
};
