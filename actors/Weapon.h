#pragma once
// The hero's fists: a trigger volume that smashes the obstacles and takes
// down the enemy runners it touches.
#include "engine/core/Behaviour.h"

class AnimatorScripts;
class Explosion;
class LevelManager;
class SmoothCamera;

class Weapon : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // What one punch takes off an obstacle's health.
  static constexpr float kPunchDamage = 100.0f;
  static constexpr float kPulseIntensity = 0.3f;
  static constexpr float kPulseSharpness = 0.3f;

  engine::Ref<AnimatorScripts> pucher;
  engine::Ref<SmoothCamera> cam;
  engine::Ref<Explosion> explosion;
  engine::Ref<LevelManager> lm;

  void OnTriggerEnter(engine::Collider* other) override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void Feel();
};
