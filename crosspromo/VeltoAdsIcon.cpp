#include "crosspromo/VeltoAdsIcon.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsIcon);

void VeltoAdsIcon::CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& url) {
  _veltoAds = veltoAds;
  appURL = url;
  appName = name;
}
