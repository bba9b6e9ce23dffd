#pragma once
// The native image ad view: a block placed inside a screen.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsNative : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<VeltoAds> _veltoAds;
  std::string appURL;
  std::string appName;
  void CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo, const std::string& url);
  void CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                            const std::string& promo, const std::string& url);
  void BuildAd(const std::string& name, const std::string& promo, const std::string& url);
};
