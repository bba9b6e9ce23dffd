#pragma once
// Cameras: a perspective view of the scene from the object's pose, looking
// along its forward axis, onto the whole screen. Screen points are pixels
// with the origin at the bottom left; their z is the depth in world units in
// front of the camera.
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"

namespace engine {

class Camera : public Component {
 public:
  SR_COMPONENT_BODY();

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;

  int pixelWidth() const { return Screen::width(); }
  int pixelHeight() const { return Screen::height(); }
  float aspect() const;

  Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;
  Vector3 WorldToScreenPoint(Vector3 worldPoint) const;

  // The first enabled camera tagged "MainCamera", or nullptr.
  static Camera* main();

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
