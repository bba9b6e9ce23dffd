/*
 * Sorts what enters three trigger volumes by its tag and hands it on. Destroyer and
 * TriggerDetection pass obstacles to the obstacle manager, and TriggerDetection has the wave
 * respawn enemies. EnemyDetector starts the punch when an obstacle or enemy enters and ends it
 * when one leaves.
 */
#include "actors/Triggers.h"

#include "actors/EnemyWave.h"
#include "engine/physics/Collider.h"
#include "runner/AnimatorScripts.h"
#include "runner/ObstacleManager1.h"

SR_COMPONENT(Destroyer);
SR_COMPONENT(TriggerDetection);
SR_COMPONENT(EnemyDetector);

void Destroyer::Fields(engine::FieldVisitor& v) { v("ob", ob); }

void Destroyer::OnTriggerEnter(engine::Collider* other) {
  if (ob && other->CompareTag("Obstacle")) ob->AppendObstacle(other->transform());
}

void TriggerDetection::Fields(engine::FieldVisitor& v) { v("obstacleMangaer", obstacleMangaer); }

void TriggerDetection::OnTriggerEnter(engine::Collider* other) {
  if (other->CompareTag("Obstacle")) {
    // The manager comes from a field and may be unset, in which case the obstacle is left alone;
    // the wave is searched for at each enemy.
    if (obstacleMangaer) obstacleMangaer->DestroyObstacle(other->transform(), true);
  } else if (other->CompareTag("Enemy")) {
    if (auto* waves = engine::FindObjectOfType<EnemyWave>()) waves->Respawn(other->transform());
  }
}

void EnemyDetector::Fields(engine::FieldVisitor& v) { v("animator", animator); }

namespace {
bool InReach(const engine::Collider* other) { return other->CompareTag("Obstacle") || other->CompareTag("Enemy"); }

// The hero's looks are body variants of which only the chosen one is active:
// the punch goes to the one shown.
AnimatorScripts* Shown(engine::Ref<AnimatorScripts>& scripts, const engine::Transform& reach) {
  // When the kept variant is inactive, another is sought under the parent of the reach and
  // replaces it, so later calls go straight to it. If none is found, the old one is still
  // returned.
  if (scripts && !scripts->gameObject()->activeInHierarchy() && reach.parent())
    if (auto* shown = reach.parent()->gameObject()->GetComponentInChildren<AnimatorScripts>()) scripts = shown;
  return scripts.get();
}
}  // namespace

void EnemyDetector::OnTriggerEnter(engine::Collider* other) {
  if (!InReach(other)) return;
  if (auto* scripts = Shown(animator, *transform())) scripts->Punch();
}

void EnemyDetector::OnTriggerExit(engine::Collider* other) {
  if (!InReach(other)) return;
  if (auto* scripts = Shown(animator, *transform())) scripts->DisablePunch();
}
