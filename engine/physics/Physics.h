#pragma once
// Scene queries and world settings: raycasts with layer masks, the layer
// collision matrix and gravity.
#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

namespace engine {

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  Collider* collider = nullptr;

  Transform* transform() const { return collider ? collider->transform() : nullptr; }
  GameObject* gameObject() const { return collider ? collider->gameObject() : nullptr; }
  Rigidbody* rigidbody() const { return collider ? collider->attachedRigidbody() : nullptr; }
};

namespace Physics {

// The nearest collider (solid or trigger) of the mask's layers along the ray,
// within maxDistance. Rays that start inside a collider do not hit it.
bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = INFINITY,
             int layerMask = LayerMask::DefaultRaycastLayers);
bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = INFINITY,
             int layerMask = LayerMask::DefaultRaycastLayers);
// Every collider along the ray, nearest first.
std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = INFINITY,
                                   int layerMask = LayerMask::DefaultRaycastLayers);

// The collision matrix: whether colliders of the two layers touch, trigger
// and block character controllers. Every pair collides until told otherwise.
void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
bool GetIgnoreLayerCollision(int layer1, int layer2);

Vector3 gravity();  // (0, -9.81, 0) unless set
void SetGravity(Vector3 g);

}  // namespace Physics

}  // namespace engine
