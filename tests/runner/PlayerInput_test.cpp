// Pointer steering: the point under the pointer, the dead zone, release, the
// start counter and game over.
#include "runner/PlayerInput.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "runner/GameManager.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using State = HulkMovement::MovementState;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

class InputTest : public RunnerTest {
 protected:
  InputTest() {
    lm = MakeLevel();
    MakeGround();
    cam = MakeCamera({0, 1.5f, -3});
    hero = MakeHero({}, 5, 0.2f);
    auto* go = hero->gameObject();
    go->SetActive(false);
    input = go->AddComponent<PlayerInput>();
    input->cam = cam;
    input->player = hero;
    input->lm = lm;
    go->SetActive(true);
    Frames(1);
    lm->StartGame();  // the hero stands Ready for the start counter
  }
  // Holds the pointer over the world x at the hero's height and depth.
  void HoldOver(float worldX) {
    Vector3 at = hero->transform()->position();
    Vector3 p = cam->WorldToScreenPoint({worldX, at.y, at.z});
    engine::Input::SimulatePointer(true, {p.x, 200});
  }
  // Pitches the camera down by the degrees, as the game's follow camera looks down at the track.
  void Tilt(float degrees) { cam->transform()->SetRotation(Quaternion::Euler(degrees, 0, 0)); }
  LevelManager* lm;
  engine::Camera* cam;
  HulkMovement* hero;
  PlayerInput* input;
};

TEST_F(InputTest, PointerFindsThePointUnderItAtTheHerosDepth) {
  Tilt(15);
  Vector3 body = hero->transform()->position();
  // Out to the screen's edges, where a depth taken along z instead of the view falls short the most.
  for (float dx : {0.0f, 0.3f, -1.5f, 3.2f, -3.2f}) {
    Vector3 at = body + Vector3(dx, 0, 0);
    Vector3 screen = cam->WorldToScreenPoint(at);
    ASSERT_GT(screen.x, 0.0f);
    ASSERT_LT(screen.x, static_cast<float>(cam->pixelWidth()));
    Vector3 pointer{screen.x, static_cast<float>(cam->pixelHeight()) - screen.y, 0};
    Vector3 world = PlayerInput::PointerToWorld(*cam, pointer, *hero->transform());
    EXPECT_NEAR(world.x, at.x, 1e-3f) << dx << " beside the hero";
    EXPECT_NEAR(world.y, at.y, 1e-3f) << dx << " beside the hero";
    EXPECT_NEAR(world.z, at.z, 1e-3f) << dx << " beside the hero";
  }
}

TEST_F(InputTest, SteersOnlyOutsideTheDeadZone) {
  GameManager::Instance().StartCounterComplete();
  struct View {
    float tilt, heroX;
  };
  struct Case {
    float offset, steer;
  };
  for (const View& view : {View{0, 0}, View{15, 3}}) {  // straight ahead; looking down, the hero near the edge
    Tilt(view.tilt);
    Vector3 at = hero->transform()->position();
    hero->transform()->SetPosition({view.heroX, at.y, at.z});
    for (const Case& c :
         {Case{0.0f, 0}, Case{0.04f, 0}, Case{-0.04f, 0}, Case{0.06f, 1}, Case{-0.06f, -1}, Case{0.5f, 1}}) {
      HoldOver(hero->transform()->position().x + c.offset);
      Frames(1);
      EXPECT_EQ(hero->direction, Vector3(c.steer, 0, 1))
          << "pointer " << c.offset << " beside the hero at x " << view.heroX << ", camera tilted " << view.tilt;
    }
  }
}

TEST_F(InputTest, SteersTowardThePointerUntilWithinTheDeadZone) {
  GameManager::Instance().StartCounterComplete();
  Seconds(1);  // up to speed
  float target = hero->transform()->position().x + 0.3f;
  int frames = 0;
  do {
    HoldOver(target);  // the finger follows the point as the hero runs away from the camera
    Frames(1);
    ++frames;
  } while (hero->direction.x != 0 && frames < 600);
  EXPECT_LT(frames, 600);
  EXPECT_NEAR(hero->transform()->position().x, target, 0.05f + 0.02f);
}

TEST_F(InputTest, ReleasedPointerRunsStraight) {
  GameManager::Instance().StartCounterComplete();
  HoldOver(1.0f);
  Frames(1);
  ASSERT_EQ(hero->direction.x, 1);
  engine::Input::SimulatePointer(false, {0, 0});
  Frames(1);
  EXPECT_EQ(hero->direction, Vector3(0, 0, 1));
}

TEST_F(InputTest, IgnoredBeforeTheStartCounterEnds) {
  HoldOver(1.0f);
  Vector3 at = hero->transform()->position();
  Frames(30);
  EXPECT_EQ(hero->direction.x, 0.0f);
  EXPECT_EQ(hero->direction.z, 0.0f);
  EXPECT_EQ(hero->state, State::Ready);
  EXPECT_EQ(hero->transform()->position(), at);
}

TEST_F(InputTest, GameOverStopsSteeringAndIdlesTheHero) {
  GameManager::Instance().StartCounterComplete();
  HoldOver(1.0f);
  Frames(10);
  engine::LogCapture log;
  lm->GameOver(false);
  EXPECT_TRUE(log.Contains("Game Over"));
  EXPECT_EQ(hero->state, State::Idle);
  EXPECT_EQ(hero->direction, Vector3());
  float x = hero->transform()->position().x;
  Frames(30);
  EXPECT_EQ(hero->state, State::Idle);
  EXPECT_FLOAT_EQ(hero->direction.x, 0.0f) << "no more steering after game over";
  EXPECT_NEAR(hero->transform()->position().x, x, 1e-4f);
}

TEST_F(InputTest, ADisabledInputMissesGameOver) {
  GameManager::Instance().StartCounterComplete();
  Frames(5);
  input->SetEnabled(false);
  engine::LogCapture log;
  lm->GameOver(false);
  EXPECT_FALSE(log.Contains("Game Over"));
  EXPECT_EQ(hero->state, State::Running);
}

}  // namespace
}  // namespace runnertest
