#pragma once
// The kit server's cross-promotion addresses: its base address followed by
// a fixed path.
#include <string>

namespace VeltoInteractive::VeltoAds {

class VeltoURLs {
 public:
  VeltoURLs() {}
  static std::string FETCH_CROSSPROMO();     // the project list
  static std::string FETCH_CROSSPROMO_AD();  // the creative list
  static std::string AD_BASE();              // prefix of every creative file
};

}  // namespace VeltoInteractive::VeltoAds
