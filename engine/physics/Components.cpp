// The physics components' fields, settings and registration.
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace engine {

// Registers the physics components, then implements their setters and the Fields methods that show
// their settings to a FieldVisitor. A setter that affects a collider's shape or placement stores
// the value and calls ShapeChanged(); bodies and wheels report through their own Changed(). Fields
// passes members by reference under string keys, so a reading visitor writes to them directly and
// bypasses the setters. Values are stored as given, with no range check here.
SR_COMPONENT(BoxCollider);
SR_COMPONENT(SphereCollider);
SR_COMPONENT(CapsuleCollider);
SR_COMPONENT(Rigidbody);
SR_COMPONENT(CharacterController);
SR_COMPONENT(WheelCollider);

Transform* Collision::transform() const { return gameObject ? gameObject->transform() : nullptr; }

// ------------------------------------------------------------------ colliders

void Collider::SetIsTrigger(bool value) {
  isTrigger_ = value;
  ShapeChanged();
}
void Collider::SetCenter(Vector3 value) {
  center_ = value;
  ShapeChanged();
}
Rigidbody* Collider::attachedRigidbody() const { return GetComponentInParent<Rigidbody>(); }
void Collider::Fields(FieldVisitor& v) {
  v("isTrigger", isTrigger_);
  v("center", center_);
}

void BoxCollider::SetSize(Vector3 value) {
  size_ = value;
  ShapeChanged();
}
// The base goes first, so isTrigger and center are visited ahead of the box's own size.
void BoxCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("size", size_);
}

void SphereCollider::SetRadius(float value) {
  radius_ = value;
  ShapeChanged();
}
void SphereCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("radius", radius_);
}

// Height stays as it is and includes both caps: at height 2, radius 0.5 leaves a straight part of
// 2 - 2 * 0.5 = 1, and radius 1 leaves none.
void CapsuleCollider::SetRadius(float value) {
  radius_ = value;
  ShapeChanged();
}
void CapsuleCollider::SetHeight(float value) {
  height_ = value;
  ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
  direction_ = axis;
  ShapeChanged();
}
void CapsuleCollider::Fields(FieldVisitor& v) {
  Collider::Fields(v);
  v("radius", radius_);
  v("height", height_);
  v("direction", direction_);
}

void CharacterController::SetRadius(float value) {
  radius_ = value;
  ShapeChanged();
}
void CharacterController::SetHeight(float value) {
  height_ = value;
  ShapeChanged();
}
void CharacterController::Fields(FieldVisitor& v) {
  // A controller is always solid: its trigger flag is not a field.
  Vector3 c = center();
  v("center", c);
  // center_ is private to Collider, so the visitor works on a copy. Only a reading visitor can
  // have changed it, and SetCenter then stores it and marks the shape changed.
  if (v.Reading()) SetCenter(c);
  v("radius", radius_);
  v("height", height_);
  v("slopeLimit", slopeLimit_);
  v("stepOffset", stepOffset_);
  v("minMoveDistance", minMoveDistance_);
}

// ------------------------------------------------------------------ bodies

void Rigidbody::SetMass(float value) {
  mass_ = value;
  Changed();
}
// Unlike mass, drag is stored without calling Changed().
void Rigidbody::SetDrag(float value) { drag_ = value; }
void Rigidbody::SetAngularDrag(float value) { angularDrag_ = value; }
void Rigidbody::SetUseGravity(bool value) {
  useGravity_ = value;
  Changed();
}
void Rigidbody::SetIsKinematic(bool value) {
  // Setting the current value again returns early and does not trigger Changed().
  if (isKinematic_ == value) return;
  isKinematic_ = value;
  Changed();
}
void Rigidbody::SetMaxAngularVelocity(float value) { maxAngularVelocity_ = value; }
void Rigidbody::SetCenterOfMass(Vector3 local) {
  customCenterOfMass_ = true;
  centerOfMass_ = local;
  Changed();
}
void Rigidbody::ResetCenterOfMass() {
  // Only the flag is cleared; centerOfMass_ keeps the last custom point.
  customCenterOfMass_ = false;
  Changed();
}
// The custom centre of mass and its flag are not visited, so a visitor neither sees nor restores
// them.
void Rigidbody::Fields(FieldVisitor& v) {
  v("mass", mass_);
  v("drag", drag_);
  v("angularDrag", angularDrag_);
  v("useGravity", useGravity_);
  v("isKinematic", isKinematic_);
  v("maxAngularVelocity", maxAngularVelocity_);
}

// ------------------------------------------------------------------ wheels

Rigidbody* WheelCollider::attachedRigidbody() const { return GetComponentInParent<Rigidbody>(); }
void WheelCollider::SetRadius(float value) {
  radius_ = value;
  Changed();
}
void WheelCollider::SetSuspensionDistance(float value) {
  suspensionDistance_ = value;
  Changed();
}
void WheelCollider::SetSuspensionSpring(float value) {
  spring_ = value;
  Changed();
}
void WheelCollider::SetSuspensionDamper(float value) {
  damper_ = value;
  Changed();
}
void WheelCollider::SetCenter(Vector3 value) {
  center_ = value;
  Changed();
}
void WheelCollider::Fields(FieldVisitor& v) {
  v("center", center_);
  v("radius", radius_);
  v("suspensionDistance", suspensionDistance_);
  // The keys for spring_ and damper_ are longer than the member names.
  v("suspensionSpring", spring_);
  v("suspensionDamper", damper_);
  v("motorTorque", motorTorque_);
  v("brakeTorque", brakeTorque_);
  v("steerAngle", steerAngle_);
}

}  // namespace engine
