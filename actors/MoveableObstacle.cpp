/*
 * Looks ahead each frame and pushes the body on each physics step once the start signal has set
 * play. Update leaves the sensor result in avoiding and hitDistance, which FixedUpdate reads to
 * scale the force. Enabling takes the object's own rigid body when no target is set.
 */
#include "actors/MoveableObstacle.h"

#include "actors/Sensors.h"
#include "runner/GameManager.h"

SR_COMPONENT(MoveableObstacle);

void MoveableObstacle::Fields(engine::FieldVisitor& v) {
  v("target", target);
  v("speed", speed);
  v("play", play);
  v("frontSensorPosition", frontSensorPosition);
  v("frontSensorAngle", frontSensorAngle);
  v("sensorLength", sensorLength);
  v("avoiding", avoiding);
  v("maxSteerAngle", maxSteerAngle);
  v("targetSteerAngle", targetSteerAngle);
  v("hitDistance", hitDistance);
}

void MoveableObstacle::OnEnable() {
  GameManager::Instance().OnStartCounterCompleted.Add(this, &MoveableObstacle::Play);
  if (!target) target = GetComponent<engine::Rigidbody>();
}

void MoveableObstacle::OnDisable() {
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &MoveableObstacle::Play);
}

void MoveableObstacle::Play() { play = true; }

void MoveableObstacle::Sensors() {
  SensorReading r = SensorPass(*transform(), frontSensorPosition, frontSensorAngle, sensorLength, hitDistance);
  avoiding = r.avoiding;
  hitDistance = r.hitDistance;
  if (avoiding) {
    targetSteerAngle = r.steer * maxSteerAngle;
  } else {
    hitDistance = 0;
    targetSteerAngle = 0;
  }
}

void MoveableObstacle::Update() {
  if (target) Sensors();
}

void MoveableObstacle::FixedUpdate() {
  if (!play || !target) return;
  // Clear, or with the hit at 1 unit or more, the push is full; a hit at 0.4 leaves 40 percent.
  float accel = avoiding ? engine::Mathf::Clamp01(hitDistance) : 1.0f;
  // Nearly stopped and nearly touching, it gets no push at all: a hit at 0.08 gives 0 instead of 8
  // percent.
  if (target->speed() <= 0.1f && accel <= 0.1f) accel = 0;
  target->AddForce(transform()->forward() * accel * speed, engine::ForceMode::Force);
}
