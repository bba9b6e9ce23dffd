#include "kit/DAZ_SFXController.h"

#include "engine/core/Runtime.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
struct SFXInstance {
  engine::Ref<DAZ_SFXController> instance;
};
}  // namespace

SR_COMPONENT(DAZ_SFXController);

DAZ_SFXController* DAZ_SFXController::Instance() { return engine::RuntimeStatic<SFXInstance>().instance.get(); }

void DAZ_SFXController::Awake() {
  auto& slot = engine::RuntimeStatic<SFXInstance>().instance;
  if (!slot) slot = this;
}

void DAZ_SFXController::PlaySingleSFX(SoundType) {}

}  // namespace VeltoInteractive::DaviRozIda
