#pragma once
// The look-ahead shared by traffic, pushed obstacles and enemy runners: three
// rays from a point at the actor's front (straight ahead and turned either
// side), and the lane an actor is in.
#include "engine/core/Math.h"

namespace engine {
class Transform;
}

// The lane (1 leftmost to 5 rightmost) of a world x position; anything off
// the track counts as lane 1.
float getLineNumber(float x);

struct SensorReading {
  bool avoiding = false;
  bool centerAvoiding = false;
  bool leftAvoiding = false;
  bool rightAvoiding = false;
  float hitDistance = 0;
  // The steer sign: -0.5 away from a hit on the right, +0.5 away from one on
  // the left, ±1 around something straight ahead, 0 when clear.
  float steer = 0;
  engine::Transform* hittingWith = nullptr;  // what the last counted ray struck
};

// One pass of the three rays. A ray whose first hit is "Ground" sees nothing.
// The straight-ahead ray is cast only when the side rays leave the steer at 0
// (neither hit, or both). hitDistance is left as given when nothing is seen.
SensorReading SensorPass(const engine::Transform& actor, engine::Vector3 frontSensorPosition, float frontSensorAngle,
                         float sensorLength, float hitDistance);
