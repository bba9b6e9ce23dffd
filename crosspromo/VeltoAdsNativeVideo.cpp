#include "crosspromo/VeltoAdsNativeVideo.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsNativeVideo);

void VeltoAdsNativeVideo::Awake() { player = GetComponent<engine::VideoPlayer>(); }

void VeltoAdsNativeVideo::CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo,
                                   const std::string& videoURL, const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url, videoURL);
}

void VeltoAdsNativeVideo::CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                                               const std::string& promo, const std::string& videoURL,
                                               const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url, videoURL);
  transform()->SetPosition({PosX, PosY, 0.0f});
}

void VeltoAdsNativeVideo::BuildAd(const std::string& name, const std::string& /*promo*/, const std::string& url,
                                  const std::string& /*videoURL*/) {
  appURL = url;
  appName = name;
}
