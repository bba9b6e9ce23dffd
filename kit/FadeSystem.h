#pragma once
// The screen fader that scene changes run behind; one per process.
#include "engine/core/Behaviour.h"

namespace VeltoInteractive::DaviRozIda {

class FadeSystem : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};

}  // namespace VeltoInteractive::DaviRozIda
