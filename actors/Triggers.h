#pragma once
// The trigger volumes around the play area: the recycler behind the hero,
// the catcher of whatever falls out of play, and the hero's reach.
#include "engine/core/Behaviour.h"

class AnimatorScripts;
class ObstacleManager1;

// Behind the hero: obstacles left behind go back to the placement.
class Destroyer : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  engine::Ref<ObstacleManager1> ob;
  void OnTriggerEnter(engine::Collider* other) override;
  void Fields(engine::FieldVisitor& v) override;
};

// Out of play: an obstacle is replaced, a runner reappears ahead (uncounted).
class TriggerDetection : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  engine::Ref<ObstacleManager1> obstacleMangaer;
  void OnTriggerEnter(engine::Collider* other) override;
  void Fields(engine::FieldVisitor& v) override;
};

// In the hero's reach: punch while an obstacle or a runner is there.
class EnemyDetector : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  engine::Ref<AnimatorScripts> animator;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void Fields(engine::FieldVisitor& v) override;
};
