#include "crosspromo/VeltoUtils.h"

namespace VeltoInteractive::VeltoAds {

float VeltoUtils::GetAppRatingFill() { return engine::Random::Range(0.85f, 0.95f); }

std::string VeltoUtils::GetAppRatingValue() {
  // Tenths of thousands, truncated: 45678 is 45.6K.
  const int tenths = engine::Random::Range(1000, 99999) / 100;
  return "(" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "K)";
}

}  // namespace VeltoInteractive::VeltoAds
