#pragma once
// The light of a scene: a directional light shining along its object's
// forward axis, and the scene's ambient light and distance fog. Without a
// light or settings in the loaded scenes the renderer uses these defaults.
#include "engine/core/GameObject.h"

namespace engine {

class Light : public Component {
 public:
  SR_COMPONENT_BODY();
  Color color = Color::white();
  float intensity = 1.0f;
  void Fields(FieldVisitor& v) override;
};

struct SceneEnvironment {
  Color ambientLight{0.45f, 0.45f, 0.5f, 1};
  bool fog = false;
  Color fogColor{0.49f, 0.71f, 0.93f, 1};
  float fogStartDistance = 20.0f;  // from the camera, in world units
  float fogEndDistance = 60.0f;
};

// A scene's ambient light and fog.
class RenderSettings : public Component {
 public:
  SR_COMPONENT_BODY();
  SceneEnvironment environment;
  void Fields(FieldVisitor& v) override;
};

}  // namespace engine
