#pragma once
// The banner ad view: icon, name and promo sentence of the promoted game.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"

class VeltoAdsBanner : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  VeltoAdsBanner();

  VeltoInteractive::VeltoAds::VeltoAdData Components;
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;

  void CreateAd(engine::Texture2D* adIcon, const std::string& name, const std::string& promo, const std::string& url);
  void SetAppRating();
  void OpenURL();
  // Removes the banner (for a close control of the layout).
  void CloseInterstitial();

  void Fields(engine::FieldVisitor& v) override;
};
