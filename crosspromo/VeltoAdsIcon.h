#pragma once
// The icon ad view: the promoted game's icon and name, refilled in place every IconTime seconds.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/Texture.h"
#include "engine/media/VideoPlayer.h"

class VeltoAds;

class VeltoAdsIcon : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  std::string appURL;
  std::string appName;
  float IconTime = 12.0f;
  engine::Ref<VeltoAds> _veltoAds;
  void CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& url);
};
