/*
 * Counts damage down to one destruction, then waits for a collision to hand the obstacle back.
 * Damage calls CheckHealth, which pays the reward, flings the body and sets damaged.
 * OnCollisionEnter reads that flag to tell a landing from ordinary contact with the ground.
 * OnEnable undoes all of this for the next use.
 */
#include "actors/Health.h"

#include "actors/ScoreManager.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "runner/ObstacleManager1.h"
#include "runner/SmoothCamera.h"

using engine::Vector3;

SR_COMPONENT(Health);

void Health::Fields(engine::FieldVisitor& v) {
  v("health", health);
  v("reward", reward);
  v("obManager", obManager);
  v("scoreManager", scoreManager);
  v("isDestroyed", isDestroyed);
  v("dir", dir);
  v("cam", cam);
  v("TimeSpawn", TimeSpawn);
  v("damaged", damaged);
}

// Saved before any damage, as OnEnable restores health from this value and needs it to be set
// first.
void Health::Awake() { initialHealth = health; }

void Health::OnEnable() {
  isDestroyed = false;
  TimeSpawn = 0;
  // A pooled obstacle comes back whole: otherwise one smashed before would
  // vanish the moment it touched the ground.
  health = initialHealth;
  damaged = false;
}

void Health::Start() {
  if (!scoreManager) scoreManager = engine::FindObjectOfType<ScoreManager>();
  if (!cam) cam = engine::FindObjectOfType<SmoothCamera>();
  // Obstacle templates cannot name the scene's placement: they take its one.
  if (!obManager) obManager = engine::FindObjectOfType<ObstacleManager1>();
  damaged = false;
}

void Health::CheckHealth(float amount) {
  // Further hits on a destroyed obstacle stop here, so the reward and the fling come once per
  // life.
  if (isDestroyed) return;
  health -= amount;
  // Starting at 100, a hit of 60 leaves 40 and returns; a second one gives -20 and destroys it.
  // Exactly 0 destroys it too.
  if (health > 0) return;
  isDestroyed = true;
  if (scoreManager) scoreManager->AddScore(reward);
  if (auto* body = GetComponent<engine::Rigidbody>()) {
    // The default dir gives an impulse of (0, 500, 250).
    body->AddForce(dir * kFlingImpulse, engine::ForceMode::Impulse);
    // The spin limit is set before the torque that it has to leave room for.
    body->SetMaxAngularVelocity(kFlungMaxAngularVelocity);
    body->AddTorque(kFlingTorque, engine::ForceMode::Force);
  }
  damaged = true;
}

void Health::Despawn() {
  if (obManager) obManager->DestroyObstacle(transform(), true);
}

bool Health::IsBehindPlayer() const {
  engine::Camera* main = engine::Camera::main();
  if (!main) return false;
  Vector3 toCamera = (main->transform()->position() - transform()->position()).normalized();
  // The dot product is positive when the camera lies on the side the obstacle faces: facing along
  // z at z 10, with the camera straight ahead at z 12, it is 1.
  return Vector3::Dot(toCamera, transform()->forward()) >= 0;
}

void Health::OnCollisionEnter(const engine::Collision& collision) {
  engine::GameObject* other = collision.gameObject;
  if (!other || other == gameObject() || !obManager) return;
  // Touching another obstacle sends even an undamaged one back, but the ground counts only after
  // destruction.
  if (other->CompareTag("Obstacle") || (other->CompareTag("Ground") && damaged))
    obManager->DestroyObstacle(transform(), true);
}
