#pragma once
// The full-screen image ad view. Its close button can be pressed after three
// seconds of real time (game time stands still under it); the close fill
// shows the wait.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"

class VeltoAds;

class VeltoAdsInterstitial : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  static constexpr float CloseDelay = 3.0f;

  VeltoInteractive::VeltoAds::VeltoAdData Components;
  float Timer = 0.0f;  // seconds of the close delay that have passed
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;
  engine::Ref<VeltoAds> _veltoAds;

  void CreateAd(const std::string& name, const std::string& promo, const std::string& url, VeltoAds* veltoAds);
  void SetAppRating();
  // The interstitial stays open.
  void OpenURL();
  // Restarts the wrapper's gap between interstitials and removes the view.
  void CloseInterstitial();

  void Update() override;
  void OnDestroy() override;
  void Fields(engine::FieldVisitor& v) override;
};
