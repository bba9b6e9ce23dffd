/*
 * Runs one sensing step per fixed update: a sensor pass reads the road ahead, its result is copied
 * into the fields, and the steer it suggests goes to HulkMovement as a direction. The fields carry
 * state between steps, since hitDistance is fed into the next pass and avoidingTime adds up while
 * something is in the way. Exploade pushes away the last thing hit, and CheckOvertaken closes
 * every step, whether or not the way was clear.
 */
#include "actors/AI.h"

#include "actors/Explosion.h"
#include "actors/Hulk.h"
#include "actors/Sensors.h"
#include "engine/core/Time.h"
#include "engine/physics/Rigidbody.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"

SR_COMPONENT(AI);

void AI::Fields(engine::FieldVisitor& v) {
  v("frontSensorPosition", frontSensorPosition);
  v("frontSensorAngle", frontSensorAngle);
  v("sensorLength", sensorLength);
  v("avoiding", avoiding);
  v("centerAvoiding", centerAvoiding);
  v("leftAvoiding", leftAvoiding);
  v("rightAvoiding", rightAvoiding);
  v("hitDistance", hitDistance);
  v("player", player);
  v("avoidingTime", avoidingTime);
  v("isExploding", isExploding);
  v("ep", ep);
  v("lm", lm);
  v("play", play);
  v("dir", dir);
}

void AI::OnEnable() {
  // Runner templates cannot name the scene's objects: they take the scene's ones.
  if (!lm) lm = engine::FindObjectOfType<LevelManager>();
  if (!ep) ep = engine::FindObjectOfType<Explosion>();
  if (!player) player = GetComponent<HulkMovement>();
}

void AI::Play() { play = true; }

// The leading :: picks the free function that takes an x; unqualified, the name would find this
// method.
float AI::getLineNumber() const { return ::getLineNumber(transform()->position().x); }

void AI::FixedUpdate() { Sensors(); }

void AI::Sensors() {
  SensorReading r = SensorPass(*transform(), frontSensorPosition, frontSensorAngle, sensorLength, hitDistance);
  avoiding = r.avoiding;
  centerAvoiding = r.centerAvoiding;
  leftAvoiding = r.leftAvoiding;
  rightAvoiding = r.rightAvoiding;
  hitDistance = r.hitDistance;
  // Keeps the last object hit when a pass reports none, so Exploade may act on one from an earlier
  // step.
  if (r.hittingWith) hittingWith = r.hittingWith;
  if (!avoiding) {
    hitDistance = 0;
    if (player) player->ChangeDirection(0, 0, 1);
    avoidingTime = 0;
  } else {
    float a = r.steer, line = getLineNumber();
    float steer = (a < 0 && line == 1) || (line == 5 && a > 0) ? -a : a;
    if (player) player->ChangeDirection(steer, 0, 0.8f);
    avoidingTime += engine::Time::fixedDeltaTime();
    // Blocked in the centre and on a side, there is no point in waiting for kPatience.
    if (centerAvoiding && (leftAvoiding || rightAvoiding)) Exploade();
    if (avoidingTime > kPatience) Exploade();
  }
  CheckOvertaken();
}

void AI::Exploade() {
  // Leaving here keeps avoidingTime running, so the push is tried again on later steps.
  if (!hittingWith || !hittingWith->gameObject()->CompareTag("Obstacle")) return;
  // With the default dir of (0, 1, 0.5) the impulse is (0, 800, 400), up and forward.
  if (auto* body = hittingWith->gameObject()->GetComponent<engine::Rigidbody>())
    body->AddForce(dir * kKnockImpulse, engine::ForceMode::Impulse);
  avoidingTime = 0;
}

void AI::CheckOvertaken() {
  // Being level does not count; the hero's z must be greater.
  if (!lm || !lm->currentPlayer || lm->currentPlayer->position().z <= transform()->position().z) return;
  // Read before DespawnAI, which switches this runner off and may spawn the next wave.
  engine::Vector3 at = transform()->position();
  if (Hulk* hero = lm->currentPlayer->gameObject()->GetComponent<Hulk>()) hero->DespawnAI(this);
  if (ep) ep->ExploadAt(at, "B");
  lm->ShowFeedback();
}
