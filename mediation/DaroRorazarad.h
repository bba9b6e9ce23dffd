#pragma once
// The one persistent object through which the game reaches paid advertising:
// banners, interstitials with a minimum gap between two of them, and rewarded
// videos of the mediation network. It fetches the project's mediation
// identifiers from the kit server and starts, in order, the consent step, the
// network, the cross-promotion system and the analytics bridge, and forwards
// cross-promotion and analytics calls to them.
#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaroRorazarad {

class EM_PrivacyConsent;
class EM_Analytics;

// What the wrapper asks of the cross-promotion system. The system's
// component is registered for documents as "VeltoAds" and implements this.
class ICrossPromoAds {
 public:
  static constexpr const char* ComponentName = "VeltoAds";

  virtual ~ICrossPromoAds() = default;
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool IsInterstitialAdReady() const = 0;
  virtual bool IsInterstitialVideoAdReady() const = 0;
  virtual bool IsNativeAdReady() const = 0;
  virtual bool IsNativeVideoAdReady() const = 0;
  virtual void ShowIconAd() = 0;
  virtual void ShowBannerAd() = 0;
  virtual void ShowInterstitialAd() = 0;
  virtual void ShowInterstitialVideoAd() = 0;
  virtual void ShowVideoAd() = 0;
  virtual void ShowVideoWithPosition(float PosX, float PosY) = 0;
  virtual void ShowNativeAd() = 0;
  virtual void ShowNativeAdWithPosition(float PosX, float PosY) = 0;
  virtual void ShowNativeVideoAd() = 0;
  virtual void DestroyAd(Shared::AdTypes adType) = 0;
};

}  // namespace VeltoInteractive::DaroRorazarad

class DaroRorazarad : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  using AdTypes = VeltoInteractive::Shared::AdTypes;
  using EM_PrivacyConsent = VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;
  using EM_Analytics = VeltoInteractive::DaroRorazarad::EM_Analytics;
  using ICrossPromoAds = VeltoInteractive::DaroRorazarad::ICrossPromoAds;
  using OnBannerAdLoad = engine::Event<>;
  using OnRewardedVideoComplete = engine::Event<>;
  using OnRewardedVideoClose = engine::Event<>;

  // The live wrapper; nullptr when there is none or it has been destroyed.
  static DaroRorazarad* Instance();
  static OnBannerAdLoad& OnBannerAdLoaded();
  static OnRewardedVideoComplete& OnRewardedVideoCompleted();
  // A rewarded video that was shown is over: closed, rewarded or not, or it
  // failed to show. A reward reported after it belongs to no one waiting.
  static OnRewardedVideoClose& OnRewardedVideoClosed();

  bool IsInitialized = false;
  bool ConsentGiven = false;
  bool isBannerLoaded = false;
  bool isInterstitialLoaded = false;
  bool isRewardedVideoAvailable = false;
  std::string MED_KEY;
  float adTimer = 0;
  bool canShowAd = false;
  engine::Ref<EM_PrivacyConsent> _Privacy;
  engine::Ref<engine::Component> _VeltoAds;  // the cross-promotion system (ICrossPromoAds)
  engine::Ref<EM_Analytics> _Analytics;

  void Awake() override;
  void OnApplicationPause(bool paused) override;

  // Adds the consent step once; later calls do nothing.
  void Initialize();
  // Starts the identifier fetch and what follows it; a call while that
  // start-up is still running does nothing.
  void StartMediation();
  engine::Routine FetchMediationData();
  void InitializeMediation();
  void SetMediationKey();
  void SetGDPRConsent();
  void StartCrosspromo();
  void StartAnalytics();

  void RequestBanner();
  bool IsBannerAvailable();
  void ShowBanner();
  void HideBanner();
  void RequestInterstitial();
  bool IsInterstitialAvailable();
  bool ShowInterstitial();
  bool IsRewardedVideoAvailable();
  void ShowRewardedVideo();

  static bool CanShowAd();
  void ResetAdTimer();
  engine::Routine StartAdTimer();

  void ShowConsentDialogue();
  void HideConsentDialogue();

  bool IsCrossPromoInitialized();
  void ShowCrosspromoIcon();
  void HideCrosspromoIcon();
  void ShowCrosspromoBanner();
  void HideCrosspromoBanner();
  bool ShowCrosspromoInterstitial();
  bool ShowCrosspromoInterstitialVideo();
  void ShowCrosspromoVideo();
  void ShowCrosspromoVideoWithPosition(float PosX, float PosY);
  void HideCrosspromoVideo();
  bool ShowCrosspromoNativeAd();
  bool ShowCrosspromoNativeAdWithPosition(float PosX, float PosY);
  bool ShowCrosspromoNativeVideoAd();
  bool ShowCrosspromoNativeVideoAdWithPosition(float PosX, float PosY);
  void HideCrosspromoNativeAd();
  void HideCrosspromoNativeVideoAd();
  void DestroyCrossPromo(AdTypes adtype);

  void SceneLoadEvent(const std::string& LevelName);
  void SceneLoadEvent(const std::string& LevelName, std::int32_t LevelIndex);
  void LevelStartEvent(std::int32_t LevelIndex);
  void LevelWinEvent(std::int32_t LevelIndex);
  void LevelFailedEvent(std::int32_t LevelIndex);
  void CrossPromoAdDisplayed(AdTypes adType, const std::string& ApplicationName, const std::string& CreativeFile = {});
  void CrossPromoAdClicked(AdTypes adType, const std::string& ApplicationName, const std::string& CreativeFile = {});

 private:
  bool startingMediation_ = false;  // the identifier fetch and the start-up behind it are running

  ICrossPromoAds* CrossPromo() const;
  void StartTimer();
  void BannerLoaded();
  void BannerLoadFailed(const std::string& error);
  void InterstitialReady();
  void InterstitialClosed();
  void InterstitialShowFailed(const std::string& error);
  void RewardedVideoAvailabilityChanged(bool available);
  void RewardedVideoRewarded(const std::string& placement);
  void RewardedVideoClosed();
  void RewardedVideoShowFailed(const std::string& error);
  void NetworkAdDisplayed(AdTypes adType);
};
