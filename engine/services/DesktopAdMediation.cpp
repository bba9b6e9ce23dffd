/*
 * Simulates an ad network with timers and flags instead of real ads. Load calls start a timer,
 * show calls open the panel state, and PressClose ends it; their outcomes wait as flags or due
 * times until DispatchEvents turns them into listener calls. DispatchEvents therefore has to run
 * regularly: it also advances the close button and the watched-to-end mark. Init must come before
 * banner and interstitial loads, and it starts the first rewarded load itself.
 */
#include "engine/services/DesktopAdMediation.h"

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/services/DesktopAdPanel.h"
#include "engine/services/Services.h"

namespace engine::services {

template <>
std::unique_ptr<AdMediation> MakeDesktop<AdMediation>() {
  return std::make_unique<DesktopAdMediation>();
}

void DesktopAdMediation::Start(Load& load) const {
  load.active = true;
  load.due = Time::unscaledTimeAsDouble() + settings_.fillDelay;
}

// True once per load, since it ends the load it reports. The small tolerance lets a load that is
// short of its due time only by rounding answer in this frame.
bool DesktopAdMediation::Due(Load& load, double now) const {
  if (!load.active || now + 1e-6 < load.due) return false;
  load.active = false;
  return true;
}

void DesktopAdMediation::ValidateIntegration() {
  Debug::Log("Ad mediation (desktop): integration checked, no adapters needed");
}

void DesktopAdMediation::Init(const std::string& appKey) {
  if (initialized_) {
    Debug::LogWarning("Ad mediation (desktop): already started");
    return;
  }
  if (appKey.empty()) {
    Debug::LogError("Ad mediation (desktop): cannot start without an application key");
    return;
  }
  initialized_ = true;
  Debug::Log(std::string("Ad mediation (desktop): started") + (testMode_ ? " in test mode" : "") + ", consent " +
             (consent_ ? "given" : "not given"));
  // Rewarded videos have no load call: this first load is followed by another after each closed
  // video and each missed fill.
  Start(rewardedLoad_);
}

void DesktopAdMediation::LoadBanner(BannerSize size, BannerPosition position) {
  if (!initialized_) {
    Debug::LogWarning("Ad mediation (desktop): banner load before start ignored");
    return;
  }
  // Resets loaded and visible too, so a banner already on screen disappears until the new load
  // fills. A call during a load restarts the delay.
  banner_ = {.size = size, .position = position};
  Start(bannerLoad_);
}

void DesktopAdMediation::DisplayBanner() {
  if (banner_.loaded) banner_.visible = true;
}

// Lasts only for a loaded banner: a load still in flight makes the banner visible when it fills.
void DesktopAdMediation::HideBanner() { banner_.visible = false; }

void DesktopAdMediation::DestroyBanner() {
  banner_.loaded = banner_.visible = false;
  // Without this, a load still in flight would bring the destroyed banner back.
  bannerLoad_.active = false;
}

void DesktopAdMediation::LoadInterstitial() {
  if (!initialized_) {
    Debug::LogWarning("Ad mediation (desktop): interstitial load before start ignored");
    return;
  }
  if (interstitialReady_ || interstitialLoad_.active) return;  // one at a time
  Start(interstitialLoad_);
}

void DesktopAdMediation::ShowInterstitial() {
  // One panel serves both ad kinds, so an ad that is ready still fails to show while another is
  // open. The failure is a flag: two failed calls before the next dispatch give one event.
  if (!interstitialReady_ || panel_.kind != AdPanel::Kind::None) {
    Debug::LogWarning("Ad mediation (desktop): no interstitial to show");
    reportInterstitialFailed_ = true;
    return;
  }
  interstitialReady_ = false;
  Debug::Log(testMode_ ? "Ad mediation (desktop): showing a test interstitial"
                       : "Ad mediation (desktop): showing an interstitial");
  panel_ = {.kind = AdPanel::Kind::Interstitial, .shownAt = Time::unscaledTimeAsDouble()};
  DesktopAdPanel::Ensure();
}

void DesktopAdMediation::ShowRewardedVideo() {
  if (!rewardedAvailable_ || panel_.kind != AdPanel::Kind::None) {
    Debug::LogWarning("Ad mediation (desktop): no rewarded video to show");
    reportRewardedFailed_ = true;
    return;
  }
  rewardedAvailable_ = false;
  reportUnavailable_ = true;
  Debug::Log(testMode_ ? "Ad mediation (desktop): showing a test rewarded video"
                       : "Ad mediation (desktop): showing a rewarded video");
  panel_ = {.kind = AdPanel::Kind::RewardedVideo, .shownAt = Time::unscaledTimeAsDouble()};
  DesktopAdPanel::Ensure();
}

bool DesktopAdMediation::PressClose() {
  if (panel_.kind == AdPanel::Kind::None || !panel_.closeButton) return false;
  if (panel_.kind == AdPanel::Kind::Interstitial) {
    reportClosed_ = true;
  } else {
    // Read before the panel is reset below. With the default settings, closing after 3 s reports
    // the close without a reward, as the video counts as watched only from 5 s.
    reportReward_ = panel_.watchedToEnd;
    reportRewardedClosed_ = true;
    Start(rewardedLoad_);
  }
  panel_ = {};
  return true;
}

void DesktopAdMediation::DispatchEvents() {
  // Flags and due loads are kept, and are answered in the first dispatch after the pause ends.
  if (paused_) return;  // the network holds its answers while the game is paused
  const double now = Time::unscaledTimeAsDouble();
  if (panel_.kind != AdPanel::Kind::None) {
    const double shown = now - panel_.shownAt + 1e-6;
    // By default, a video shown at 10.0 gets its close button at 12.0 and counts as watched from
    // 15.0.
    panel_.closeButton = shown >= settings_.closeButtonDelay;
    if (panel_.kind == AdPanel::Kind::RewardedVideo && shown >= settings_.rewardedVideoLength)
      panel_.watchedToEnd = true;
  }
  if (reportUnavailable_) {
    // Each flag is cleared before its listeners run, so a request they make from inside the call
    // can set it again without being lost.
    reportUnavailable_ = false;
    onRewardedVideoAvailabilityChanged.Invoke(false);
  }
  if (reportClosed_) {
    reportClosed_ = false;
    onInterstitialClosed.Invoke();
  }
  if (reportInterstitialFailed_) {
    reportInterstitialFailed_ = false;
    onInterstitialShowFailed.Invoke("No ad to show");
  }
  // The reward goes out before the close, so listeners to the close already know whether it was
  // earned.
  if (reportReward_) {
    reportReward_ = false;
    onRewardedVideoRewarded.Invoke(RewardedPlacement);
  }
  if (reportRewardedClosed_) {
    reportRewardedClosed_ = false;
    onRewardedVideoClosed.Invoke();
  }
  if (reportRewardedFailed_) {
    reportRewardedFailed_ = false;
    onRewardedVideoShowFailed.Invoke("No ad to show");
  }
  if (Due(bannerLoad_, now)) {
    if (settings_.bannerFills) {
      banner_.loaded = banner_.visible = true;  // a network shows a banner as soon as it has one
      onBannerLoaded.Invoke();
    } else {
      onBannerLoadFailed.Invoke("No fill");
    }
  }
  if (Due(interstitialLoad_, now)) {
    if (settings_.interstitialFills) {
      interstitialReady_ = true;
      onInterstitialReady.Invoke();
    } else {
      Debug::LogWarning("Ad mediation (desktop): interstitial not filled");
    }
  }
  if (Due(rewardedLoad_, now)) {
    if (settings_.rewardedVideoFills) {
      rewardedAvailable_ = true;
      onRewardedVideoAvailabilityChanged.Invoke(true);
    } else {
      // No event is raised for a missed fill; the next attempt answers after another fillDelay.
      Start(rewardedLoad_);  // keeps trying, as networks do
    }
  }
}

}  // namespace engine::services
