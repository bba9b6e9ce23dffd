/*
 * Shows pointer coordinates on screen and drags its own object towards the world point under the
 * pointer. Start fetches the main camera; without one, OnGUI neither draws nor moves anything.
 */
#include "runner/TouchTest.h"

#include <cstdio>
#include <string>

#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "runner/PlayerInput.h"

using engine::Vector3;

SR_COMPONENT(TouchTest);

void TouchTest::Fields(engine::FieldVisitor& v) { v("font", font); }

void TouchTest::Start() { cam = engine::Camera::main(); }

void TouchTest::OnGUI() {
  if (!cam) return;
  engine::GUIStyle style{font, 40};
  Vector3 pointer = engine::Input::mousePosition();
  Vector3 world = PlayerInput::PointerToWorld(*cam, pointer, *transform());

  char mouse[64], point[96];
  // Pointer y is turned over to count from the top edge: at a height of 1080, y 1000 is shown as
  // 80.
  std::snprintf(mouse, sizeof mouse, "(%.1f, %.1f)", pointer.x, static_cast<float>(cam->pixelHeight()) - pointer.y);
  std::snprintf(point, sizeof point, "(%.3f, %.3f, %.3f)", world.x, world.y, world.z);
  engine::GUILayout::BeginArea({50, 50, 1000, 800});
  engine::GUILayout::Label(
      "Screen pixels: " + std::to_string(cam->pixelWidth()) + ":" + std::to_string(cam->pixelHeight()), style);
  engine::GUILayout::Label(std::string("Mouse position: ") + mouse, style);
  engine::GUILayout::Label(std::string("World position: ") + point, style);
  engine::GUILayout::EndArea();

  Vector3 own = transform()->position();
  // Both ends share y and z, so only x moves; a 0.02 s step closes 2% of the remaining gap.
  transform()->SetPosition(Vector3::Lerp(own, {world.x, own.y, own.z}, engine::Time::deltaTime()));
}
