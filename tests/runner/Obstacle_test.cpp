// Obstacle placement: lanes, rows, ahead mode, taken spots, ground contact,
// replacement, and the fixed-set placer.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/Random.h"
#include "runner/ObstacleManager.h"
#include "runner/ObstacleManager1.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using engine::Transform;
using engine::Vector3;

// Checks how ObstacleManager1 chooses and fills places on the track, and at the end the simpler
// ObstacleManager, which lays out a fixed set. The lane and row rules are static functions and are
// tested with plain numbers, without a scene. The other tests build a world, let the manager fill
// the track from a pool over some frames, then hand obstacles back through AppendObstacle or
// DestroyObstacle and look at the replacement. The draws are random, so those tests accept each
// allowed result or repeat the step until both outcomes have appeared.
TEST(ObstacleLanes, ADrawEqualToTheLastFreeLaneMovesOneLaneLeftOrFromZeroToOne) {
  struct Case {
    int draw;
    float lastX;
    int lane;
  };
  // Draw 4 after 4 becomes 3, but draw 0 after 0 has no lane to its left and becomes 1. A draw
  // that differs from the last one, such as 3 after 0, stands.
  for (const Case& c : {Case{0, 0, 1}, Case{4, 4, 3}, Case{2, 2, 1}, Case{1, 1, 0}, Case{3, 0, 3}, Case{0, 4, 0}})
    EXPECT_EQ(ObstacleManager1::NextLane(c.draw, c.lastX), c.lane) << c.draw << " after " << c.lastX;
}

TEST(ObstacleRows, ARowClosesOnADrawOfOneOrWhenFull) {
  struct Case {
    int draw, sameline;
    bool closes;
  };
  // With a draw of 0 the row stays open at 3 and closes at 4. The case with 7 shows that the limit
  // holds from 4 upwards, not just at 4.
  for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{0, 3, false}, Case{0, 4, true}, Case{0, 7, true}})
    EXPECT_EQ(ObstacleManager1::ClosesRow(c.draw, c.sameline), c.closes) << c.draw << ", " << c.sameline;
}

// Builds the level, ground, camera, hero, pool and one prefab that the world tests share. A test
// that creates another scene has to build anew the pieces it uses, since these pointers belong to
// the first one.
class ObstacleTest : public RunnerTest {
 protected:
  ObstacleTest() {
    lm = MakeLevel();
    MakeGround();
    MakeCamera({0, 1.5f, -3});
    hero = engine::GameObject::Create("Hero")->transform();
    lm->currentPlayer = hero;
    pool = engine::PoolManager::Create("Obstacles");
    // Parked far behind the ground, which begins at z = -50, and switched off, so the template
    // itself never takes up a spot.
    prefab = MakeObstacle("Crate", {0, 0, -500});
    prefab->gameObject()->SetActive(false);
  }
  // Tag, layer and collider are set while the object is inactive, so it enters the world complete.
  // The box is 0.3 high with its centre at 0.15, which puts its underside at the object's own y:
  // an obstacle at y = 0 stands on the ground.
  static Transform* MakeObstacle(const std::string& name, Vector3 at) {
    auto* go = Inactive(name, at);
    go->SetTag("Obstacle");
    go->SetLayer(engine::LayerMask::NameToLayer("Obstacle"));
    auto* box = go->AddComponent<engine::BoxCollider>();
    box->SetSize({0.2f, 0.3f, 0.2f});
    box->SetCenter({0, 0.15f, 0});
    go->SetActive(true);
    return go->transform();
  }
  // The manager is switched on last, when pool name, prefabs and amounts are in place. The pool of
  // that name must exist by the time frames run. The obstacles arrive over the following frames,
  // 0.05 s or 3 frames apart, so the caller has to run enough of them for the amount it asked for.
  ObstacleManager1* MakeManager(int amount, float offset = 1) {
    auto* go = Inactive("Obstacles Manager");
    auto* om = go->AddComponent<ObstacleManager1>();
    om->poolName = "Obstacles";
    om->prefabs = {prefab};
    om->spawnAmount = amount;
    om->spawnInterval = 0.05f;
    om->forwardOffset = offset;
    go->SetActive(true);
    return om;
  }
  static bool OnALane(float x) {
    return std::any_of(ObstacleManager1::kLaneX.begin(), ObstacleManager1::kLaneX.end(),
                       [&](float lane) { return std::fabs(lane - x) < 1e-5f; });
  }
  // Fills each lane at this depth with obstacles that do not come from the pool, so they take up
  // the spots without being counted among the manager's own.
  void BlockLanesAt(float z) {
    for (float x : ObstacleManager1::kLaneX) MakeObstacle("Blocker", {x, 0, z});
  }

