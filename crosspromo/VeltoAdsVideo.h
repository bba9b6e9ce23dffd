#pragma once
// The video ad view: a small self-contained player that chains one promoted
// video after the other in the same view.
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"

class VeltoAds;

class VeltoAdsVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  std::string appURL;
  std::string appName;
  bool withPosition = false;
  engine::Vector2 Pos;
  engine::Ref<VeltoAds> _veltoAds;

  void BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl);
};
