// The demo component of a scene without a game: its calls reach the gameplay
// bridge and the coin store.
#include "kit/DAZ_Demo.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Selectable.h"
#include "kit/DAZ_StoreManager.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;

// Calls the demo component directly and checks the effects through the objects it reaches. Score
// changes land in the GameManager singleton, win and loss travel through a button that holds its
// targets by method name, and opening the store is tried first without a store and then with one.
class DemoTest : public sr_test::RuntimeTest {
 protected:
  DemoTest() {
    engine::SceneManager::CreateScene("Demo");
    // Replaces the shared save object, so state left by an earlier test in the same process cannot
    // leak in.
    SaveData::Instance() = std::make_shared<SaveData>();
    demo = engine::GameObject::Create("Demo")->AddComponent<DAZ_Demo>();
  }
  DAZ_Demo* demo;
};

TEST_F(DemoTest, ResultsGoToTheGameplayBridge) {
  // Starting from 5 shows that the score is added to, not replaced: 5 + 7 = 12.
  GameManager::Instance().Score = 5;
  demo->UpdateScore(7);
  EXPECT_EQ(GameManager::Instance().Score, 12);

  // Without a flow controller the bridge reports each call it could not pass on.
  engine::LogCapture log;
  auto* button = engine::GameObject::Create("Button")->AddComponent<engine::Button>();
  // Method names are plain text here, so a renamed method would still compile; the log checks show
  // that both were reached.
  button->persistentCalls = {{demo->gameObject(), "GameWin"}, {demo->gameObject(), "GameLoose"}};
  button->OnPointerClick();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "GameManager.GameWin"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "GameManager.GameLoose"));
  EXPECT_FALSE(log.Contains("no method"));
}

TEST_F(DemoTest, OpensTheLiveStoreWithoutSlowingTheGame) {
  engine::LogCapture log;
  demo->OpenStore();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "StoreManager Instace not found !"));

  auto* storeObject = engine::GameObject::Create("Store");
  auto* panel = engine::GameObject::Create("StorePanel");
  panel->transform()->SetParent(storeObject->transform());
  auto* store = storeObject->AddComponent<DAZ_StoreManager>();
  // Set before the first frame, which is expected to hide the panel; a panel still open would make
  // the later check meaningless.
  store->StorePanel = panel;
  rt.Step();
  EXPECT_FALSE(panel->activeSelf());

  // The earlier warning contains "StoreManager" and would fail the last check.
  log.Clear();
  // Neither a pause (0) nor a reset to normal speed (1) would leave 0.5.
  engine::Time::SetTimeScale(0.5f);
  demo->OpenStore();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
  EXPECT_FALSE(log.Contains("StoreManager"));
}

}  // namespace
