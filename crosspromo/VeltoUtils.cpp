/*
 * Produces the star fill and review count from a new random draw per call, with no result stored.
 */
#include "crosspromo/VeltoUtils.h"

#include <cstdio>

namespace VeltoInteractive::VeltoAds {

float VeltoUtils::GetAppRatingFill() { return engine::Random::Range(0.85f, 0.95f); }

std::string VeltoUtils::GetAppRatingValue() {
  // Tenths of thousands, truncated: 45678 is 45.6K.
  const int tenths = engine::Random::Range(1000, 99999) / 100;
  // The longest text, "(99.9K)", takes 8 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "(%d.%dK)", tenths / 10, tenths % 10);
  return text;
}

}  // namespace VeltoInteractive::VeltoAds
