#include "crosspromo/VeltoAdsInterstitialVideo.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsInterstitialVideo);

void VeltoAdsInterstitialVideo::Awake() { player = GetComponent<engine::VideoPlayer>(); }

void VeltoAdsInterstitialVideo::CreateAd(const std::string& name, const std::string& /*promo*/, const std::string& url,
                                         const std::string& /*videoURL*/, VeltoAds* veltoAds) {
  _veltoAds = veltoAds;
  appURL = url;
  appName = name;
}
