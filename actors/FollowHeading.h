#pragma once
// Keeps a vehicle on a compass heading by adding to its steer input the turn
// still to go, as a share of the vehicle's full steer.
#include "engine/core/Behaviour.h"
#include "engine/physics/VehicleController.h"

class FollowHeading : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  float heading = 0;  // degrees

  void OnEnable() override;
  void FixedUpdate() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::VehicleController> m_vehicle;
};
