#pragma once
// The ad-mediation network: started once with the application key after the
// consent flag and the test switch, it loads and shows one banner, one
// interstitial at a time and rewarded videos, and reports its events, always
// on the main thread at the start of a frame. A full-screen ad that was asked
// for ends in exactly one of its closed or show-failed events.
#include <string>

#include "engine/core/Event.h"

namespace engine::services {

enum class BannerSize { Banner, Large, Rectangle, Smart };
enum class BannerPosition { Top = 1, Bottom = 2 };

const char* Name(BannerSize size);
const char* Name(BannerPosition position);

class AdMediation {
 public:
  using Interface = AdMediation;
  virtual ~AdMediation() = default;

  virtual void SetConsent(bool given) = 0;
  // Before Init: the network serves only its test ads, which pay nothing and
  // say so, for builds that are not yet live.
  virtual void SetTestMode(bool on) = 0;
  virtual void ValidateIntegration() = 0;
  virtual void Init(const std::string& appKey) = 0;

  // A new load replaces the banner held so far.
  virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
  virtual void DisplayBanner() = 0;
  virtual void HideBanner() = 0;
  virtual void DestroyBanner() = 0;

  virtual void LoadInterstitial() = 0;
  virtual bool IsInterstitialReady() const = 0;
  virtual void ShowInterstitial() = 0;

  virtual bool IsRewardedVideoAvailable() const = 0;
  virtual void ShowRewardedVideo() = 0;

  virtual void OnApplicationPause(bool paused) = 0;

  // Called by the engine at the start of each frame.
  virtual void DispatchEvents() {}

  Event<> onBannerLoaded;
  Event<const std::string&> onBannerLoadFailed;  // the error's text
  Event<> onInterstitialReady;
  Event<> onInterstitialClosed;
  Event<const std::string&> onInterstitialShowFailed;  // the error's text
  Event<bool> onRewardedVideoAvailabilityChanged;
  Event<const std::string&> onRewardedVideoRewarded;  // the placement's name
  // Rewarded or not; a network may report the reward before or after it.
  Event<> onRewardedVideoClosed;
  Event<const std::string&> onRewardedVideoShowFailed;  // the error's text
};

}  // namespace engine::services