  LevelManager* lm;
  Transform* hero;
  engine::SpawnPool* pool;
  Transform* prefab;
};

TEST_F(ObstacleTest, TheFirstPlacementNeverUsesLaneZeroAndStandsOnTheGround) {
  // A single seed could miss lane zero by luck, so the rule is tried over many.
  for (std::uint64_t seed = 1; seed <= 25; ++seed) {
    engine::SceneManager::CreateScene("Seed");
    // Seeded before the manager exists, so its first draw already depends on this seed.
    engine::Random::InitState(seed);
    MakeGround();
    MakeCamera({0, 1.5f, -3});
    engine::PoolManager::Create("Obstacles");
    prefab = MakeObstacle("Crate", {0, 0, -500});
    prefab->gameObject()->SetActive(false);
    auto* om = MakeManager(1);
    Frames(2);
    ASSERT_EQ(om->ActiveMovables().size(), 1u);
    Vector3 p = om->ActiveMovables()[0]->position();
    EXPECT_NE(p.x, ObstacleManager1::kLaneX[0]) << "seed " << seed;
    EXPECT_TRUE(OnALane(p.x));
    EXPECT_FLOAT_EQ(p.z, 2.0f) << "row mode: forwardZ 0 + forwardOffset 1 + 1";
    EXPECT_NEAR(p.y, 0.0f, 1e-3f) << "set onto the ground's top";
  }
}

TEST_F(ObstacleTest, AheadModePlacesFortyPlusTheOffsetBeyondTheHero) {
  auto* om = MakeManager(1);
  Frames(5);  // the first run ends: ahead mode
  hero->SetPosition({0, 0, 100});
  Transform* first = om->ActiveMovables().at(0).get();
  om->AppendObstacle(first);
  ASSERT_EQ(om->ActiveMovables().size(), 1u);
  Transform* placed = om->ActiveMovables()[0].get();
  EXPECT_NE(placed, first);
  EXPECT_FALSE(pool->IsSpawned(first));
  // The hero's 100, plus 40, plus the forward offset of 1.
  EXPECT_FLOAT_EQ(placed->position().z, 141.0f);
  EXPECT_NEAR(placed->position().y, 0.0f, 1e-3f);
  EXPECT_TRUE(OnALane(placed->position().x));
}

TEST_F(ObstacleTest, ATakenSpotSendsTheObstacleBehindTheFarthestOne) {
  // Two in play: one stays put as the farthest while the other is replaced again and again.
  auto* om = MakeManager(2);
  Frames(10);
  ASSERT_EQ(om->ActiveMovables().size(), 2u);
  hero->SetPosition({0, 0, 100});
  Transform* far = om->ActiveMovables()[1].get();
  far->SetPosition({0.28f, 0, 300});
  // The hero at 100 makes 141 the wanted depth, and with each lane taken there the manager has to
  // fall back on the farthest obstacle.
  BlockLanesAt(141);
  std::set<float> seen;
  // Each round is an even draw between 300 and 301, so twelve rounds showing just one of them
  // would be a chance of 1 in 2048.
  for (int i = 0; i < 12; ++i) {
    // Replace the near one each time, so the farthest stays the one at 300.
    Transform* nearOne =
        om->ActiveMovables()[0].get() == far ? om->ActiveMovables()[1].get() : om->ActiveMovables()[0].get();
    nearOne->SetPosition({0, 0, 10});
    om->DestroyObstacle(nearOne, true);
    ASSERT_EQ(om->ActiveMovables().size(), 2u);
    // New placements go to the end of the list, so the last entry is the replacement.
    Transform* placed = om->ActiveMovables().back().get();
    float z = placed->position().z;
    EXPECT_TRUE(z == 300.0f || z == 301.0f) << z;
    EXPECT_TRUE(OnALane(placed->position().x));
    seen.insert(z);
  }
  EXPECT_EQ(seen.size(), 2u) << "with probability one half it goes one offset further";
}

