#pragma once
// A keyboard boost for a rigid-body vehicle: held, it keeps accelerating the
// vehicle forward; or each press gives it a kick of speed. Either stops
// helping at maxVelocity.
#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"

class VehicleNitro : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  enum class Mode : std::int32_t { Acceleration = 0, Impulse = 1 };

  Mode mode = Mode::Acceleration;
  float value = 10;
  float maxVelocity = 50;
  engine::KeyCode key = engine::KeyCode::N;

  void OnEnable() override;
  void FixedUpdate() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::Rigidbody> m_rigidbody;
};
