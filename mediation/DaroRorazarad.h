#pragma once
// The wrapper over the ad-mediation network; one per process.
#include "engine/core/Behaviour.h"

namespace VeltoInteractive::DaroRorazarad {

class DaroRorazarad : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};

}  // namespace VeltoInteractive::DaroRorazarad
