#include "engine/input/Input.h"

#include "engine/core/RuntimeImpl.h"

namespace engine {
namespace {

class InputSystem : public RuntimeSystem {
 public:
  std::unique_ptr<PointerSource> source;
  PointerState scripted;
  PointerState current;

  void EarlyFrame() override {
    current = source ? source->Read() : scripted;
  }
};

InputSystem& System() { return Internals().System<InputSystem>(10); }

}  // namespace

namespace Input {

bool GetMouseButton(int button) { return button == 0 && System().current.held; }

Vector3 mousePosition() {
  Vector2 p = System().current.position;
  return {p.x, p.y, 0};
}

void SetPointerSource(std::unique_ptr<PointerSource> source) { System().source = std::move(source); }

void SimulatePointer(bool held, Vector2 position) { System().scripted = {held, position}; }

}  // namespace Input
}  // namespace engine
