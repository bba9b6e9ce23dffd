#include "crosspromo/VeltoAdsVideo.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsVideo);

void VeltoAdsVideo::Awake() { player = GetComponent<engine::VideoPlayer>(); }

void VeltoAdsVideo::CreateAd(const std::string& videoUrl, const std::string& name, const std::string& appurl,
                             VeltoAds* veltoAds) {
  _veltoAds = veltoAds;
  withPosition = false;
  BuildAd(videoUrl, name, appurl);
}

void VeltoAdsVideo::CreateAdWithPosition(float PosX, float PosY, const std::string& videoUrl, const std::string& name,
                                         const std::string& appurl, VeltoAds* veltoAds) {
  _veltoAds = veltoAds;
  withPosition = true;
  BuildAd(videoUrl, name, appurl);
  Pos = {PosX, PosY};
  transform()->SetPosition({PosX, PosY, 0.0f});
}

void VeltoAdsVideo::BuildAd(const std::string& /*videoUrl*/, const std::string& name, const std::string& appurl) {
  appURL = appurl;
  appName = name;
}
