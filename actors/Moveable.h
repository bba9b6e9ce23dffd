#pragma once
// The brain of a traffic car: from the start signal until the level ends it
// steers away from what its sensors see, brakes in front of it, and eases
// back straight after a lane change.
#include "engine/core/Behaviour.h"

class CarController;
class LevelManager;

class Moveable : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // Throttle on a clear road.
  static constexpr float kCruiseMotor = 0.3f;

  engine::Ref<LevelManager> lm;
  engine::Ref<CarController> target;
  bool continuousForwardAndReverse = true;
  float previousLine = 0;
  bool play = false;
  engine::Vector3 frontSensorPosition;
  float frontSensorAngle = 0;
  float sensorLength = 0;
  bool avoiding = false;
  float maxSteerAngle = 0;
  float targetSteerAngle = 0;
  float hitDistance = 0;

  void Play();
  void GameOver();
  void Sensors();
  void BackTopOrignalRotation();
  void IdentitityQuaternion(float steer);
  float getLineNumber() const;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void FixedUpdate() override;
  void Fields(engine::FieldVisitor& v) override;
};
