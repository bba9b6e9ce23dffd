#pragma once
// The video ad view: a small self-contained player that chains one promoted
// video after the other in the same view.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/Canvas.h"

class VeltoAds;

class VeltoAdsVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<engine::Text> AppName;
  engine::Ref<engine::VideoPlayer> player;
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;
  engine::Ref<engine::RectTransform> VideoObject;  // the view's own rectangle
  bool withPosition = false;
  engine::Vector2 Pos;
  engine::Ref<VeltoAds> _veltoAds;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl, VeltoAds* veltoAds);
  // Also places the view at the world position (PosX, PosY, 0), unrotated;
  // the next videos of the chain keep that place.
  void CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                            const std::string& appurl, VeltoAds* veltoAds);
  void BuildAd(const std::string& videoUrl, const std::string& name, const std::string& appurl);
  // The end of a video shows the next prepared one.
  void OnVideoComplete(engine::VideoPlayer* vPlayer);
  void OpenURL();

  void Fields(engine::FieldVisitor& v) override;
};
