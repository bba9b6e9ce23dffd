#pragma once
// Rigid bodies: objects moved by the physics step under gravity, forces and
// contacts. The body takes the solid colliders on its object and children.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

namespace physics_detail {
struct BodyState;
class World;
}  // namespace physics_detail

// How AddForce and AddTorque apply their vector: Force and Acceleration act
// over the next step (Force divided by the mass), Impulse and VelocityChange
// change the velocity at once (Impulse divided by the mass).
enum class ForceMode { Force = 0, Acceleration = 5, Impulse = 1, VelocityChange = 2 };

class Rigidbody : public Component {
 public:
  SR_COMPONENT_BODY();
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void SetMass(float value);
  float drag() const { return drag_; }  // each step the velocity loses drag × dt of itself
  void SetDrag(float value);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float value);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool value);
  // A kinematic body follows its transform (or MovePosition) and pushes dynamic bodies.
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool value);
  // Radians per second; 7 unless raised.
  float maxAngularVelocity() const { return maxAngularVelocity_; }
  void SetMaxAngularVelocity(float value);
  // In the object's local space; by default the volume-weighted centre of its colliders.
  Vector3 centerOfMass() const;
  void SetCenterOfMass(Vector3 local);
  void ResetCenterOfMass();
  Vector3 worldCenterOfMass() const;

  Vector3 velocity() const;
  void SetVelocity(Vector3 v);
  Vector3 angularVelocity() const;  // radians per second, world space
  void SetAngularVelocity(Vector3 w);
  float speed() const { return velocity().magnitude(); }
  // The velocity of a world point moving with the body.
  Vector3 GetPointVelocity(Vector3 worldPoint) const;

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);

  // The body's pose; MovePosition and MoveRotation place it for the next step.
  Vector3 position() const;
  Quaternion rotation() const;
  void MovePosition(Vector3 p);
  void MoveRotation(Quaternion q);

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;

 private:
  friend class physics_detail::World;
  void Changed();  // mass, flags or centre of mass: rebuilt before the next step

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  float maxAngularVelocity_ = 7.0f;
  bool customCenterOfMass_ = false;
  Vector3 centerOfMass_;
  physics_detail::BodyState* state_ = nullptr;
};

}  // namespace engine