// An obstacle that fell off the track's end drops below the catcher, out of
// every trigger's reach: it goes back to the pool and is replaced, and the
// obstacle a taken spot queues behind is the one farthest along the track,
// not the one farthest from the camera (one flung high above it).
TEST_F(ObstacleTest, AnObstacleBelowTheCatcherIsReplacedAndTheFarthestIsMeasuredAlongTheTrack) {
  auto* catcher = Inactive("Catcher", {0, -11, 100})->AddComponent<engine::BoxCollider>();
  catcher->SetIsTrigger(true);
  // The box reaches from y = -21 to -1 and from z = 30 to 170.
  catcher->SetSize({20, 20, 140});
  catcher->gameObject()->SetActive(true);
  auto* om = MakeManager(3);
  om->catcher = catcher;
  Frames(10);
  ASSERT_EQ(om->ActiveMovables().size(), 3u);
  hero->SetPosition({0, 0, 100});
  Transform* fallen = om->ActiveMovables()[0].get();
  Transform* flung = om->ActiveMovables()[1].get();
  Transform* farthest = om->ActiveMovables()[2].get();
  // Below the catcher's underside at -21 and far past its end. It also has the largest z of the
  // three, so it would spoil the farthest place if it still counted.
  fallen->SetPosition({0, -100, 2500});
  // About 472 units from the camera against 303 for the one at z = 300, yet 50 units less far
  // along the track.
  flung->SetPosition({0, 400, 250});
  farthest->SetPosition({0.28f, 0, 300});
  // One frame is enough, with no trigger contact and no call from the test.
  Frames(1);
  EXPECT_FALSE(pool->IsSpawned(fallen));
  EXPECT_EQ(om->ActiveMovables().size(), 3u);
  EXPECT_TRUE(std::none_of(om->ActiveMovables().begin(), om->ActiveMovables().end(),
                           [&](const auto& t) { return t.get() == fallen; }));
  BlockLanesAt(141);
  for (int i = 0; i < 6; ++i) {
    Transform* nearOne = nullptr;
    // Whatever is neither of the two markers is the latest replacement. Recycling that one keeps
    // the flung and the farthest obstacle where they were put.
    for (const auto& t : om->ActiveMovables())
      if (t.get() != flung && t.get() != farthest) nearOne = t.get();
    ASSERT_NE(nearOne, nullptr);
    nearOne->SetPosition({0, 0, 10});
    om->DestroyObstacle(nearOne, true);
    Transform* placed = om->ActiveMovables().back().get();
    EXPECT_TRUE(placed->position().z == 300.0f || placed->position().z == 301.0f) << placed->position().z;
    EXPECT_NEAR(placed->position().y, 0.0f, 1e-3f) << "on the ground";
  }
}

TEST_F(ObstacleTest, WithNothingInPlayATakenSpotFallsBackToTheOrigin) {
  // Row mode wants z = 2 first, so the blockers have to stand there before the manager starts.
  // With no obstacle to queue behind, the place counts from 0, with or without the offset of 1.
  BlockLanesAt(2);
  auto* om = MakeManager(1);
  Frames(2);
  ASSERT_EQ(om->ActiveMovables().size(), 1u);
  float z = om->ActiveMovables()[0]->position().z;
  EXPECT_TRUE(z == 0.0f || z == 1.0f) << z;
}

TEST_F(ObstacleTest, ReplacementsKeepTheNumberInPlayUnlessNotAsked) {
  auto* om = MakeManager(6);
  Seconds(1);
  ASSERT_EQ(om->ActiveMovables().size(), 6u);
  // Spawned and despawned together give the number of instances the pool holds.
  int instances = pool->CountSpawned() + pool->CountDespawned();
  // Taking the front entry each time goes round the list, as replacements join at the back: thirty
  // calls replace each of the six places five times.
  for (int i = 0; i < 30; ++i) om->AppendObstacle(om->ActiveMovables()[0].get());
  EXPECT_EQ(om->ActiveMovables().size(), 6u);
  EXPECT_EQ(pool->CountSpawned(), 6);
  EXPECT_LE(pool->CountSpawned() + pool->CountDespawned(), instances + 1) << "pooled instances are reused";
  // Without a replacement the number in play drops by one and stays there.
  om->DestroyObstacle(om->ActiveMovables()[0].get(), false);
  EXPECT_EQ(om->ActiveMovables().size(), 5u);
  EXPECT_EQ(pool->CountSpawned(), 5);
  engine::LogCapture log;
  lm->Reset();
  EXPECT_EQ(om->ActiveMovables().size(), 5u) << "the reset event leaves obstacles in play";
  om->gameObject()->SetActive(false);
  EXPECT_TRUE(log.Contains("Obstacle Manager Disabled"));
}

