#pragma once
// The pointer: mouse button 0 or the first touch, and its position in screen
// pixels (origin at the bottom left, y up). The state is read once per frame,
// at the start of the frame, from the installed source; without one it keeps
// what SimulatePointer last set, which is how tests script input.
#include <memory>

#include "engine/core/Math.h"

namespace engine {

struct PointerState {
  bool held = false;
  Vector2 position;
};

// Where the pointer comes from: the window, or an autopilot.
class PointerSource {
 public:
  virtual ~PointerSource() = default;
  virtual PointerState Read() = 0;
};

namespace Input {
// Button 0 is the primary button (and the first touch); others are never held.
bool GetMouseButton(int button);
Vector3 mousePosition();              // (x, y, 0) in pixels

// Replaces the source (nullptr: scripted input only).
void SetPointerSource(std::unique_ptr<PointerSource> source);
// The state the next frames read while no source is installed.
void SimulatePointer(bool held, Vector2 position);
}  // namespace Input

}  // namespace engine
