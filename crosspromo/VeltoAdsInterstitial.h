#pragma once
// The full-screen image ad view, with its delayed close button.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsInterstitial : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  float Timer = 0.0f;
  std::string appURL;
  std::string appName;
  engine::Ref<VeltoAds> _veltoAds;
  void CreateAd(const std::string& name, const std::string& promo, const std::string& url, VeltoAds* veltoAds);
};
