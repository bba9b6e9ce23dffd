// The kit's leaderboard hook: the shipped manager and the global identifiers
// it collects from the game-services settings.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Prefab.h"
#include "engine/core/Scene.h"
#include "engine/services/FakeNativeServices.h"
#include "engine/services/Services.h"
#include "kit/DAZ_LeaderboardManager.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;
using engine::services::FakeNativeServices;

// Creates the leaderboard manager from its shipped prefab and checks that a single instance
// survives with its stored settings. It then feeds leaderboard entries to the fake native services
// and checks the list that ExtractGID builds from them.
class LeaderboardManagerTest : public ::testing::Test {
 protected:
  LeaderboardManagerTest() { engine::SceneManager::CreateScene("GamePlay"); }

  DAZ_LeaderboardManager* NewManager() {
    engine::Ref<engine::GameObject> copy = engine::Instantiate(engine::LoadPrefab("Prefabs/Kit/LeaderboardManager"));
    EXPECT_TRUE(copy);
    // A duplicate manager is gone after this frame, so the reference is tested again below and the
    // caller gets null.
    runtime.Step();
    return copy ? copy->GetComponent<DAZ_LeaderboardManager>() : nullptr;
  }

  // Members are built in this order and destroyed in reverse: the runtime needs the folder's path,
  // and the folder outlives it.
  sr_test::TempFolder folder;
  engine::Runtime runtime{{.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR}};
  FakeNativeServices& native = engine::services::Install<FakeNativeServices>();
};

TEST_F(LeaderboardManagerTest, TheShippedManagerIsTheOnlyOneAndKeepsItsSettings) {
  DAZ_LeaderboardManager* manager = NewManager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(DAZ_LeaderboardManager::Instance(), manager);
  EXPECT_EQ(manager->TimeScope, engine::services::LeaderboardTimeScope::AllTime);
  EXPECT_EQ(manager->MaxResults, 20);
  EXPECT_TRUE(manager->m_leaderboardGIDList.empty());
  EXPECT_EQ(NewManager(), nullptr);
  EXPECT_EQ(DAZ_LeaderboardManager::Instance(), manager);
  EXPECT_EQ(manager->CreateLeaderboardWithGlobalID("high_score"), nullptr);
}

TEST_F(LeaderboardManagerTest, ExtractGIDListsTheConfiguredGlobalIdentifiersInOrder) {
  struct Case {
    std::vector<engine::services::LeaderboardMetadata> configured;
    std::vector<std::string> gids;
  };
  // Only the first identifier of each entry is collected, not the platform ones. Both cases share
  // one manager, so the empty second case also shows that the list is rebuilt: appending would
  // leave the two earlier names.
  const std::vector<Case> cases = {
      {{{"high_score", "ios.high", "android.high"}, {"longest_run", "ios.long", "android.long"}},
       {"high_score", "longest_run"}},
      {{}, {}},
  };
  DAZ_LeaderboardManager* manager = NewManager();
  ASSERT_TRUE(manager);
  for (const Case& c : cases) {
    native.leaderboards = c.configured;
    manager->ExtractGID();
    EXPECT_EQ(manager->m_leaderboardGIDList, c.gids);
  }
}

}  // namespace
