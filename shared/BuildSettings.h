#pragma once
// Addresses and keys fixed when the game is built (CMake cache variables):
// the kit server, the stores' public app-page link forms, the consent
// region endpoint, the brands' privacy pages and the attribution key.
#include <string>
#include <string_view>

#include "shared/Vocabulary.h"

namespace VeltoInteractive::Shared::BuildSettings {

// The kit server's base address, ending in '/'; request paths are appended.
// The command line may replace it for one run.
const std::string& KitServerURL();
void SetKitServerURL(std::string url);

// Link forms to which an app identifier is appended.
std::string_view GooglePlayAppPage();  // + bundle identifier
std::string_view AppleAppLink();       // + numeric store identifier, in the store's own scheme
std::string_view AppleAppPage();       // + numeric store identifier, United States web page
std::string_view AmazonAppLink();      // + bundle identifier

// The ad service's public EEA-status endpoint asked by the consent step. The
// command line may replace it for one run.
const std::string& RegionURL();
void SetRegionURL(std::string url);

// The privacy-policy page of a publishing brand; empty for a value that is
// none of the four brands.
std::string_view PrivacyPolicyPage(Brands brand);

// The game's key with the attribution service.
std::string_view AttributionKey();

}  // namespace VeltoInteractive::Shared::BuildSettings
