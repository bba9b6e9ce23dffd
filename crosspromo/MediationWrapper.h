#pragma once
// What the ad facade asks of the mediation wrapper: its readiness, the
// network formats, the cross-promotion entry points and the analytics
// events. The wrapper implements it and registers itself when it becomes the
// live instance; a destroyed wrapper counts as absent.
#include <concepts>
#include <cstdint>
#include <string>

#include "engine/core/Component.h"

namespace VeltoInteractive::VeltoAds {

class MediationWrapper {
 public:
  virtual ~MediationWrapper() = default;

  // The wrapper's IsInitialized flag: the network SDK has been started.
  virtual bool Initialized() const = 0;
  virtual void Initialize() = 0;

  virtual bool ShowInterstitial() = 0;
  // True only when a cross-promotion interstitial was handed to the
  // cross-promotion system.
  virtual bool ShowCrosspromoInterstitial() = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
  virtual bool IsRewardedVideoAvailable() = 0;
  virtual void ShowRewardedVideo() = 0;

  virtual void ShowCrosspromoIcon() = 0;
  virtual void HideCrosspromoIcon() = 0;
  virtual void ShowCrosspromoVideo() = 0;
  virtual void HideCrosspromoVideo() = 0;
  virtual bool ShowCrosspromoNativeAd() = 0;
  virtual void HideCrosspromoNativeAd() = 0;

  virtual void SceneLoadEvent(const std::string& LevelName) = 0;
  virtual void SceneLoadEvent(const std::string& LevelName, std::int32_t LevelIndex) = 0;
  virtual void LevelStartEvent(std::int32_t LevelIndex) = 0;
  virtual void LevelWinEvent(std::int32_t LevelIndex) = 0;
  virtual void LevelFailedEvent(std::int32_t LevelIndex) = 0;

  // The live wrapper of this runtime; nullptr when there is none or it has
  // been destroyed.
  static MediationWrapper* Instance();

  template <class T>
    requires std::derived_from<T, engine::Component> && std::derived_from<T, MediationWrapper>
  static void Register(T* wrapper) {
    RegisterComponent(wrapper);
  }

 private:
  static void RegisterComponent(engine::Component* wrapper);
};

}  // namespace VeltoInteractive::VeltoAds
