// Keys, presses and releases, the UI's capture of a press, and the window's
// mouse and touch events as the pointer.
#include <gtest/gtest.h>

#include "engine/core/Screen.h"
#include "engine/input/DeviceInput.h"
#include "engine/input/Input.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;

using DeviceTest = enginetest::RuntimeTest;

// What the game reads in its per-frame calls.
class Frame : public Behaviour {
 public:
  // Copied inside Update, because the down and up flags hold for one frame and the test looks
  // after the step has ended.
  bool held = false, down = false, up = false, key = false, keyDown = false, keyUp = false;
  Vector3 at;
  void Update() override {
    held = Input::GetMouseButton(0);
    down = Input::GetMouseButtonDown(0);
    up = Input::GetMouseButtonUp(0);
    key = Input::GetKey(KeyCode::Space);
    keyDown = Input::GetKeyDown(KeyCode::Space);
    keyUp = Input::GetKeyUp(KeyCode::Space);
    at = Input::mousePosition();
  }
};

TEST_F(DeviceTest, PressesAndKeysReportTheirFirstAndLastFrames) {
  auto* f = GameObject::Create("Game")->AddComponent<Frame>();
  // One row is one frame: the two inputs set before the step, then the six values Update must have
  // read during it.
  struct Step {
    bool pointer, space;
    bool held, down, up, key, keyDown, keyUp;
  };
  // Two frames pressed, then two released. Down is true in the first row alone, held in the first
  // two, and up in the third, where held is already false. The fourth row shows that up does not
  // linger.
  for (const Step& s : {Step{true, true, true, true, false, true, true, false},
                        Step{true, true, true, false, false, true, false, false},
                        Step{false, false, false, false, true, false, false, true},
                        Step{false, false, false, false, false, false, false, false}}) {
    Input::SimulatePointer(s.pointer, {10, 10});
    Input::SimulateKey(KeyCode::Space, s.space);
    runtime.Step();
    EXPECT_EQ(f->held, s.held);
    EXPECT_EQ(f->down, s.down);
    EXPECT_EQ(f->up, s.up);
    EXPECT_EQ(f->key, s.key);
    EXPECT_EQ(f->keyDown, s.keyDown);
    EXPECT_EQ(f->keyUp, s.keyUp);
  }
}

TEST_F(DeviceTest, ACapturedPressIsUpForTheGameUntilReleased) {
  auto* f = GameObject::Create("Game")->AddComponent<Frame>();
  Input::SimulatePointer(true, {5, 5});
  runtime.Step();
  // The press has already reached the game in the step above, so this takes it away in the middle
  // of a hold.
  Input::CapturePointer();  // as the UI does when the press lands on a widget
  runtime.Step();
  EXPECT_FALSE(f->held);
  EXPECT_FALSE(f->up) << "taking a press does not release it for the game";
  EXPECT_TRUE(Input::pointer().held) << "the UI still sees it";
  Input::SimulatePointer(false, {5, 5});
  runtime.Step();
  // The real release is hidden as well: the game lost this press when it was captured, so it gets
  // no up for it.
  EXPECT_FALSE(f->up);
  Input::SimulatePointer(true, {5, 5});
  runtime.Step();
  // The release ended the capture. Without that, a single press on a widget would leave the game
  // without a pointer from then on.
  EXPECT_TRUE(f->held) << "the next press is the game's again";
  EXPECT_TRUE(f->down);
  Input::SimulatePointer(false, {5, 5});
  runtime.Step();
  Input::CapturePointer();  // nothing held: nothing to take
  EXPECT_FALSE(Input::pointerCaptured());
}

// SDL_Event is a union, so only the member that belongs to the type is filled: motion for moves,
// button for presses and releases.
SDL_Event Mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// SDL gives touch positions as fractions of the window from 0 to 1, not as pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

TEST_F(DeviceTest, TheWindowsMouseAndFirstTouchAreThePointerWithYUp) {
  Screen::SetResolution(800, 600);
  auto* f = GameObject::Create("Game")->AddComponent<Frame>();
  // Replaces the scripted state as the pointer's source, so the events handed to HandleDeviceEvent
  // decide what the frame reads.
  Input::SetPointerSource(Input::DevicePointer());
  struct Case {
    SDL_Event event;
    bool held;
    Vector3 at;
  };
  // The rows build on each other and cannot be reordered. Window y runs down and the game's runs
  // up, so y 50 of 600 becomes 550. The touch at (0.5, 0.25) becomes 0.5 * 800 = 400 and 600 -
  // 0.25 * 600 = 450. Finger 8 changes nothing while finger 7 is down, and when finger 7 lifts the
  // pointer is back at the mouse's last place, (300, 600).
  for (const Case& c : {Case{Mouse(SDL_MOUSEMOTION, 100, 50), false, {100, 550, 0}},
                        Case{Mouse(SDL_MOUSEBUTTONDOWN, 200, 100), true, {200, 500, 0}},
                        Case{Mouse(SDL_MOUSEMOTION, 300, 0), true, {300, 600, 0}},
                        Case{Mouse(SDL_MOUSEBUTTONUP, 300, 0), false, {300, 600, 0}},
                        Case{Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), true, {400, 450, 0}},
                        Case{Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f), true, {400, 450, 0}},  // a second finger
                        Case{Finger(SDL_FINGERMOTION, 7, 0.25f, 0.5f), true, {200, 300, 0}},
                        Case{Finger(SDL_FINGERUP, 8, 0.9f, 0.9f), true, {200, 300, 0}},
                        Case{Finger(SDL_FINGERUP, 7, 0.25f, 0.5f), false, {300, 600, 0}}}) {
    Input::HandleDeviceEvent(c.event);
    runtime.Step();
    EXPECT_EQ(f->held, c.held) << c.event.type;
    EXPECT_EQ(f->at, c.at) << c.event.type;
  }
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_SPACE;
  Input::HandleDeviceEvent(key);
  runtime.Step();
  EXPECT_TRUE(f->keyDown);
}

}  // namespace
