#pragma once
// The gameplay camera: on the track's centre line at a fixed height and a
// fixed distance behind the hero along z, with a short shake on each hit.
#include "engine/core/Behaviour.h"

class LevelManager;

class SmoothCamera : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  float speed = 0;
  engine::Ref<LevelManager> lm;
  engine::Ref<engine::Transform> target;
  // y: height; z: offset from the hero along z (negative: behind); x: unused.
  engine::Vector3 offset;
  float shakeAmount = 0.1f;

  // A hit: shake for a moment (restarts, never stacks).
  void Shake();
  // The level's restart: remembers where the camera stands.
  void Initialize();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void Play();
  void OnReset();
  void ChangeDirection(float x, float y, float z);

  bool isInitialized = true;
  engine::Vector3 initialPosition;
  float shake = 0;
  float decreaseFactor = 1;
  engine::Vector3 lastPosition;
  bool shaking = false;
};
