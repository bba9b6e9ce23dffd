/*
 * Turns window events and scripted input into one steady picture per frame. HandleDeviceEvent
 * writes to DeviceState as events arrive; EarlyFrame then copies the pointer and keys into the
 * current values after moving the old ones to the previous values, and the button and key queries
 * compare the two. Events that arrive after EarlyFrame therefore show up in the next frame. A
 * captured pointer stays visible through pointer() but is hidden from the mouse button queries.
 */
#include "engine/input/Input.h"

#include <bitset>

#include "engine/core/RuntimeImpl.h"
#include "engine/core/Screen.h"
#include "engine/input/DeviceInput.h"

namespace engine {
namespace {

constexpr auto kKeys = static_cast<std::size_t>(KeyCode::Count);

// What the window last reported: the mouse, the first finger, keys held.
struct DeviceState {
  PointerState mouse;
  PointerState finger;
  SDL_FingerID fingerId = 0;
  bool fingerDown = false;
  std::bitset<kKeys> keys;
};

class InputSystem : public RuntimeSystem {
 public:
  std::unique_ptr<PointerSource> source;
  PointerState scripted;
  PointerState current, previous;
  bool captured = false, wasCaptured = false;
  std::bitset<kKeys> scriptedKeys, keys, previousKeys;

  void EarlyFrame() override {
    // The old values must be saved before the new ones are read, or presses and releases would
    // never show as a change.
    previous = current;
    wasCaptured = captured;
    current = source ? source->Read() : scripted;
    // Capture lasts until the pointer is read as released, so the next press reaches the game
    // again.
    if (!current.held) captured = false;
    previousKeys = keys;
    // Either origin can hold a key down: it counts as released only when both the script and the
    // device have let go.
    keys = scriptedKeys | RuntimeStatic<DeviceState>().keys;
  }
  bool GameHeld() const { return current.held && !captured; }
  // Uses last frame's capture flag, so letting go of a captured pointer gives the game no
  // button-up.
  bool GameHeldBefore() const { return previous.held && !wasCaptured; }
};

InputSystem& System() { return Internals().System<InputSystem>(10); }

class Device : public PointerSource {
 public:
  PointerState Read() override {
    const auto& d = RuntimeStatic<DeviceState>();
    // A finger on the glass wins over the mouse.
    return d.fingerDown ? d.finger : d.mouse;
  }
};

std::size_t Index(KeyCode k) { return static_cast<std::size_t>(k); }

KeyCode FromSdl(SDL_Keycode k) {
  // Relies on KeyCode's letters being consecutive, as SDL's are: SDLK_c lies 2 after SDLK_a and
  // maps to KeyCode::A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(Index(KeyCode::A) + static_cast<std::size_t>(k - SDLK_a));
  switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_RETURN: return KeyCode::Return;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return KeyCode::Escape;  // a phone's back button
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_F1: return KeyCode::F1;
    default: return KeyCode::None;
  }
}

// SDL counts window pixels from the top; the screen counts from the bottom.
Vector2 FromTop(float x, float y) { return {x, static_cast<float>(Screen::height()) - y}; }

}  // namespace

namespace Input {

bool GetMouseButton(int button) { return button == 0 && System().GameHeld(); }
bool GetMouseButtonDown(int button) { return button == 0 && System().GameHeld() && !System().GameHeldBefore(); }
bool GetMouseButtonUp(int button) { return button == 0 && !System().GameHeld() && System().GameHeldBefore(); }

Vector3 mousePosition() {
  Vector2 p = System().current.position;
  return {p.x, p.y, 0};
}

PointerState pointer() { return System().current; }
void CapturePointer() {
  // Without the held check, a capture made while nothing is pressed could carry over and swallow
  // the next press.
  if (System().current.held) System().captured = true;
}
bool pointerCaptured() { return System().captured; }

// Takes ownership and drops the former source; a null source brings back the pointer set by
// SimulatePointer.
void SetPointerSource(std::unique_ptr<PointerSource> source) { System().source = std::move(source); }
void SimulatePointer(bool held, Vector2 position) { System().scripted = {held, position}; }
std::unique_ptr<PointerSource> DevicePointer() { return std::make_unique<Device>(); }

bool GetKey(KeyCode key) { return key != KeyCode::None && key < KeyCode::Count && System().keys[Index(key)]; }
// GetKey runs first and rejects None and out-of-range keys, so the unchecked bitset index is
// valid.
bool GetKeyDown(KeyCode key) { return GetKey(key) && !System().previousKeys[Index(key)]; }
bool GetKeyUp(KeyCode key) {
  return key != KeyCode::None && key < KeyCode::Count && !System().keys[Index(key)] && System().previousKeys[Index(key)];
}
void SimulateKey(KeyCode key, bool down) {
  if (key != KeyCode::None && key < KeyCode::Count) System().scriptedKeys[Index(key)] = down;
}

void HandleDeviceEvent(const SDL_Event& e) {
  auto& d = RuntimeStatic<DeviceState>();
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  switch (e.type) {
    case SDL_MOUSEMOTION:
      // SDL can also report touches as mouse events; these are skipped because the finger cases
      // below handle them.
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        d.mouse.position = FromTop(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      d.mouse.held = e.type == SDL_MOUSEBUTTONDOWN;
      d.mouse.position = FromTop(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      break;
    case SDL_FINGERDOWN:
      // Only the first finger is followed; others are ignored until it lifts.
      if (d.fingerDown) break;
      d.fingerDown = true;
      d.fingerId = e.tfinger.fingerId;
      // SDL gives finger positions as fractions of the window, hence the scaling: (0.25, 0.25) at
      // 1280x720 is 320 across and 180 from the top, stored as (320, 540).
      d.finger = {true, FromTop(e.tfinger.x * w, e.tfinger.y * h)};
      break;
    case SDL_FINGERMOTION:
      if (d.fingerDown && e.tfinger.fingerId == d.fingerId) d.finger.position = FromTop(e.tfinger.x * w, e.tfinger.y * h);
      break;
    case SDL_FINGERUP:
      if (d.fingerDown && e.tfinger.fingerId == d.fingerId) d.fingerDown = false;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // A repeated key-down sets the same bit again, so holding a key gives no further GetKeyDown.
      if (KeyCode k = FromSdl(e.key.keysym.sym); k != KeyCode::None) d.keys[Index(k)] = e.type == SDL_KEYDOWN;
      break;
    default: break;
  }
}

}  // namespace Input
}  // namespace engine
