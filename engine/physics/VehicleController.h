#pragma once
// The steering end of a wheeled vehicle, as driving aids see it: how far its
// wheels may turn and the steer input (-1..1) that drivers and aids add to.
#include "engine/core/Component.h"

namespace engine {

class VehicleController : public Component {
 public:
  SR_COMPONENT_BODY();

  float maxSteerAngle = 30.0f;  // degrees at full input
  float steerInput = 0.0f;

  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
