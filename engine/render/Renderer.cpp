/*
 * Gathers the frame to draw from the active components and hands it to the installed renderer.
 * Render rebuilds one shared frame, starting from defaults that the first light and the first
 * settings found replace. The Graphics functions reach the same system, so a swapped renderer
 * takes effect at the next Render.
 */
#include "engine/render/Renderer.h"

#include "engine/core/RuntimeImpl.h"

namespace engine {
namespace {

class RenderSystem : public RuntimeSystem {
 public:
  std::unique_ptr<Renderer> renderer = std::make_unique<NullRenderer>();
  RenderFrame frame;
  Event<> closing;
  bool lit = false, set = false;  // a light, and scene settings, found this frame

  void Render() override {
    // Without a gather the frame keeps its last contents, which lastFrame then still returns.
    if (!renderer->Draws()) return;
    Gather();
    renderer->DrawFrame(frame);
  }

  void Gather() {
    frame.items.clear();
    frame.camera = Camera::main();
    frame.background = frame.camera ? frame.camera->backgroundColor : Color::black();
    frame.lightDirection = Vector3{0.35f, -0.8f, 0.5f}.normalized();
    frame.lightColor = Color::white();
    frame.environment = {};
    lit = set = false;
    detail::ForEachActiveComponent([this](Component* c) {
      if (!c->isActiveAndEnabled()) return true;
      if (auto* r = dynamic_cast<MeshRenderer*>(c)) {
        // The item points at the filter's own mesh, so it is valid only while that component
        // lives. A renderer without a filter is left out.
        if (auto* filter = r->GetComponent<MeshFilter>())
          frame.items.push_back({LocalToWorld(*r->transform()), &filter->mesh, r->color});
      } else if (auto* light = dynamic_cast<Light*>(c); light && !lit) {
        lit = true;
        frame.lightDirection = light->transform()->forward();
        frame.lightColor = {light->color.r * light->intensity, light->color.g * light->intensity,
                            light->color.b * light->intensity, 1};
      } else if (auto* s = dynamic_cast<RenderSettings*>(c); s && !set) {
        set = true;
        frame.environment = s->environment;
      }
      return true;
    });
  }
};

RenderSystem& System() { return Internals().System<RenderSystem>(80); }

}  // namespace

// The local matrix stands on the right so that it applies first: a child at x 2 under an
// unrotated, unscaled parent at x 5 lands at 7.
Matrix4x4 LocalToWorld(const Transform& t) {
  Matrix4x4 local = Matrix4x4::TRS(t.localPosition(), t.localRotation(), t.localScale());
  return t.parent() ? LocalToWorld(*t.parent()) * local : local;
}

namespace Graphics {
void SetRenderer(std::unique_ptr<Renderer> r) {
  // The pointer must not become null, since renderer() and Render dereference it directly.
  System().renderer = r ? std::move(r) : std::make_unique<NullRenderer>();
}
Renderer& renderer() { return *System().renderer; }
bool deviceAvailable() { return System().renderer->Draws(); }
Event<>& deviceClosing() { return System().closing; }
const RenderFrame& lastFrame() { return System().frame; }
}  // namespace Graphics

}  // namespace engine
