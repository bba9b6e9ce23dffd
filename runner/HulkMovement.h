#pragma once
// Moves a runner (the hero, or an enemy runner with isAI set) forward along
// +z on its character controller: a target speed that decays and is boosted
// by smashes, sideways steering proportional to the forward speed, gravity,
// and the animator's "forward" parameter.
#include <cstdint>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/physics/CharacterController.h"

class LevelManager;

class HulkMovement : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  enum class MovementState : std::int32_t { Idle = 0, Running = 1, Ready = 2, IdleComplete = 3, IdleFailed = 4 };

  float speed = 0;
  float minSpeed = 3;
  float maxSpeed = 8;
  float leftRightSensitivity = 0;
  float currentSpeed = 0;
  float gravity = 9.8f;
  // Steering input (x: -1, 0 or +1; z: forward factor); overwritten by the
  // velocity of the last Move until the next input.
  engine::Vector3 direction;
  engine::Ref<engine::Animator> animator;
  bool isAI = false;
  MovementState state = MovementState::Idle;

  void ChangeDirection(float x, float y, float z);
  void ChangeState(MovementState mState);
  // A smash's boost: called once for each thing the hero destroys.
  void SpeedUP();
  // The level's restart: stand ready until the start counter ends.
  void Initialize();
  void InitializeAndPlay();

  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void Fields(engine::FieldVisitor& v) override;

 protected:
  engine::Ref<engine::CharacterController> hulk;
  bool isPlayer = false;

 private:
  void OnPlay();
  void OnDirectionChanged(float x, float y, float z);
  void Idle();
  void Move();

  engine::Vector3 input;
  engine::Vector3 bounds;
  float xInput = 0;
  float trackXBound = 0;
  bool isInitialize = false;
  bool startGame = false;
  engine::Ref<LevelManager> lm;
  bool isGameOver = false;
};
