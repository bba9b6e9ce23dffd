// Enemy waves: the objective, when each wave comes, where its runners are
// placed, and the win.
#include "actors/Triggers.h"
#include "tests/actors/ActorsFixture.h"

namespace actorstest {
namespace {

// Builds levels from a list of runners per wave and follows the objective as runners are taken
// down, overtaken or caught. The first wave exists before the run but is placed at the start
// signal; later waves are placed as soon as they come. Takedowns act at once, so most checks need
// no frame in between, while overtaking needs a physics step. The last test stands apart and
// covers pooled effects.
TEST_F(ActorsTest, TwoWavesOfThreeAndTwoAreWonAtTheFifthRunnerHoweverEachEnded) {
  MakeWaveLevel({3, 2});
  EXPECT_EQ(objectiveText->text, "0 / 5");
  EXPECT_EQ(Running().size(), 3u) << "the first wave comes with the level's restart";
  EXPECT_EQ(hulk->Ais.size(), 3u);
  for (AI* ai : Running()) EXPECT_GT(ai->transform()->position().z, 400.0f) << "not placed before the run";

  GameManager::Instance().StartCounterComplete();
  // No frame runs between the placement and this reading, so the hero has not moved and the 20 to
  // 50 units can be checked exactly.
  float heroZ = hero->transform()->position().z;
  for (AI* ai : Running()) {
    engine::Vector3 p = ai->transform()->position();
    EXPECT_GE(p.z, heroZ + 20.0f);
    EXPECT_LE(p.z, heroZ + 50.0f);
    // Within 0.3 of the middle a runner starts in lanes 2 to 4, clear of the edge lanes.
    EXPECT_LE(std::fabs(p.x), 0.3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-3f) << "on the ground";
    float speed = ai->GetComponent<HulkMovement>()->speed;
    EXPECT_GE(speed, 2.0f);
    EXPECT_LE(speed, 4.0f);
  }

  TakeDown();
  TakeDown();
  EXPECT_EQ(objectiveText->text, "2 / 5");
  EXPECT_EQ(Running().size(), 1u);
  TakeDown();
  EXPECT_EQ(objectiveText->text, "3 / 5");
  ASSERT_EQ(Running().size(), 2u) << "the second wave comes at the third takedown";
  for (AI* ai : Running()) EXPECT_GE(ai->transform()->position().z, heroZ + 20.0f) << "placed at once";

  // The fourth is overtaken: the hero is past it at the next physics step.
  AI* passed = Running().front();
  passed->transform()->SetPosition(hero->transform()->position() - engine::Vector3{0, 0, 3});
  // Several frames, so that at least one physics step falls among them.
  Frames(3);
  EXPECT_FALSE(passed->gameObject()->activeSelf());
  EXPECT_EQ(objectiveText->text, "4 / 5");
  EXPECT_FALSE(level->gameOver);

  TakeDown();
  EXPECT_EQ(objectiveText->text, "5 / 5");
  EXPECT_TRUE(level->gameOver) << "won";
  EXPECT_TRUE(Running().empty());
}

TEST_F(ActorsTest, LaterWavesComeAtEveryTakedownOnceTheFirstIsGone) {
  // Running runners go 2, 1, then 0 + 2 = 2, then 1 + 2 = 3, then 2. Once the first wave is gone,
  // each takedown brings a wave while one is left.
  MakeWaveLevel({2, 2, 2});
  GameManager::Instance().StartCounterComplete();
  TakeDown();
  EXPECT_EQ(Running().size(), 1u);
  TakeDown();
  EXPECT_EQ(Running().size(), 2u) << "second wave at the second takedown";
  // Counts the waves already sent out.
  EXPECT_EQ(waves->waveIndex, 2);
  TakeDown();
  EXPECT_EQ(Running().size(), 3u) << "third wave at the third, one of the second still running";
  EXPECT_EQ(waves->waveIndex, 3);
  TakeDown();
  EXPECT_EQ(Running().size(), 2u) << "no fourth wave";
  EXPECT_EQ(objectiveText->text, "4 / 6");
}

TEST_F(ActorsTest, ARunnerOutOfPlayReappearsAheadUncounted) {
  MakeWaveLevel({2});
  GameManager::Instance().StartCounterComplete();
  auto* catcher = Inactive("Catcher")->AddComponent<TriggerDetection>();
  catcher->gameObject()->SetActive(true);
  AI* runner = Running().front();
  float before = runner->transform()->position().z;
  catcher->OnTriggerEnter(runner->GetComponent<engine::CharacterController>());
  float after = runner->transform()->position().z;
  // Measured from the runner's own old place, not from the hero.
  EXPECT_GE(after, before + 20.0f);
  EXPECT_LE(after, before + 50.0f);
  EXPECT_TRUE(runner->gameObject()->activeSelf());
  EXPECT_EQ(waves->targetAcheived, 0);
  EXPECT_EQ(objectiveText->text, "0 / 2");
  Frames(5);
  EXPECT_GT(runner->transform()->position().z, after) << "it keeps running";
}

TEST_F(ActorsTest, EffectsSpawnOnlyWhenTheSpawnerListsNames) {
  auto* pool = engine::PoolManager::Create("Effects");
  auto* effect = Inactive("Spark");
  pool->AddPrefab(effect, "A");
  auto* spawner = Inactive("Explosion")->AddComponent<Explosion>();
  spawner->poolName = "Effects";
  spawner->gameObject()->SetActive(true);

  // The name asked for is in the pool, but the spawner's own list is still empty.
  spawner->ExploadAt({1, 2, 3}, "A");
  EXPECT_EQ(pool->CountSpawned(), 0) << "an empty name list spawns nothing";
  spawner->prefabName = {"A"};
  spawner->ExploadAt({1, 2, 3}, "A");
  ASSERT_EQ(pool->CountSpawned(), 1);
  // Just past the effect's half second.
  Seconds(0.6f);
  EXPECT_EQ(pool->CountSpawned(), 0) << "taken back after half a second";
}

}  // namespace
}  // namespace actorstest
