/*
 * Places the camera each Update from the target's z and a fixed offset, and adds a brief random
 * jitter after Shake. Events drive its state: the completed start counter lets it follow, the
 * level's reset stops it, and the restart records its position. What OnEnable subscribes,
 * OnDisable removes, so the two lists must stay in step.
 */
#include "runner/SmoothCamera.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "runner/GameManager.h"
#include "runner/InputManager.h"
#include "runner/LevelManager.h"

using engine::Vector3;

SR_COMPONENT(SmoothCamera);

void SmoothCamera::Fields(engine::FieldVisitor& v) {
  v("speed", speed);
  v("lm", lm);
  v("target", target);
  v("offset", offset);
  v("shakeAmount", shakeAmount);
}

void SmoothCamera::OnEnable() {
  if (!lm) lm = engine::FindObjectOfType<LevelManager>();
  if (lm) {
    lm->onReset.Add(this, &SmoothCamera::OnReset);
    lm->onResetartGame.Add(this, &SmoothCamera::Initialize);
  }
  GameManager::Instance().OnStartCounterCompleted.Add(this, &SmoothCamera::Play);
  InputManager::Instance().AddOnDirection(this, &SmoothCamera::ChangeDirection);
}

void SmoothCamera::OnDisable() {
  if (lm) {
    lm->onReset.Remove(this, &SmoothCamera::OnReset);
    lm->onResetartGame.Remove(this, &SmoothCamera::Initialize);
  }
  GameManager::Instance().OnStartCounterCompleted.Remove(this, &SmoothCamera::Play);
  InputManager::Instance().RemoveOnDirection(this, &SmoothCamera::ChangeDirection);
}

void SmoothCamera::Shake() {
  if (GameManager::ReduceMotion()) return;
  shake = 0.05f;
  shaking = true;
}

void SmoothCamera::Play() { isInitialized = true; }

void SmoothCamera::OnReset() { isInitialized = false; }

void SmoothCamera::Initialize() { initialPosition = transform()->position(); }

void SmoothCamera::ChangeDirection(float, float, float) {}

void SmoothCamera::Update() {
  if (!isInitialized || !target) return;
  Vector3 follow{0, offset.y, target->position().z + offset.z};
  // Starting again from the exact follow point drops the previous frame's jitter, so the random
  // steps do not add up.
  transform()->SetPosition(follow);
  if (shake > 0) {
    transform()->Translate(engine::Random::insideUnitSphere() * shakeAmount);
    // From 0.05 with decreaseFactor 1 the jitter lasts about 0.05 s: at 0.02 s a frame, shake goes
    // 0.05, 0.03, 0.01 and is then spent after three frames.
    shake -= engine::Time::deltaTime() * decreaseFactor;
  } else {
    shake = 0;
    if (shaking) {
      shaking = false;
      transform()->SetPosition(follow);
    }
  }
}
