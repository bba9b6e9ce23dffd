/*
 * Turns the hero's movement direction and punch state into animator parameters and layer weights.
 * Update refreshes turn, which the IK callback reads; Punch and DisablePunch set the weight that
 * callback applies.
 */
#include "runner/AnimatorScripts.h"

#include "runner/HulkMovement.h"

using engine::Mathf::Clamp;

SR_COMPONENT(AnimatorScripts);

void AnimatorScripts::Fields(engine::FieldVisitor& v) {
  v("turn", turn);
  v("animator", animator);
  v("player", player);
}

void AnimatorScripts::Update() {
  if (player) turn = player->direction.x;
  if (animator) animator->SetFloat("xMovement", Clamp(turn, -0.5f, 0.5f));
}

void AnimatorScripts::OnAnimatorIK(int) {
  if (!animator) return;
  // A turn of -0.8 is clamped to -0.5 and gives a weight of 0.5, so this layer is at most half
  // blended.
  animator->SetLayerWeight(animator->GetLayerIndex("Turning Layer"), engine::Mathf::Abs(Clamp(turn, -0.5f, 0.5f)));
  animator->SetLayerWeight(animator->GetLayerIndex("Punch Layer"), puncingWeight);
}

void AnimatorScripts::Punch() {
  if (animator) animator->SetTrigger("Punch");
  puncingWeight = 1;
  isPunching = true;
}

void AnimatorScripts::DisablePunch() {
  isPunching = false;
  puncingWeight = 0;
}

void AnimatorScripts::OnDriectionChanged(float, float, float) {}
