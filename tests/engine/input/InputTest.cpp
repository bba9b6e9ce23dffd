// The pointer: scripted state and sources, read once at the start of a frame.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "tests/engine/core/TestRuntime.h"

namespace {

using namespace engine;

// Keeps what the last Update read, so a test can tell the state inside a frame from the state
// between frames.
class Seen : public Behaviour {
 public:
  bool held = false;
  Vector3 at;
  void Update() override {
    held = Input::GetMouseButton(0);
    at = Input::mousePosition();
  }
};

class Script : public PointerSource {
 public:
  // The counter belongs to the test, which can go on reading it after the source has been handed
  // over and removed.
  explicit Script(int* counter) : reads(counter) {}
  PointerState Read() override {
    ++*reads;
    // Odd reads are pressed and even ones are not, with the read number as x: the first gives held
    // at (1, 5), the second released at (2, 5). An extra read in a frame would show in both
    // values.
    return {*reads % 2 == 1, {static_cast<float>(*reads), 5}};
  }
  int* reads;
};

using InputTest = enginetest::RuntimeTest;

TEST_F(InputTest, ScriptedPointerReachesTheNextFrameAndStays) {
  auto* seen = GameObject::Create("Seen")->AddComponent<Seen>();
  runtime.Step();
  EXPECT_FALSE(seen->held);
  Input::SimulatePointer(true, {320, 90});
  EXPECT_FALSE(Input::GetMouseButton(0)) << "the frame in progress keeps its state";
  runtime.Step();
  EXPECT_TRUE(seen->held);
  EXPECT_EQ(seen->at, Vector3(320, 90, 0));
  // No new SimulatePointer call comes before this step: the scripted state lasts until it is
  // replaced.
  runtime.Step();
  EXPECT_TRUE(seen->held);
  EXPECT_FALSE(Input::GetMouseButton(1)) << "only the primary button exists";
  Input::SimulatePointer(false, {320, 90});
  runtime.Step();
  EXPECT_FALSE(seen->held);
}

TEST_F(InputTest, AnInstalledSourceIsReadOncePerFrameUntilRemoved) {
  auto* seen = GameObject::Create("Seen")->AddComponent<Seen>();
  int reads = 0;
  // Set before the source is installed, to show that the source hides this state without erasing
  // it.
  Input::SimulatePointer(true, {1, 1});
  Input::SetPointerSource(std::make_unique<Script>(&reads));
  runtime.Step();
  EXPECT_EQ(reads, 1);
  EXPECT_TRUE(seen->held);
  EXPECT_EQ(seen->at, Vector3(1, 5, 0));
  runtime.Step();
  EXPECT_EQ(reads, 2);
  EXPECT_FALSE(seen->held);
  Input::SetPointerSource(nullptr);
  runtime.Step();
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(seen->held) << "back to the scripted state";
  EXPECT_EQ(seen->at, Vector3(1, 1, 0));
}

}  // namespace
