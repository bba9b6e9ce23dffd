#include "crosspromo/VeltoAdsVideo.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsVideo);

void VeltoAdsVideo::BuildAd(const std::string& /*videoUrl*/, const std::string& name, const std::string& appurl) {
  appURL = appurl;
  appName = name;
}
