// The player's own files beside the save: the inventory, kept across
// launches and guarded by its digest (an edited file empties it and leaves
// the progress alone), and the records of the best distance per level.
#include "progress/Inventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/storage/Files.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/RunRecords.h"
#include "progress/SaveData.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;

// Tests that need several launches within one process: the folder lives as long as the test, while
// the runtime on top of it is replaced at each Launch.
class PlayerFilesTest : public ::testing::Test {
 protected:
  // A launch of the game on the same data folder: everything in memory starts afresh.
  void Launch() {
    // The old runtime is gone before the next one opens the same data folder, as when a game is
    // closed and started again.
    runtime.reset();
    runtime.emplace(engine::RuntimeOptions{.dataDir = folder.path() / "data"});
    SaveData::Instance() = std::make_shared<SaveData>();
    DAZ_SaveSystem::LoadProgress();
  }
  // Call it only once the inventory file exists: the optional is dereferenced without a check.
  static engine::Json InventoryFile() { return engine::Json::parse(*engine::Files::ReadAll(Inventory::GetPath())); }

  // Declared before the runtime, so it is destroyed after it and the folder outlives everything
  // that may still use it.
  sr_test::TempFolder folder;
  std::optional<engine::Runtime> runtime;
};

TEST_F(PlayerFilesTest, OwnedItemsAreKeptAcrossLaunchesAndUsedUpOneByOne) {
  Launch();
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 0);
  // Using an item that isn't owned is refused and must not push the count below zero.
  EXPECT_FALSE(Inventory::Use(Inventory::Shield));
  EXPECT_TRUE(Inventory::Grant(Inventory::Shield));
  EXPECT_TRUE(Inventory::Grant(Inventory::Shield));
  EXPECT_TRUE(Inventory::Grant(Inventory::SpeedBoost));
  // Ids the inventory can't hold are refused with false. The comparison of the file afterwards
  // shows that they left no entry behind.
  for (const char* undeliverable : {"onehundred_bullets", "premium_pack", ""})
    EXPECT_FALSE(Inventory::Grant(undeliverable)) << undeliverable;
  EXPECT_EQ(InventoryFile()["Items"], engine::Json::parse(R"({"shield": 2, "speed_boost": 1})"));

  Launch();
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 2);
  EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost), 1);
  // The single speed boost goes from 1 to 0, so the second use fails; the shield goes from 2 to 1.
  EXPECT_TRUE(Inventory::Use(Inventory::SpeedBoost));
  EXPECT_FALSE(Inventory::Use(Inventory::SpeedBoost));
  EXPECT_TRUE(Inventory::Use(Inventory::Shield));

  // Shows that uses are written to disk as well as grants: without that, the shield count would be
  // back at 2.
  Launch();
  EXPECT_EQ(Inventory::Count(Inventory::Shield), 1);
  EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost), 0);
}

TEST_F(PlayerFilesTest, AnEditedInventoryFileEmptiesTheInventoryAndKeepsTheProgress) {
  // The edits work on the raw text and rely on its exact layout. In the first, 11 is the length of
  // "shield": 2 with its quotes, so the count becomes 9 while the digest still belongs to 2.
  const struct {
    const char* what;
    std::string (*edit)(std::string);
  } edits[] = {
      {"a count raised", [](std::string t) { return t.replace(t.find("\"shield\": 2"), 11, "\"shield\": 9"); }},
      {"an item added",
       [](std::string t) { return t.replace(t.find("\"shield\""), 8, "\"speed_boost\": 5, \"shield\""); }},
      {"the digest removed", [](std::string t) { return t.substr(0, t.find(",\n    \"hashOfInventory\"")) + "\n}"; }},
      {"not JSON", [](std::string) { return std::string("{\"Items\": "); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    Launch();
    // Starting from nothing makes the two grants below write exactly the count of 2 that the first
    // edit searches for.
    Inventory::Reset();
    // Progress goes to its own file with its own digest, so these 480 coins must outlive the loss
    // of the inventory.
    SaveData::Instance()->Coins = 480;
    DAZ_SaveSystem::SaveProgress();
    Inventory::Grant(Inventory::Shield);
    Inventory::Grant(Inventory::Shield);
    std::string text = *engine::Files::ReadAll(Inventory::GetPath());
    ASSERT_TRUE(engine::Files::ReplaceAtomically(Inventory::GetPath(), e.edit(text)));

    engine::LogCapture log;
    Launch();
    EXPECT_EQ(Inventory::Count(Inventory::Shield), 0);
    EXPECT_EQ(Inventory::Count(Inventory::SpeedBoost), 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Inventory file modification detected"));
    // The two warnings differ in their first word, which tells a reset of the inventory from a
    // reset of the save.
    EXPECT_FALSE(log.Contains("Save file modification detected"));
    EXPECT_EQ(SaveData::Instance()->Coins, 480) << "the progress stays";
    // An empty object, not a missing key: the file is usable again for the next grant.
    EXPECT_EQ(InventoryFile()["Items"], engine::Json::object()) << "rewritten empty and whole";
  }
}

TEST_F(PlayerFilesTest, TheBestDistanceOfEachLevelIsKeptAcrossLaunches) {
  Launch();
  EXPECT_FLOAT_EQ(RunRecords::BestDistance(1), 0.0f);
  // Returns true only for a new best: 212.5 beats the initial 0, while 150 is refused and leaves
  // the record alone.
  EXPECT_TRUE(RunRecords::OfferDistance(1, 212.5f));
  EXPECT_FALSE(RunRecords::OfferDistance(1, 150.0f)) << "not a record";
  EXPECT_TRUE(RunRecords::OfferDistance(2, 80.0f));

  Launch();
  EXPECT_FLOAT_EQ(RunRecords::BestDistance(1), 212.5f);
  EXPECT_FLOAT_EQ(RunRecords::BestDistance(2), 80.0f);
  // A level without a record reads as 0, even when other levels have one.
  EXPECT_FLOAT_EQ(RunRecords::BestDistance(3), 0.0f);
  // Compared with the 212.5 loaded from disk, so a record from an earlier launch can still be
  // beaten.
  EXPECT_TRUE(RunRecords::OfferDistance(1, 300.0f));

  Launch();
  EXPECT_FLOAT_EQ(RunRecords::BestDistance(1), 300.0f);
}

}  // namespace
