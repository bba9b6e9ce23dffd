/*
 * Joins fixed relative paths to KitServerURL on each call; no slash is added between them, so the
 * base address must end in one.
 */
#include "crosspromo/VeltoURLs.h"

#include "shared/BuildSettings.h"

namespace VeltoInteractive::VeltoAds {

using Shared::BuildSettings::KitServerURL;

std::string VeltoURLs::FETCH_CROSSPROMO() { return KitServerURL() + "veltoads/scripts/fetchcpproject.php"; }
std::string VeltoURLs::FETCH_CROSSPROMO_AD() { return KitServerURL() + "veltoads/scripts/fetchcpadurl.php"; }
std::string VeltoURLs::AD_BASE() { return KitServerURL() + "veltoads/ads/"; }

}  // namespace VeltoInteractive::VeltoAds
