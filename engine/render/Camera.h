#pragma once
// Cameras: a perspective view of the scene from the object's pose, looking
// along its forward axis, onto the whole screen. Screen points are pixels
// with the origin at the bottom left; their z is the depth in world units in
// front of the camera.
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/render/Matrix4x4.h"

namespace engine {

class Camera : public Component {
 public:
  SR_COMPONENT_BODY();

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.49f, 0.71f, 0.93f, 1};  // what the screen shows where nothing is drawn

  int pixelWidth() const { return Screen::width(); }
  int pixelHeight() const { return Screen::height(); }
  float aspect() const;

  Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;
  Vector3 WorldToScreenPoint(Vector3 worldPoint) const;

  // View space: x right, y up, z forward from the camera.
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 projectionMatrix() const;

  // The first enabled camera tagged "MainCamera", or nullptr.
  static Camera* main();

  void OnEnable() override;
  void OnDisable() override;
  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
