/*
 * Replaces an ad network in tests with a plain log of calls and two switches. Calls that act on
 * the network append their text to one shared list, so a test can compare both the arguments and
 * the order across banners, interstitials and videos. The two readiness queries only return their
 * switches and leave no entry.
 */
#pragma once
// A recording ad-mediation network for tests: every call is kept as text
// ("Init(KEY)", "LoadBanner(Smart, Bottom)"), readiness is set by the test,
// and the test raises the events itself.
#include <string>
#include <vector>

#include "engine/services/AdMediation.h"

namespace engine::services {

class FakeAdMediation : public AdMediation {
 public:
  std::vector<std::string> calls;
  // Loading or showing an ad does not change these flags; a test must set and reset them itself.
  bool interstitialReady = false;
  bool rewardedVideoAvailable = false;

  void SetConsent(bool given) override {
    calls.push_back(std::string("SetConsent(") + (given ? "true" : "false") + ")");
  }
  void SetTestMode(bool on) override { calls.push_back(std::string("SetTestMode(") + (on ? "true" : "false") + ")"); }
  void ValidateIntegration() override { calls.push_back("ValidateIntegration()"); }
  void Init(const std::string& appKey) override { calls.push_back("Init(" + appKey + ")"); }
  void LoadBanner(BannerSize size, BannerPosition position) override {
    // The enum values are written by name, so expected texts depend on what Name returns.
    calls.push_back(std::string("LoadBanner(") + Name(size) + ", " + Name(position) + ")");
  }
  void DisplayBanner() override { calls.push_back("DisplayBanner()"); }
  void HideBanner() override { calls.push_back("HideBanner()"); }
  void DestroyBanner() override { calls.push_back("DestroyBanner()"); }
  void LoadInterstitial() override { calls.push_back("LoadInterstitial()"); }
  bool IsInterstitialReady() const override { return interstitialReady; }
  void ShowInterstitial() override { calls.push_back("ShowInterstitial()"); }
  bool IsRewardedVideoAvailable() const override { return rewardedVideoAvailable; }
  void ShowRewardedVideo() override { calls.push_back("ShowRewardedVideo()"); }
  void OnApplicationPause(bool paused) override {
    calls.push_back(std::string("OnApplicationPause(") + (paused ? "true" : "false") + ")");
  }
};

}  // namespace engine::services
