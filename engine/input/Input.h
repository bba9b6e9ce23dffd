#pragma once
// The pointer: mouse button 0 or the first touch, and its position in screen
// pixels (origin at the bottom left, y up). The state is read once per frame,
// at the start of the frame, from the installed source; without one it keeps
// what SimulatePointer last set, which is how tests script input. Keys come
// from the window and from SimulateKey alike.
//
// A press that begins on a UI widget belongs to the UI: it captures the
// pointer, and until the button is released the game reads it as up.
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

enum class KeyCode {
  None,
  Space,
  Return,
  Escape,
  Backspace,
  Tab,
  LeftArrow,
  RightArrow,
  UpArrow,
  DownArrow,
  F1,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Count
};

namespace Input {
// Button 0 is the primary button (and the first touch); others are never held.
bool GetMouseButton(int button);
bool GetMouseButtonDown(int button);  // pressed in this frame
bool GetMouseButtonUp(int button);    // released in this frame
Vector3 mousePosition();              // (x, y, 0) in pixels

// This frame's pointer as its source gave it, whoever owns the press.
PointerState pointer();
// The UI takes the press in progress; the game sees the button up until it
// is released.
void CapturePointer();
bool pointerCaptured();

// Replaces the source (nullptr: scripted input only).
void SetPointerSource(std::unique_ptr<PointerSource> source);
// The state the next frames read while no source is installed.
void SimulatePointer(bool held, Vector2 position);
// The window's mouse, or its first touch when the screen is touched.
std::unique_ptr<PointerSource> DevicePointer();

bool GetKey(KeyCode key);
bool GetKeyDown(KeyCode key);
bool GetKeyUp(KeyCode key);
// Holds or releases a key from the next frame on.
void SimulateKey(KeyCode key, bool down);
}  // namespace Input

}  // namespace engine
