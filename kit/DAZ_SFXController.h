#pragma once
// The kit's sound-effect player; one per process, reached through Instance.
#include "engine/core/Behaviour.h"
#include "kit/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_SFXController : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // The live controller, or nullptr.
  static DAZ_SFXController* Instance();

  void PlaySingleSFX(SoundType type);

  void Awake() override;
};

}  // namespace VeltoInteractive::DaviRozIda
