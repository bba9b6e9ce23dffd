#pragma once
// Addresses fixed when the game is built (CMake cache variables): the kit
// server and the stores' public app-page link forms.
#include <string>
#include <string_view>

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

}  // namespace VeltoInteractive::Shared::BuildSettings