// One physics step reports its contacts after it: a smashed obstacle that
// also touched the hero's reach or the recycling trigger is reported again
// once it is back in the pool, and a scene's own obstacle is no pooled one.
TEST_F(ObstacleTest, AReportOfAnObstacleNotInPlayNeitherReplacesNorDespawnsAnything) {
  struct Case {
    const char* what;
    bool appended;  // by the recycling trigger, else smashed
    bool respawn;
  };
  for (const Case& c : {Case{"recycled", true, true}, Case{"smashed", false, true}, Case{"cleared", false, false}}) {
    SCOPED_TRACE(c.what);
    engine::SceneManager::CreateScene(c.what);
    lm = MakeLevel();
    MakeGround();
    MakeCamera({0, 1.5f, -3});
    pool = engine::PoolManager::Create("Obstacles");
    prefab = MakeObstacle("Crate", {0, 0, -500});
    prefab->gameObject()->SetActive(false);
    auto* om = MakeManager(6);
    Seconds(1);
    ASSERT_EQ(om->ActiveMovables().size(), 6u);
    Transform* gone = om->ActiveMovables()[0].get();
    // The one rightful removal: it sends the obstacle to the pool and brings a replacement, so six
    // remain in play.
    om->DestroyObstacle(gone, true);
    // Counted after that replacement, which may have needed an instance of its own.
    const int instances = pool->CountSpawned() + pool->CountDespawned();
    Transform* own = MakeObstacle("Scenery", {0, 0, 20});
    // Repeated so that even a rare or slowly adding effect on the counts would show.
    for (int i = 0; i < 20; ++i)
      for (Transform* t : {gone, own}) c.appended ? om->AppendObstacle(t) : om->DestroyObstacle(t, c.respawn);
    EXPECT_EQ(om->ActiveMovables().size(), 6u);
    EXPECT_EQ(pool->CountSpawned(), 6);
    EXPECT_EQ(pool->CountSpawned() + pool->CountDespawned(), instances) << "the pool made no new instances";
    EXPECT_FALSE(gone->gameObject()->activeSelf());
    EXPECT_TRUE(own->gameObject()->activeSelf()) << "not the placement's to send back";
  }
}

TEST_F(RunnerTest, FixedSetPlacerLaysAStaircaseAndRestoresIt) {
  auto* lm = MakeLevel();
  std::vector<Transform*> set;
  for (int i = 0; i < 6; ++i) set.push_back(engine::GameObject::Create("Obstacle" + std::to_string(i))->transform());
  auto* go = Inactive("Placer");
  auto* om = go->AddComponent<ObstacleManager>();
  for (auto* t : set) om->ObstaclePool.push_back(t);
  go->SetActive(true);
  engine::LogCapture log;
  Frames(1);
  EXPECT_TRUE(log.Contains("ObstacleManager Initialized"));
  // Each step lies one unit further on and 2 high, with x going 0, 1, -1. Three of the six are
  // laid and the rest wait idle.
  const Vector3 laid[] = {{0, 2, 0}, {1, 2, 1}, {-1, 2, 2}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set[static_cast<std::size_t>(i)]->position(), laid[i]);
    EXPECT_TRUE(set[static_cast<std::size_t>(i)]->gameObject()->activeSelf());
  }
  for (int i = 3; i < 6; ++i) EXPECT_FALSE(set[static_cast<std::size_t>(i)]->gameObject()->activeSelf());
  EXPECT_EQ(om->ActiveObstacle.size(), 3u);
  EXPECT_EQ(om->IdleObstacle.size(), 3u);

  om->AppendObstacle(set[0]);
  EXPECT_FALSE(set[0]->gameObject()->activeSelf());
  EXPECT_EQ(om->ActiveObstacle.size(), 3u);
  Transform* picked = om->ActiveObstacle.back().get();
  EXPECT_NE(picked, set[0]) << "the obstacle just left behind is not picked at once";
  // The laid steps end at z = 2, so the next one continues the staircase at 3.
  EXPECT_FLOAT_EQ(picked->position().z, 3.0f);

  // The reset has to bring back set[0], which is switched off by now, and undo the step added at
  // 3.
  lm->Reset();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set[static_cast<std::size_t>(i)]->position(), laid[i]);
    EXPECT_TRUE(set[static_cast<std::size_t>(i)]->gameObject()->activeSelf());
  }
}

}  // namespace
}  // namespace runnertest
