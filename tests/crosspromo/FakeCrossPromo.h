/*
 * Stands in for the cross-promotion system behind the wrapper, as a component that can be put on a
 * game object. Requests to show, destroy or initialise append a line to one list in the order they
 * arrive, and nothing is drawn. Readiness questions get fixed answers and leave no line, so tests
 * can compare the list exactly.
 */
#pragma once
// A cross-promotion system that records what the mediation wrapper asks of it.
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "mediation/DaroRorazarad.h"

namespace crosspromo_test {

class FakeCrossPromo : public engine::Behaviour, public VeltoInteractive::DaroRorazarad::ICrossPromoAds {
 public:
  // The one answer a test can change; false makes the wrapper's cross-promotion interstitial fail,
  // which leads the facade to the network.
  bool interstitialReady = true;
  std::vector<std::string> calls;

  void Initialize() override { calls.push_back("Initialize"); }
  bool IsInitialized() const override { return true; }
  bool IsInterstitialAdReady() const override { return interstitialReady; }
  bool IsInterstitialVideoAdReady() const override { return false; }
  bool IsNativeAdReady() const override { return true; }
  bool IsNativeVideoAdReady() const override { return false; }
  void ShowIconAd() override { calls.push_back("ShowIconAd"); }
  void ShowBannerAd() override { calls.push_back("ShowBannerAd"); }
  void ShowInterstitialAd() override { calls.push_back("ShowInterstitialAd"); }
  void ShowInterstitialVideoAd() override { calls.push_back("ShowInterstitialVideoAd"); }
  void ShowVideoAd() override { calls.push_back("ShowVideoAd"); }
  void ShowVideoWithPosition(float, float) override { calls.push_back("ShowVideoWithPosition"); }
  void ShowNativeAd() override { calls.push_back("ShowNativeAd"); }
  void ShowNativeAdWithPosition(float, float) override { calls.push_back("ShowNativeAdWithPosition"); }
  void ShowNativeVideoAd() override { calls.push_back("ShowNativeVideoAd"); }
  // The kind is part of the line, for example "DestroyAd ICON".
  void DestroyAd(VeltoInteractive::Shared::AdTypes adType) override {
    calls.push_back("DestroyAd " + VeltoInteractive::EnumName(adType));
  }
};

}  // namespace crosspromo_test
