#pragma once
// A wheeled car on four wheel colliders: rear-wheel drive up to a top speed,
// front-wheel steering of at most 30 degrees, a hand brake on the rear
// wheels, and wheel meshes that spin and turn with their colliders.
#include "engine/core/Behaviour.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

class CarController : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // Wheel angle at full steer, in degrees.
  static constexpr float kMaxWheelSteer = 30.0f;
  // The hand brake's torque as a multiple of maxBrakeTorque.
  static constexpr float kHandBrakeFactor = 20.0f;

  engine::Ref<engine::WheelCollider> WheelFL, WheelFR, WheelRL, WheelRR;
  engine::Ref<engine::Transform> WheelFLtrans, WheelFRtrans, WheelRLtrans, WheelRRtrans;
  engine::Vector3 eulertest;
  float maxFwdSpeed = -3000;
  float maxBwdSpeed = 1000;
  float gravity = 9.8f;
  bool braked = false;
  float maxBrakeTorque = 500;
  engine::Ref<engine::Rigidbody> rb;
  engine::Ref<engine::Transform> centreofmass;
  float maxTorque = 1000;
  float steer = 0;
  float motor = 0;
  float brake = 0;
  float speed = 0;
  float maxSpeed = 0;

  void HandBrake();

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;
};
