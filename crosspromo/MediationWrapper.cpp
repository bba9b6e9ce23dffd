/*
 * Holds one component reference per runtime; registering replaces it, and lookup turns it back
 * into the wrapper interface.
 */
#include "crosspromo/MediationWrapper.h"

#include "engine/core/Runtime.h"

namespace VeltoInteractive::VeltoAds {
namespace {
struct LiveWrapper {
  engine::Ref<engine::Component> component;
};
}  // namespace

MediationWrapper* MediationWrapper::Instance() {
  engine::Component* live = engine::RuntimeStatic<LiveWrapper>().component.get();
  // MediationWrapper has no Component base, so the cast needs the object's run-time type; null
  // stays null.
  return dynamic_cast<MediationWrapper*>(live);
}

void MediationWrapper::RegisterComponent(engine::Component* wrapper) {
  engine::RuntimeStatic<LiveWrapper>().component = wrapper;
}

}  // namespace VeltoInteractive::VeltoAds
