#pragma once
// The icon ad view: the promoted game's icon and name, refilled in place with
// the next prepared icon every IconTime seconds of game time.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"

class VeltoAds;

class VeltoAdsIcon : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  VeltoInteractive::VeltoAds::IconData Components;
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;
  float IconTime = 12.0f;  // seconds of game time between two icons
  engine::Ref<VeltoAds> _veltoAds;

  void CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& url);
  void SetAppRating();
  // Shows the next prepared icon once IconTime has passed.
  engine::Routine IconTimer();
  void OpenURL();

  void Fields(engine::FieldVisitor& v) override;
};
