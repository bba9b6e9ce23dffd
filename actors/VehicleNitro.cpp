/*
 * Pushes the vehicle along its own z axis while the key is held, on physics steps, or once per
 * press, on frames, depending on mode.
 */
#include "actors/VehicleNitro.h"

SR_COMPONENT(VehicleNitro);

void VehicleNitro::Fields(engine::FieldVisitor& v) {
  v("mode", mode);
  v("value", value);
  v("maxVelocity", maxVelocity);
  v("key", key);
}

void VehicleNitro::OnEnable() { m_rigidbody = GetComponent<engine::Rigidbody>(); }

void VehicleNitro::FixedUpdate() {
  if (mode != Mode::Acceleration || !m_rigidbody || !engine::Input::GetKey(key)) return;
  if (m_rigidbody->speed() < maxVelocity)
    m_rigidbody->AddRelativeForce({0, 0, value}, engine::ForceMode::Acceleration);
}

void VehicleNitro::Update() {
  if (mode != Mode::Impulse || !m_rigidbody || !engine::Input::GetKeyDown(key)) return;
  // Speed is tested before the kick, so at 49 with a limit of 50 a forward kick of 10 still lands
  // and leaves about 59.
  if (m_rigidbody->speed() < maxVelocity)
    m_rigidbody->AddRelativeForce({0, 0, value}, engine::ForceMode::VelocityChange);
}
