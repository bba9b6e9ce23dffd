#include "crosspromo/VeltoAdsNative.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsNative);

void VeltoAdsNative::CreateAd(VeltoAds* veltoAds, const std::string& name, const std::string& promo,
                              const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url);
}

void VeltoAdsNative::CreateAdWithPosition(VeltoAds* veltoAds, float PosX, float PosY, const std::string& name,
                                          const std::string& promo, const std::string& url) {
  _veltoAds = veltoAds;
  BuildAd(name, promo, url);
  transform()->SetPosition({PosX, PosY, 0.0f});
}

void VeltoAdsNative::BuildAd(const std::string& name, const std::string& /*promo*/, const std::string& url) {
  appURL = url;
  appName = name;
}
