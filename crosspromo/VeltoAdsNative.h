#pragma once
// The native image ad view: a block placed inside a screen, refilled in place.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/Canvas.h"

class VeltoAds;

class VeltoAdsNative : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  VeltoInteractive::VeltoAds::VeltoAdData Components;
  engine::Ref<engine::RectTransform> NativeObject;  // the view's own rectangle
  engine::Ref<VeltoAds> _veltoAds;
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;

  void CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo, const std::string& url);
  // Also places the view at the world position (PosX, PosY, 0), unrotated.
  void CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                            const std::string& promo, const std::string& url);
  void BuildAd(const std::string& name, const std::string& promo, const std::string& url);
  void SetAppRating();
  void OpenURL();

  void Fields(engine::FieldVisitor& v) override;
};
