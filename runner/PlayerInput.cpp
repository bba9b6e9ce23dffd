/*
 * Reads the mouse button each frame and writes a direction to the player's HulkMovement. The start
 * counter and a revive open the input through Initialize; the level's game-over event closes it
 * and sets the runner to idle.
 */
#include "runner/PlayerInput.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "runner/GameManager.h"
#include "runner/HulkMovement.h"
#include "runner/LevelManager.h"

using engine::Vector3;

SR_COMPONENT(PlayerInput);

void PlayerInput::Fields(engine::FieldVisitor& v) {
  v("cam", cam);
  v("player", player);
  v("lm", lm);
}

void PlayerInput::OnEnable() {
  GameManager::Instance().OnStartCounterCompleted.Add(this, &PlayerInput::Initialize);
  if (lm) lm->onGameOver.Add(this, &PlayerInput::GameOver);
  if (lm) lm->onRevive.Add(this, &PlayerInput::Initialize);
}

void PlayerInput::OnDisable() {
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &PlayerInput::Initialize);
  if (lm) lm->onGameOver.Remove(this, &PlayerInput::GameOver);
  if (lm) lm->onRevive.Remove(this, &PlayerInput::Initialize);
}

void PlayerInput::Start() { lastPosition.x = static_cast<float>(engine::Screen::width()) * 0.5f; }

void PlayerInput::Initialize() {
  isInitialized = true;
  // A revive follows a game over, and input would stay shut if this flag were left set.
  isGameOver = false;
}

void PlayerInput::GameOver() {
  isGameOver = true;
  if (player) {
    player->ChangeDirection(0, 0, 0);
    player->state = HulkMovement::MovementState::Idle;
  }
  engine::Debug::Log("Game Over");
}

void PlayerInput::Update() {
  if (!isGameOver && isInitialized) KeyboardInput();
}

Vector3 PlayerInput::PointerToWorld(const engine::Camera& cam, Vector3 pointer, const engine::Transform& at) {
  // The depth along the camera's view, which is the z distance only while the camera looks straight along +z.
  const engine::Transform& eye = *cam.transform();
  // The dot product with the unit forward vector drops the sideways part: an offset of (3, 0, 4)
  // seen along +z has depth 4, not its length 5.
  float depth = Vector3::Dot(at.position() - eye.position(), eye.forward());
  return cam.ScreenToWorldPoint({pointer.x, static_cast<float>(cam.pixelHeight()) - pointer.y, depth});
}

void PlayerInput::KeyboardInput() {
  if (!player || !cam) return;
  if (!engine::Input::GetMouseButton(0)) {
    // The forward factor stays 1, so letting go ends the steering but not the run.
    player->ChangeDirection(0, 0, 1);
    return;
  }
  Vector3 hero = transform()->position();
  Vector3 world = PointerToWorld(*cam, engine::Input::mousePosition(), *transform());
  Vector3 target{world.x, hero.y, hero.z};
  float h = hero.x;
  float steer = 0;
  // The dead zone keeps the hero from swinging back and forth across the pointer. With the target
  // at 1.00, a hero at 0.97 runs straight, one at 0.90 steers +1 and one at 1.10 steers -1.
  if (h > target.x + kDeadZone || h < target.x - kDeadZone) steer = h < target.x ? 1.0f : -1.0f;
  player->ChangeDirection(steer, 0, 1);
}
