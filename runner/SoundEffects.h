#pragma once
// The kit's one-shot sound effects as the runner world and the actors reach
// them: the kit stands above them, so its sound controller implements this and
// is found here while it is the live, persistent instance.
#include "engine/core/Behaviour.h"
#include "engine/core/PersistentInstance.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

class SoundEffects : public engine::Behaviour {
 public:
  // The live player, or nullptr.
  static SoundEffects* Instance() { return engine::PersistentInstance<SoundEffects>::Get(); }

  virtual void PlaySingleSFX(SoundType audioType) = 0;
};

}  // namespace VeltoInteractive::DaviRozIda
