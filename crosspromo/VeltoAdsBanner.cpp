#include "crosspromo/VeltoAdsBanner.h"

#include "crosspromo/VeltoAds.h"

SR_COMPONENT(VeltoAdsBanner);

void VeltoAdsBanner::CreateAd(engine::Texture2D* /*adIcon*/, const std::string& name, const std::string& /*promo*/,
                              const std::string& url) {
  appURL = url;
  appName = name;
}
