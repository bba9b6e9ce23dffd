#include "crosspromo/VeltoAdsInterstitial.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsInterstitial);

void VeltoAdsInterstitial::CreateAd(const std::string& name, const std::string& /*promo*/, const std::string& url,
                                    VeltoAds* veltoAds) {
  appURL = url;
  appName = name;
  _veltoAds = veltoAds;
}
