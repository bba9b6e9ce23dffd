// The gameplay scene's world loaded from its document and run headless, and
// the fixed-set test scene.
#include <gtest/gtest.h>

#include "actors/Health.h"
#include "actors/Hulk.h"
#include "app/RunnerDemo.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/input/Input.h"
#include "engine/ui/GUI.h"
#include "runner/ObstacleManager1.h"
#include "runner/PlayerInput.h"
#include "runner/SmoothCamera.h"
#include "runner/TrackManager.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using engine::LogLevel;

// No kit server runs here: the game says so once and plays on its shipped
// settings, which is no error of the world.
bool NoErrors(const engine::LogCapture& log) {
  // The walk stops at the first entry that counts as an error, so a run with several prints just
  // the earliest of them.
  for (const auto& e : log.Entries())
    if (e.level != LogLevel::Info && !e.message.starts_with("The kit server cannot be reached")) {
      // ADD_FAILURE marks the running test as failed without leaving it, which is why the callers
      // can ignore the returned value.
      ADD_FAILURE() << e.message;
      return false;
    }
  return true;
}

// The capture is opened before the scene loads, so errors logged while loading fail the test as
// well.
TEST_F(RunnerTest, TheGameplayWorldRunsTheEndlessTrack) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("GamePlay"));
  RunnerDemoStart();
  auto* hero = engine::GameObject::Find("Hero");
  ASSERT_TRUE(hero);
  EXPECT_TRUE(hero->CompareTag("Player"));
  EXPECT_EQ(hero->layer(), engine::LayerMask::NameToLayer("Player"));
  auto* move = hero->GetComponent<HulkMovement>();
  auto* om = engine::FindObjectOfType<ObstacleManager1>();
  auto* tracks = engine::PoolManager::Pool("Tracks");
  auto* cam = engine::Camera::main();
  // A null in this chain ends the test here, before the loop below follows these pointers.
  ASSERT_TRUE(move && om && tracks && cam);
  EXPECT_TRUE(om->catcher) << "the placement knows the catcher below the level";
  EXPECT_TRUE(cam->GetComponent<SmoothCamera>());

  auto* level = engine::FindObjectOfType<LevelManager>();
  // Each pass plays one second and then samples the world; a level that ends at second 25, say,
  // leaves the loop there, and the checks after it judge that final state.
  for (int second = 1; second <= 40 && !level->gameOver; ++second) {  // until the level is won or lost
    Seconds(1);
    engine::Vector3 p = hero->transform()->position();
    EXPECT_NEAR(p.y, 0.0f, 0.05f) << "on the ground at " << second << " s";
    EXPECT_LE(std::fabs(p.x), 0.7f);
    // The count must stay bounded while the hero runs on: tracks that never went back to the pool
    // would push it past eight.
    EXPECT_LE(tracks->CountSpawned(), 8);
    EXPECT_NEAR(cam->transform()->position().x, 0.0f, 0.1f) << "on the centre line but for the shake of hits";
    EXPECT_LT(cam->transform()->position().z, p.z);
    // The number of obstacles is left open for the first two seconds; from the third on exactly
    // eight must be in play.
    if (second >= 3) {
      EXPECT_EQ(om->ActiveMovables().size(), 8u) << second;
    }
  }
  EXPECT_GT(hero->transform()->position().z, 100.0f);
  EXPECT_GE(move->speed, move->minSpeed);
  for (const auto& t : om->ActiveMovables()) {
    EXPECT_TRUE(t->CompareTag("Obstacle"));
    if (t->GetComponent<Health>()->isDestroyed) continue;  // flung: recycled when it lands
    // Two units of slack behind the hero: with the hero at z 100 an obstacle at 98.5 passes and
    // one at 97.5 fails.
    EXPECT_GT(t->position().z, hero->transform()->position().z - 2.0f) << "obstacles left behind are recycled";
  }
  NoErrors(log);
}

TEST_F(RunnerTest, TheTrackTestSceneLaysItsFixedSetAndStaircase) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::SceneManager::LoadSceneNow("TrackTest"));
  // The scene gets two frames to set itself up before its tracks are counted.
  Frames(2);
  auto* tm = engine::FindObjectOfType<TrackManager>();
  ASSERT_TRUE(tm);
  ASSERT_EQ(tm->activeTracks.size(), 4u);
  EXPECT_FLOAT_EQ(tm->lastZ, 40.0f);
  EXPECT_TRUE(log.Contains("TrackManager Initialized"));
  EXPECT_TRUE(log.Contains("ObstacleManager Initialized"));
  // The debug overlay reports the screen and the pointer.
  engine::Input::SimulatePointer(true, {640, 360});
  // The pointer is placed before this frame because the labels are read from what the frame drew.
  Frames(1);
  const auto& labels = engine::GUI::DrawnLabels();
  // Fatal on a mismatch, since the lines below index the three labels.
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[0].text, "Screen pixels: 1280:720");
  EXPECT_EQ(labels[1].text, "Mouse position: (640.0, 360.0)");
  // Searching backwards from position 0 can match at the start alone, so this checks the prefix
  // and leaves the coordinates open.
  EXPECT_EQ(labels[2].text.rfind("World position: (", 0), 0u);
  EXPECT_EQ(labels[0].style.fontSize, 40);
  // The second label begins exactly where the first one ends, with neither gap nor overlap.
  EXPECT_EQ(labels[1].rect.y, labels[0].rect.y + labels[0].rect.height);
  NoErrors(log);
}

}  // namespace
}  // namespace runnertest
