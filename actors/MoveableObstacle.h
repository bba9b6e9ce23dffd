#pragma once
// A pushed obstacle: a rigid body driven forward by a steady force from the
// start signal on, easing off as it closes in on something ahead.
#include "engine/core/Behaviour.h"
#include "engine/physics/Rigidbody.h"

class MoveableObstacle : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<engine::Rigidbody> target;
  float speed = 0;
  bool play = false;
  engine::Vector3 frontSensorPosition;
  float frontSensorAngle = 0;
  float sensorLength = 0;
  bool avoiding = false;
  float maxSteerAngle = 0;
  float targetSteerAngle = 0;
  float hitDistance = 0;

  void Play();
  void Sensors();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void FixedUpdate() override;
  void Fields(engine::FieldVisitor& v) override;
};
