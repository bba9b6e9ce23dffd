#pragma once
// The video ad view: a small self-contained player that chains one promoted video after the other in the same view.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  std::string appURL;
  std::string appName;
  bool withPosition = false;
  engine::Vector2 Pos;
  engine::Ref<VeltoAds> _veltoAds;
  engine::Ref<engine::VideoPlayer> player;
  void Awake() override;
  void CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl, VeltoAds* veltoAds);
  void CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                            const std::string& appurl, VeltoAds* veltoAds);
  void BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl);
};
