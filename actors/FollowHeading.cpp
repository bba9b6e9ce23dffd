/*
 * Adds a steer correction toward the heading on every physics step.
 */
#include "actors/FollowHeading.h"

#include "engine/core/Math.h"

SR_COMPONENT(FollowHeading);

void FollowHeading::Fields(engine::FieldVisitor& v) { v("heading", heading); }

void FollowHeading::OnEnable() { m_vehicle = GetComponent<engine::VehicleController>(); }

void FollowHeading::FixedUpdate() {
  // A zero maxSteerAngle would divide by zero below.
  if (!m_vehicle || m_vehicle->maxSteerAngle == 0) return;
  float turn = engine::Mathf::DeltaAngle(transform()->eulerAngles().y, heading);
  // Facing 75 with heading 90 and maxSteerAngle 30 adds 15 / 30 = 0.5.
  m_vehicle->steerInput += engine::Mathf::Clamp(turn / m_vehicle->maxSteerAngle, -1.0f, 1.0f);
}
