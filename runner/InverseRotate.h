#pragma once
// Cancels another object's yaw on this one.
#include "engine/core/Behaviour.h"

class InverseRotate : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<engine::Transform> Original;

  void Update() override;
  void Fields(engine::FieldVisitor& v) override;
};
