/*
 * Drives a character controller each frame from a target speed and a direction. Update picks Move
 * or Idle by the state, then passes the controller's real speed to the animator. An AI runner
 * starts itself in Start, while the player's runner waits for the start counter or a revive event.
 * Move and Idle both write the direction and the current speed, so each frame builds on the one
 * before.
 */
#include "runner/HulkMovement.h"

#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"

using engine::Mathf::Clamp;
using engine::Vector3;

SR_COMPONENT(HulkMovement);

void HulkMovement::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("minSpeed", minSpeed);
  v("maxSpeed", maxSpeed);
  v("leftRightSensitivity", leftRightSensitivity);
  v("currentSpeed", currentSpeed);
  v("gravity", gravity);
  v("direction", direction);
  v("animator", animator);
  v("isAI", isAI);
  v("state", state);
}

void HulkMovement::OnEnable() {
  lm = engine::FindObjectOfType<LevelManager>();
  // Only a runner that is not an AI follows the level's events, so OnDisable has to test the same
  // flag to undo exactly these subscriptions.
  if (!isAI) {
    if (lm) lm->onResetartGame.Add(this, &HulkMovement::Initialize);
    if (lm) lm->onRevive.Add(this, &HulkMovement::OnPlay);
    GameManager::Instance().OnStartCounterCompleted.Add(this, &HulkMovement::OnPlay);
  }
  hulk = GetComponent<engine::CharacterController>();
  isPlayer = !isAI;
}

void HulkMovement::OnDisable() {
  if (!isAI) {
    GameManager::Instance().OnStartCounterCompleted.Remove(this, &HulkMovement::OnPlay);
    if (lm) lm->onResetartGame.Remove(this, &HulkMovement::Initialize);
    if (lm) lm->onRevive.Remove(this, &HulkMovement::OnPlay);
  }
  isInitialize = false;
}

void HulkMovement::Start() {
  state = MovementState::Idle;
  if (isAI) InitializeAndPlay();
}

void HulkMovement::ChangeDirection(float x, float y, float z) { direction = {x, y, z}; }

void HulkMovement::OnDirectionChanged(float x, float y, float z) { ChangeDirection(x, y, z); }

void HulkMovement::ChangeState(MovementState mState) { state = mState; }

void HulkMovement::SpeedUP() { speed += 30.0f * engine::Time::deltaTime(); }

void HulkMovement::Initialize() {
  // Ready matches neither branch in Update, so the controller is not moved at all, not even
  // downward, until the state changes.
  state = MovementState::Ready;
  if (engine::Camera* cam = engine::Camera::main())
    bounds = cam->ScreenToWorldPoint(Vector3(static_cast<float>(engine::Screen::width()),
                                             static_cast<float>(engine::Screen::height()), cam->nearClipPlane));
  isInitialize = true;
}

void HulkMovement::InitializeAndPlay() {
  isInitialize = true;
  startGame = true;
  state = MovementState::Running;
}

void HulkMovement::OnPlay() { InitializeAndPlay(); }

void HulkMovement::Update() {
  // Until one of the initialize methods has run, this overrides a state set from outside, so
  // Running has no effect yet.
  if (!isInitialize) {
    Idle();
    state = MovementState::Idle;
    return;
  }
  if (state == MovementState::Running)
    Move();
  else if (state == MovementState::Idle)
    Idle();
  // The hero's looks are body variants of which only the chosen one is active.
  if (animator && !animator->gameObject()->activeInHierarchy())
    if (auto* shown = GetComponentInChildren<engine::Animator>()) animator = shown;
  if (animator && hulk) animator->SetFloat("forward", hulk->velocity().magnitude());
  // The player's target speed loses 0.3 per second, so a boost fades: with the default limits, 8
  // falls to 3 in about 17 seconds.
  if (isPlayer) speed = Clamp(speed - 0.3f * engine::Time::deltaTime(), minSpeed, maxSpeed);
}

void HulkMovement::Move() {
  float dt = engine::Time::deltaTime();
  // Eases toward the target by the fraction dt: from 4 toward 8, with a forward factor of 1 and dt
  // 0.02, the result is 4.08.
  currentSpeed = engine::Mathf::Lerp(currentSpeed, speed * direction.z, dt);
  currentSpeed = Clamp(currentSpeed, 0.0f, speed);
  // Gravity is a constant downward speed here; it does not build up from frame to frame.
  direction = {currentSpeed * direction.x * leftRightSensitivity, -gravity, currentSpeed};
  if (hulk) hulk->Move(direction * dt);
}

void HulkMovement::Idle() {
  direction = {0, -gravity, 0};
  if (!hulk) return;
  hulk->Move(direction * engine::Time::deltaTime());
  // The next Move then eases on from the speed the controller really has, not from the last
  // running value.
  currentSpeed = hulk->velocity().magnitude();
}
