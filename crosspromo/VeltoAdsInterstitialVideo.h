#pragma once
// The full-screen video ad view: countdown, delayed close button, and a still image with a replay button once the video
// has ended.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsInterstitialVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<VeltoAds> _veltoAds;
  engine::Ref<engine::VideoPlayer> player;
  std::string appURL;
  std::string appName;
  void Awake() override;
  void CreateAd(const std::string& name, const std::string& promo, const std::string& url, const std::string& videoURL,
                VeltoAds* veltoAds);
};
