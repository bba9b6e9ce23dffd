/*
 * Exposes the steering limit and the steer input as named fields.
 */
#include "engine/physics/VehicleController.h"

namespace engine {

SR_COMPONENT(VehicleController);

void VehicleController::Fields(FieldVisitor& v) {
  v("maxSteerAngle", maxSteerAngle);
  v("steerInput", steerInput);
}

}  // namespace engine
