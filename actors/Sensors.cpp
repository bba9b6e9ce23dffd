/*
 * Maps a world x to a lane, and turns up to three raycasts into one reading of what is ahead and
 * which way to steer. The rays share one origin, and each counted hit overwrites the distance and
 * the struck transform of the one before.
 */
#include "actors/Sensors.h"

#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

using engine::Quaternion;
using engine::RaycastHit;
using engine::Vector3;

// The three middle lanes are 0.27 wide and own their left edge: -0.135 is lane 3, 0.135 is lane 4.
float getLineNumber(float x) {
  if (x > -10.0f && x < -0.405f) return 1;
  if (x >= -0.405f && x < -0.135f) return 2;
  if (x >= -0.135f && x < 0.135f) return 3;
  if (x >= 0.135f && x < 0.405f) return 4;
  if (x >= 0.405f && x < 10.0f) return 5;
  return 1;
}

namespace {

// The tag is read only after the ray has hit, as there is no collider otherwise.
bool Counted(Vector3 origin, Vector3 direction, float length, RaycastHit& hit) {
  return engine::Physics::Raycast(origin, direction, hit, length) && !hit.collider->CompareTag("Ground");
}

}  // namespace

SensorReading SensorPass(const engine::Transform& actor, Vector3 frontSensorPosition, float frontSensorAngle,
                         float sensorLength, float hitDistance) {
  SensorReading r;
  r.hitDistance = hitDistance;
  Vector3 forward = actor.forward(), up = actor.up();
  Vector3 origin = actor.position() + forward * frontSensorPosition.z + up * frontSensorPosition.y;
  RaycastHit hit;
  auto seen = [&](bool& side) {
    r.avoiding = true;
    side = true;
    r.hitDistance = hit.distance;
    r.hittingWith = hit.transform();
  };
  if (Counted(origin, Quaternion::AngleAxis(frontSensorAngle, up) * forward, sensorLength, hit)) {
    seen(r.rightAvoiding);
    r.steer = -0.5f;
  }
  if (Counted(origin, Quaternion::AngleAxis(-frontSensorAngle, up) * forward, sensorLength, hit)) {
    seen(r.leftAvoiding);
    // Added, not assigned: with both sides hit, -0.5 + 0.5 is exactly 0, which lets the straight
    // ray decide.
    r.steer += 0.5f;
  }
  if (r.steer == 0.0f && Counted(origin, forward, sensorLength, hit)) {
    seen(r.centerAvoiding);
    // Turns to the side the struck face leans to along world x; a face with no lean gives +1.
    r.steer = hit.normal.x < 0 ? -1.0f : 1.0f;
  }
  return r;
}
