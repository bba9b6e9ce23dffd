// The process-wide bridge: the save record loaded once, its events, the
// process-wide objects it creates, and result calls without a flow controller.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "kit/FadeSystem.h"
#include "mediation/DaroRorazarad.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using VeltoInteractive::DaviRozIda::FadeSystem;
using VeltoInteractive::DaviRozIda::SaveData;
using Mediation = ::DaroRorazarad;

TEST_F(RunnerTest, InitializeGameLoadsTheSaveOnceAndRaisesEachTime) {
  SaveData::Instance() = std::make_shared<SaveData>();
  SaveData::Instance()->Coins = 250;
  VeltoInteractive::DaviRozIda::DAZ_SaveSystem::SaveProgress();
  // With no record in memory, InitializeGame has to load one from the file just written.
  SaveData::Instance().reset();

  auto& gm = GameManager::Instance();
  int first = 0, second = 0;
  int token = gm.OnGameInitialized.AddListener([&] { ++first; });
  gm.InitializeGame();
  // This copy of the shared pointer keeps the record alive and allows the identity check after the
  // second call.
  auto loaded = SaveData::Instance();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Coins, 250);

  // Swapping the listeners gives each call its own counter: the first must stay at 1 after its
  // removal, and the second sees only the later call.
  gm.OnGameInitialized.RemoveListener(token);
  gm.OnGameInitialized.AddListener([&] { ++second; });
  loaded->Coins = 999;  // progress in memory is not reloaded from the file
  gm.InitializeGame();
  // Compares pointers: the same record must remain, since others may already hold it.
  EXPECT_EQ(SaveData::Instance(), loaded);
  EXPECT_EQ(SaveData::Instance()->Coins, 999);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
}

TEST_F(RunnerTest, TheFaderIsMadeOnceAndAnExistingMediationObjectIsKept) {
  // Must come before the first call of Instance, because that call decides whether a mediation
  // object has to be created.
  engine::GameObject::Create("Existing")->AddComponent<Mediation>();
  auto& gm = GameManager::Instance();
  EXPECT_EQ(&GameManager::Instance(), &gm);
  EXPECT_EQ(gm.CurrentLevel, 1);
  EXPECT_TRUE(gm.FirstLaunch);
  EXPECT_EQ(engine::FindObjectsOfType<FadeSystem>().size(), 1u);
  ASSERT_EQ(engine::FindObjectsOfType<Mediation>().size(), 1u);
  // The name tells the earlier object from one that the manager would have made.
  EXPECT_EQ(engine::FindObjectOfType<Mediation>()->gameObject()->name(), "Existing");
}

TEST_F(RunnerTest, AFreshProcessMakesItsOwnMediationObject) {
  GameManager::Instance();
  // Both objects are looked up by name, so the names given at creation matter as much as the
  // components.
  auto* fader = engine::GameObject::Find("FadeSystem");
  ASSERT_TRUE(fader);
  EXPECT_TRUE(fader->GetComponent<FadeSystem>());
  auto* mediation = engine::GameObject::Find("DaroRorazarad");
  ASSERT_TRUE(mediation);
  EXPECT_TRUE(mediation->GetComponent<Mediation>());
}

TEST_F(RunnerTest, ResultCallsWithoutAFlowControllerAreSkipped) {
  auto& gm = GameManager::Instance();
  // The scene holds no flow controller, so there is nothing for this call to find, and the calls
  // below have no receiver.
  gm.InitializeGC();
  engine::LogCapture log;
  gm.UpdateScore(5);
  gm.GameWin();
  gm.GameLoose();
  gm.UpdateRewards(40);
  // The score is stored even though it can't be passed on, and the 40 of the rewards doesn't alter
  // it.
  EXPECT_EQ(gm.Score, 5);
  // Each skipped call must name itself in a warning, so the log shows which result was dropped.
  for (const char* call : {"UpdateScore", "GameWin", "GameLoose", "UpdateRewards"})
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, std::string("GameManager.") + call)) << call;
  EXPECT_FALSE(gm.IsSFXControllerAvailable());
}

}  // namespace
}  // namespace runnertest
