#include "kit/FadeSystem.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(FadeSystem);

}  // namespace VeltoInteractive::DaviRozIda
