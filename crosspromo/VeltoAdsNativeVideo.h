#pragma once
// The native video ad view: a video block placed inside a screen that chains
// one promoted video after the other in the same view. A video that cannot be
// played leaves the promoted game's icon in the video's place.
#include <string>

#include "crosspromo/VeltoAdsWidgets.h"
#include "engine/core/Behaviour.h"
#include "engine/media/VideoPlayer.h"
#include "engine/ui/Canvas.h"

class VeltoAds;

class VeltoAdsNativeVideo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  VeltoInteractive::VeltoAds::VeltoAdData Components;
  engine::Ref<engine::RectTransform> NativeObject;  // the view's own rectangle
  engine::Ref<engine::GameObject> LoaderPanel;
  engine::Ref<VeltoAds> _veltoAds;
  engine::Ref<engine::VideoPlayer> player;
  std::string appURL;
  std::string appName;
  // The catalogue's link of the file the view shows, set before it is filled.
  std::string creativeFile;

  void Awake() override;
  void CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo, const std::string& videoURL,
                const std::string& url);
  // Also places the view at the world position (PosX, PosY, 0), unrotated.
  void CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                            const std::string& promo, const std::string& videoURL, const std::string& url);
  void BuildAd(const std::string& name, const std::string& promo, const std::string& url, const std::string& videoURL);
  void SetAppRating();
  void OnVideoLoaded(engine::VideoPlayer* source);
  // Shows the next prepared native video in this view.
  void OnVideoEnded(engine::VideoPlayer* source);
  void OnVideoFailed(engine::VideoPlayer* source, const std::string& error);
  void OpenURL();

  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::Texture> videoTexture;  // what the layout's video area shows
};
