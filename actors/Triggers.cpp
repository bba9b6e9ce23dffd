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
    if (obstacleMangaer) obstacleMangaer->DestroyObstacle(other->transform(), true);
  } else if (other->CompareTag("Enemy")) {
    if (auto* waves = engine::FindObjectOfType<EnemyWave>()) waves->Respawn(other->transform());
  }
}

void EnemyDetector::Fields(engine::FieldVisitor& v) { v("animator", animator); }

namespace {
bool InReach(const engine::Collider* other) { return other->CompareTag("Obstacle") || other->CompareTag("Enemy"); }
}  // namespace

void EnemyDetector::OnTriggerEnter(engine::Collider* other) {
  if (animator && InReach(other)) animator->Punch();
}

void EnemyDetector::OnTriggerExit(engine::Collider* other) {
  if (animator && InReach(other)) animator->DisablePunch();
}
