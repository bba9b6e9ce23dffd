/*
 * Drives a CarController in two stages. Update runs the sensors and decides the steer angle and
 * the brake, then FixedUpdate turns that decision into the steer and motor values the car reads.
 * Both act only while play is set, which the start counter and a revive switch on and the game
 * over switches off.
 */
#include "actors/Moveable.h"

#include "actors/CarController.h"
#include "actors/Sensors.h"
#include "engine/core/Math.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"

using engine::Mathf::Clamp;

SR_COMPONENT(Moveable);

void Moveable::Fields(engine::FieldVisitor& v) {
  v("lm", lm);
  v("target", target);
  v("continuousForwardAndReverse", continuousForwardAndReverse);
  v("previousLine", previousLine);
  v("play", play);
  v("frontSensorPosition", frontSensorPosition);
  v("frontSensorAngle", frontSensorAngle);
  v("sensorLength", sensorLength);
  v("avoiding", avoiding);
  v("maxSteerAngle", maxSteerAngle);
  v("targetSteerAngle", targetSteerAngle);
  v("hitDistance", hitDistance);
}

void Moveable::OnEnable() {
  // Car templates cannot name the scene's level state: they take the scene's one.
  if (!lm) lm = engine::FindObjectOfType<LevelManager>();
  GameManager::Instance().OnStartCounterCompleted.Add(this, &Moveable::Play);
  if (lm) lm->onGameOver.Add(this, &Moveable::GameOver);
  if (lm) lm->onRevive.Add(this, &Moveable::Play);
  if (!target) target = GetComponent<CarController>();
}

void Moveable::OnDisable() {
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &Moveable::Play);
  if (lm) lm->onGameOver.Remove(this, &Moveable::GameOver);
  if (lm) lm->onRevive.Remove(this, &Moveable::Play);
}

void Moveable::Play() {
  play = true;
  // Taking the current lane as the reference keeps the first clear pass from seeing a lane change
  // that never happened.
  previousLine = getLineNumber();
}

void Moveable::GameOver() {
  play = false;
  if (!target) return;
  target->brake = 1;
  // Stays set after the level ends, because Sensors, which would release it, no longer runs.
  target->braked = true;
}

float Moveable::getLineNumber() const { return ::getLineNumber(transform()->position().x); }

void Moveable::Sensors() {
  // The last hitDistance goes into the pass, and a clear road resets it to 0 below. The caller
  // must have checked target.
  SensorReading r = SensorPass(*transform(), frontSensorPosition, frontSensorAngle, sensorLength, hitDistance);
  avoiding = r.avoiding;
  hitDistance = r.hitDistance;
  if (avoiding) {
    targetSteerAngle = r.steer * maxSteerAngle;
    target->brake = 1;
    // This flag is what makes CarController::HandBrake act.
    target->braked = true;
    // Leaves previousLine alone, so a lane change made while avoiding is noticed on the first
    // clear pass.
    return;
  }
  // Cleared before BackTopOrignalRotation, which may set a counter-steer of its own.
  targetSteerAngle = 0;
  hitDistance = 0;
  BackTopOrignalRotation();
}

void Moveable::BackTopOrignalRotation() {
  target->braked = false;
  float line = getLineNumber();
  if (line == previousLine) return;
  targetSteerAngle = (line > previousLine ? -0.5f : 0.5f) * maxSteerAngle;
  previousLine = line;
  IdentitityQuaternion(targetSteerAngle);
}

// Snaps the car's local rotation straight at once; the steer passed in has no effect.
void Moveable::IdentitityQuaternion(float) { target->transform()->SetLocalRotation(engine::Quaternion::identity()); }

void Moveable::Update() {
  if (play && target) Sensors();
}

void Moveable::FixedUpdate() {
  if (!play || !target) return;
  // The angle is cut to the range of a steer input, so -15 becomes -1, full steer.
  float steer = Clamp(targetSteerAngle, -1.0f, 1.0f);
  // While avoiding, the throttle follows the distance to the obstacle: 0.4 gives 0.4, and 1 or
  // more gives full throttle.
  float motor = avoiding ? Clamp(hitDistance, 0.0f, 1.0f) : kCruiseMotor;
  // Without continuous driving, the driver's Control key holds the car: the
  // engine's keyboard has no Control key, so nothing holds it.
  if (continuousForwardAndReverse && target->speed <= 0.1f && motor <= 0.1f) motor = 0;
  target->steer = steer;
  target->motor = motor;
}
