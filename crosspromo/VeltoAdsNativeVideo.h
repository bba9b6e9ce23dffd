#pragma once
// The native video ad view: a video block placed inside a screen that chains one promoted video after the other.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsNativeVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<VeltoAds> _veltoAds;
  engine::Ref<engine::VideoPlayer> player;
  std::string appURL;
  std::string appName;
  void Awake() override;
  void CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo, const std::string& videoURL,
                const std::string& url);
  void CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                            const std::string& promo, const std::string& videoURL, const std::string& url);
  void BuildAd(const std::string& name, const std::string& promo, const std::string& url, const std::string& videoURL);
};
