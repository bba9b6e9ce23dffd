// The follow camera: centre line, height and distance, the hit shake, and
// following stopped by the reset event.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/ui/Text.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"
#include "runner/SmoothCamera.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using engine::Vector3;

// Checks where SmoothCamera puts the camera as the hero is moved by hand: on x = 0, with the
// offset's height and distance added to the hero's y and z. A hit adds a short shake on top of
// that place, and the player's reduced motion setting takes it away. The level manager's reset
// event stops the following, and the end of the start counter resumes it. The fixture leaves the
// camera's level manager unset, so that finding it in the scene is tested too.
class CameraTest : public RunnerTest {
 protected:
  CameraTest() {
    lm = MakeLevel();
    hero = engine::GameObject::Create("Hero");
    hero->transform()->SetPosition({2, 0, 10});
    auto* cam = MakeCamera({5, 5, 5});
    // Switched off first, so that target and offset are set before the component becomes active.
    cam->gameObject()->SetActive(false);
    follow = cam->gameObject()->AddComponent<SmoothCamera>();
    follow->target = hero->transform();
    // Neither this 7 nor the hero's x of 2 may show up in the result, which stays at x = 0; the
    // depth is 10 - 3 = 7.
    follow->offset = {7, 1.5f, -3};
    cam->gameObject()->SetActive(true);
  }
  Vector3 At() const { return follow->transform()->position(); }
  LevelManager* lm;
  engine::GameObject* hero;
  SmoothCamera* follow;
};

TEST_F(CameraTest, StaysOnTheCentreLineBehindAndAboveTheHero) {
  Frames(1);
  EXPECT_EQ(follow->lm.get(), lm) << "found in the scene when not set";
  EXPECT_EQ(At(), Vector3(0, 1.5f, 7));
  hero->transform()->SetPosition({-2, 3, 50});
  Frames(1);
  EXPECT_EQ(At(), Vector3(0, 1.5f, 47));
}

TEST_F(CameraTest, ShakeLastsFromTheLastHitAndNeverStacks) {
  Frames(1);
  const Vector3 plain = At();
  // The hero stands still meanwhile, so a frame away from the plain position can come from the
  // shake alone.
  auto shakenFrames = [&] {
    int n = 0;
    for (int i = 0; i < 10; ++i) {
      Frames(1);
      if (At() != plain) {
        ++n;
        EXPECT_LE((At() - plain).magnitude(), follow->shakeAmount + 1e-5f);
      }
    }
    return n;
  };
  follow->Shake();
  int single = shakenFrames();
  EXPECT_GE(single, 3);
  EXPECT_LE(single, 4);
  EXPECT_EQ(At(), plain) << "the plain position returns once the shake is over";

  follow->Shake();
  Frames(2);
  follow->Shake();  // a second hit restarts the time, it does not add to it
  // Counted from the second hit. Had its time been added to the first one's remainder, more frames
  // than for a single hit would be shaken.
  EXPECT_EQ(shakenFrames(), single);
  EXPECT_EQ(At(), plain);
}

// With the player's "Reduce motion" set, a hit leaves the camera still and
// the praise text appears at its size, without its pop.
TEST_F(CameraTest, ReduceMotionStillsTheShakeAndThePraise) {
  auto* label = engine::GameObject::Create("Feedback")->AddComponent<engine::Text>();
  auto* pop = label->gameObject()->AddComponent<engine::Animator>();
  label->gameObject()->SetActive(false);
  lm->tm = label;
  lm->feedback = {"Smash!"};
  Frames(1);
  const Vector3 plain = At();
  // The last round shows that motion comes back once the setting is off again.
  for (bool still : {false, true, false}) {
    SCOPED_TRACE(still);
    GameManager::SetReduceMotion(still);
    follow->Shake();
    // A size as if the pop had stopped halfway, which the still praise must put right.
    label->transform()->SetLocalScale({0.4f, 0.4f, 1});
    lm->ShowFeedback();
    Frames(1);
    EXPECT_EQ(At() == plain, still);
    EXPECT_EQ(pop->enabled(), !still);
    if (still) {
      EXPECT_EQ(label->transform()->localScale(), Vector3::one());
    }
    EXPECT_TRUE(label->gameObject()->activeSelf());
    // Outlasts both the shake and the praise's 60 frames, so the next round starts from rest.
    Frames(70);
  }
}

TEST_F(CameraTest, ResetStopsFollowingUntilTheNextRun) {
  Frames(1);
  lm->Reset();
  // Taken before the hero moves, as the place the camera must keep.
  const Vector3 stopped = At();
  hero->transform()->SetPosition({0, 0, 80});
  Frames(5);
  EXPECT_EQ(At(), stopped);
  GameManager::Instance().StartCounterComplete();
  Frames(1);
  EXPECT_EQ(At(), Vector3(0, 1.5f, 77));
}

}  // namespace
}  // namespace runnertest
