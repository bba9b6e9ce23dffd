#pragma once
// Turns the pointer into the hero's steering: while the pointer is held the
// hero steers toward the world point under it, otherwise it runs straight.
// Input is accepted from the end of the start counter until game over.
#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"

class HulkMovement;
class LevelManager;

class PlayerInput : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // Half the width of the dead zone around the pointer, in world units.
  static constexpr float kDeadZone = 0.05f;

  engine::Ref<engine::Camera> cam;
  engine::Ref<HulkMovement> player;
  engine::Ref<LevelManager> lm;

  // The world point under a screen point, at the depth of the given object
  // in front of the camera: in the plane through the object that faces the
  // camera (the screen's y is flipped, as the pointer's is).
  static engine::Vector3 PointerToWorld(const engine::Camera& cam, engine::Vector3 pointer,
                                        const engine::Transform& at);

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void Initialize();
  void GameOver();
  void KeyboardInput();

  engine::Vector2 lastPosition;
  bool isInitialized = false;
  bool isGameOver = false;
};
