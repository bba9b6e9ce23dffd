/*
 * Takes the place of the mediation wrapper, so that the facade can be tested without a network or
 * a cross-promotion system. Almost every request goes through one helper, which appends the
 * request's name and arguments to a shared list and hands back a chosen answer. A test sets the
 * two flags beforehand and reads the list afterwards.
 */
#pragma once
// A mediation wrapper that records what the ad facade asks of it.
#include <string>
#include <vector>

#include "crosspromo/MediationWrapper.h"
#include "engine/core/Behaviour.h"

namespace crosspromo_test {

class FakeWrapper : public engine::Behaviour, public VeltoInteractive::VeltoAds::MediationWrapper {
 public:
  // Initialize() only records the call and leaves this flag alone, so a test that wants the
  // wrapper to become ready sets it itself.
  bool initialized = true;
  bool crosspromoInterstitialShown = true;  // the answer of ShowCrosspromoInterstitial
  std::vector<std::string> calls;

  // Registers the fake as the component wakes, so a test makes no separate call for it.
  void Awake() override { Register(this); }

  bool Initialized() const override { return initialized; }
  void Initialize() override { calls.push_back("Initialize"); }
  bool ShowInterstitial() override { return Call("ShowInterstitial", true); }
  bool ShowCrosspromoInterstitial() override {
    return Call("ShowCrosspromoInterstitial", crosspromoInterstitialShown);
  }
  void ShowBanner() override { Call("ShowBanner"); }
  void HideBanner() override { Call("HideBanner"); }
  bool IsRewardedVideoAvailable() override { return Call("IsRewardedVideoAvailable", true); }
  void ShowRewardedVideo() override { Call("ShowRewardedVideo"); }
  void ShowCrosspromoIcon() override { Call("ShowCrosspromoIcon"); }
  void HideCrosspromoIcon() override { Call("HideCrosspromoIcon"); }
  void ShowCrosspromoVideo() override { Call("ShowCrosspromoVideo"); }
  void HideCrosspromoVideo() override { Call("HideCrosspromoVideo"); }
  bool ShowCrosspromoNativeAd() override { return Call("ShowCrosspromoNativeAd", true); }
  void HideCrosspromoNativeAd() override { Call("HideCrosspromoNativeAd"); }
  void SceneLoadEvent(const std::string& name) override { Call("SceneLoadEvent " + name); }
  // The index follows the name, as in "SceneLoadEvent GamePlay 2", which tells this overload from
  // the one above.
  void SceneLoadEvent(const std::string& name, std::int32_t index) override {
    Call("SceneLoadEvent " + name + " " + std::to_string(index));
  }
  void LevelStartEvent(std::int32_t index) override { Call("LevelStartEvent " + std::to_string(index)); }
  void LevelWinEvent(std::int32_t index) override { Call("LevelWinEvent " + std::to_string(index)); }
  void LevelFailedEvent(std::int32_t index) override { Call("LevelFailedEvent " + std::to_string(index)); }

 private:
  // Requests without a result ignore the answer, which is why it has a default.
  bool Call(std::string name, bool answer = false) {
    calls.push_back(std::move(name));
    return answer;
  }
};

}  // namespace crosspromo_test
