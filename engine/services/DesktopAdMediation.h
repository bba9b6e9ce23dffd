#pragma once
// The mediation network on the desktop: loads answer after a short delay of
// real time (or fail, as configured), and interstitials and rewarded videos
// play in a full-screen panel of its own with a close button, titled as test
// ads in test mode. The state of the panel (shown, close button, watched to
// the end, closed) lives here; DesktopAdPanel draws it.
#include <string>

#include "engine/services/AdMediation.h"

namespace engine::services {

struct DesktopAdSettings {
  float fillDelay = 1.5f;  // seconds of real time until a load answers
  bool bannerFills = true;
  bool interstitialFills = true;
  bool rewardedVideoFills = true;
  float closeButtonDelay = 2.0f;     // the panel's close button appears after
  float rewardedVideoLength = 5.0f;  // a rewarded video is watched to the end after
};

struct AdPanel {
  enum class Kind { None, Interstitial, RewardedVideo };
  Kind kind = Kind::None;  // None: no panel is shown
  bool closeButton = false;
  bool watchedToEnd = false;
  double shownAt = 0;
};

struct BannerView {
  bool loaded = false;
  bool visible = false;
  BannerSize size = BannerSize::Smart;
  BannerPosition position = BannerPosition::Bottom;
};

class DesktopAdMediation : public AdMediation {
 public:
  static constexpr const char* RewardedPlacement = "DefaultRewardedVideo";

  explicit DesktopAdMediation(DesktopAdSettings settings = {}) : settings_(settings) {}
  DesktopAdSettings& settings() { return settings_; }

  void SetConsent(bool given) override { consent_ = given; }
  void SetTestMode(bool on) override { testMode_ = on; }
  void ValidateIntegration() override;
  void Init(const std::string& appKey) override;
  void LoadBanner(BannerSize size, BannerPosition position) override;
  void DisplayBanner() override;
  void HideBanner() override;
  void DestroyBanner() override;
  void LoadInterstitial() override;
  bool IsInterstitialReady() const override { return interstitialReady_; }
  void ShowInterstitial() override;
  bool IsRewardedVideoAvailable() const override { return rewardedAvailable_; }
  void ShowRewardedVideo() override;
  void OnApplicationPause(bool paused) override { paused_ = paused; }
  void DispatchEvents() override;

  bool initialized() const { return initialized_; }
  bool consent() const { return consent_; }
  bool testMode() const { return testMode_; }
  bool paused() const { return paused_; }
  const BannerView& banner() const { return banner_; }
  const AdPanel& panel() const { return panel_; }
  // The player presses the panel's close button; false while it has none.
  bool PressClose();

 private:
  // A load in flight answers at `due` (real time).
  struct Load {
    bool active = false;
    double due = 0;
  };
  void Start(Load& load) const;
  bool Due(Load& load, double now) const;

  DesktopAdSettings settings_;
  bool initialized_ = false, consent_ = false, testMode_ = false, paused_ = false;
  BannerView banner_;
  Load bannerLoad_, interstitialLoad_, rewardedLoad_;
  bool interstitialReady_ = false, rewardedAvailable_ = false;
  bool reportClosed_ = false, reportReward_ = false, reportUnavailable_ = false;
  bool reportInterstitialFailed_ = false, reportRewardedClosed_ = false, reportRewardedFailed_ = false;
  AdPanel panel_;
};

}  // namespace engine::services
