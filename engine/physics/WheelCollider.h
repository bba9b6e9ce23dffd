#pragma once
// A wheel of a rigid-body vehicle: a suspended ray down from its position that
// carries the body, drives it with motor torque, slows it with brake torque and
// turns it by the steer angle. The body is the nearest rigid body at or above
// the wheel's object.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

namespace physics_detail {
struct WheelState;
class World;
}  // namespace physics_detail

class Rigidbody;

class WheelCollider : public Component {
 public:
  SR_COMPONENT_BODY();
  ~WheelCollider() override;

  float radius() const { return radius_; }
  void SetRadius(float value);
  // How far below the wheel's position its centre may hang, in world units.
  float suspensionDistance() const { return suspensionDistance_; }
  void SetSuspensionDistance(float value);
  float suspensionSpring() const { return spring_; }  // newtons per metre
  void SetSuspensionSpring(float value);
  float suspensionDamper() const { return damper_; }  // newton-seconds per metre
  void SetSuspensionDamper(float value);
  Vector3 center() const { return center_; }  // the wheel's centre in its object's local space
  void SetCenter(Vector3 value);

  // Newton-metres; positive drives the body forward.
  float motorTorque() const { return motorTorque_; }
  void SetMotorTorque(float value) { motorTorque_ = value; }
  float brakeTorque() const { return brakeTorque_; }
  void SetBrakeTorque(float value) { brakeTorque_ = value; }
  // Degrees about the body's up axis; positive turns right.
  float steerAngle() const { return steerAngle_; }
  void SetSteerAngle(float value) { steerAngle_ = value; }

  // Revolutions per minute, positive when rolling forward.
  float rpm() const { return rpm_; }
  bool isGrounded() const { return grounded_; }
  Rigidbody* attachedRigidbody() const;
  // The wheel's centre and orientation as the suspension holds it.
  void GetWorldPose(Vector3& position, Quaternion& rotation) const;

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 private:
  friend class physics_detail::World;
  void Changed();

  float radius_ = 0.5f;
  float suspensionDistance_ = 0.3f;
  float spring_ = 35000.0f;
  float damper_ = 4500.0f;
  Vector3 center_;
  float motorTorque_ = 0;
  float brakeTorque_ = 0;
  float steerAngle_ = 0;
  float rpm_ = 0;
  bool grounded_ = false;
  Vector3 posePosition_;
  Quaternion poseRotation_;
  physics_detail::WheelState* state_ = nullptr;
};

}  // namespace engine
