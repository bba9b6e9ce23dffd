#pragma once
// The 3D renderer: once per frame it draws every active mesh renderer of the
// loaded scenes from the main camera, lit by the scene's light. The null
// renderer, installed until a window opens, draws nothing, so headless runs
// keep their state and timing and pay nothing for pictures.
#include <memory>
#include <vector>

#include "engine/core/Event.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Matrix4x4.h"
#include "engine/render/Mesh.h"

namespace engine {

struct RenderFrame {
  struct Item {
    Matrix4x4 localToWorld;
    const Mesh* mesh = nullptr;
    Color color;
  };
  const Camera* camera = nullptr;  // nullptr: no main camera, only the background is drawn
  Color background;
  Vector3 lightDirection;  // the way the light travels, in world space
  Color lightColor;
  SceneEnvironment environment;
  std::vector<Item> items;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // False for the null renderer: the frame is then not even gathered.
  virtual bool Draws() const { return true; }
  virtual void DrawFrame(const RenderFrame& frame) = 0;
};

class NullRenderer final : public Renderer {
 public:
  bool Draws() const override { return false; }
  void DrawFrame(const RenderFrame&) override {}
};

// The world matrix of a transform and its parents.
Matrix4x4 LocalToWorld(const Transform& t);

namespace Graphics {
// Installs the renderer of the window (nullptr: the null renderer).
void SetRenderer(std::unique_ptr<Renderer> renderer);
Renderer& renderer();
// A GPU device is ready to draw on: UI drawing and screenshots need one.
bool deviceAvailable();
// Raised just before the device goes away, while it can still free what was
// made on it.
Event<>& deviceClosing();
// The frame the last Render() gathered (kept for tests and screenshots).
const RenderFrame& lastFrame();
}  // namespace Graphics

}  // namespace engine
