#pragma once
// Sits on the fader's animated object: the fade-out clip calls
// "OnFadeCompleted" at its last frame, which tells the fade system that the
// screen is covered.
#include "engine/core/Behaviour.h"

namespace VeltoInteractive::DaviRozIda {

class FadeEvents : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  FadeEvents();

  // Raises FadeSystem::Instance()->OnSceneLoaded.
  void OnFadeCompleted();
};

}  // namespace VeltoInteractive::DaviRozIda
