#pragma once
// The banner ad view: icon, name and promo sentence of the promoted game.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsBanner : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  std::string appURL;
  std::string appName;
  void CreateAd(engine::Texture2D* adIcon, const std::string& name, const std::string& promo, const std::string& url);
};
