#pragma once
// Feeds the hero's animator: the turning blend, the punch trigger and the
// weights of the turning and punch layers.
#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"

class HulkMovement;

class AnimatorScripts : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  float turn = 0;
  engine::Ref<engine::Animator> animator;
  engine::Ref<HulkMovement> player;

  // Something entered the hero's reach: punch it.
  void Punch();
  void DisablePunch();
  void OnDriectionChanged(float x, float y, float z);

  void Update() override;
  void OnAnimatorIK(int layerIndex) override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  bool isPunching = false;
  float puncingWeight = 0;
};
