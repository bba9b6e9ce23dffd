#pragma once
// The health of a smashable obstacle: destroyed, it pays its reward, is flung
// away spinning, and goes back to the obstacle placement when it lands or
// strikes another obstacle. Each time the placement hands it out again it
// comes back whole.
#include "engine/core/Behaviour.h"

class ObstacleManager1;
class ScoreManager;
class SmoothCamera;

class Health : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  static constexpr float kFlingImpulse = 500.0f;
  static constexpr float kFlungMaxAngularVelocity = 200.0f;
  static constexpr engine::Vector3 kFlingTorque{50, 45, 30};

  float health = 100;
  float reward = 1;
  engine::Ref<ObstacleManager1> obManager;
  engine::Ref<ScoreManager> scoreManager;
  bool isDestroyed = false;
  engine::Vector3 dir{0, 1, 0.5f};
  engine::Ref<SmoothCamera> cam;
  float TimeSpawn = 0;
  bool damaged = false;

  void CheckHealth(float amount);
  // Back to the placement, which puts a new obstacle in its place.
  void Despawn();
  // Whether the main camera is level with or ahead of the obstacle.
  bool IsBehindPlayer() const;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  float initialHealth = 100;
};
