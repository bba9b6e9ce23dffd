/*
 * Turns banner sizes and positions into fixed names; a size outside the enum reads as Smart, and a
 * position other than Top as Bottom.
 */
#include "engine/services/AdMediation.h"

namespace engine::services {

const char* Name(BannerSize size) {
  switch (size) {
    case BannerSize::Banner: return "Banner";
    case BannerSize::Large: return "Large";
    case BannerSize::Rectangle: return "Rectangle";
    case BannerSize::Smart: return "Smart";
  }
  return "Smart";
}

const char* Name(BannerPosition position) { return position == BannerPosition::Top ? "Top" : "Bottom"; }

}  // namespace engine::services
