#pragma once
// A debug overlay: the screen size, the pointer's position and the world
// point under it; its own object follows that point sideways.
#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "engine/ui/GUI.h"

class TouchTest : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Font font;

  void Start() override;
  void OnGUI() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::Camera> cam;
};
