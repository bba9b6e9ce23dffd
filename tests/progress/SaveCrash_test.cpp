// The save file survives a game killed at any moment of a save: a fresh
// process always loads the last saved record or the one being saved, never
// a reset and never a damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "progress/DAZ_SaveSystem.h"
#include "tests/engine/storage/CrashLoop.h"
#include "tests/shared/TestDir.h"

namespace {

namespace fs = std::filesystem;
using namespace VeltoInteractive::DaviRozIda;

TEST(SaveCrashTest, AKilledSaveLeavesTheOldOrTheNewRecord) {
  sr_test::TempFolder folder;
  const fs::path data = folder.path() / "data";
  sr_test::KillWhileWriting(SAVE_CRASH_WRITER, {data.string()}, 200, std::chrono::milliseconds(4), [&](long last) {
    engine::Runtime rt({.dataDir = data});
    engine::LogCapture log;
    SaveData::Instance() = std::make_shared<SaveData>();
    DAZ_SaveSystem::LoadProgress();
    EXPECT_FALSE(log.Contains("Save file modification detected")) << "reset after " << last;
    const SaveData& loaded = *SaveData::Instance();
    EXPECT_TRUE(loaded.Coins == last || loaded.Coins == last + 1) << loaded.Coins << " after " << last;
    EXPECT_EQ(loaded.Level, loaded.Coins);
    EXPECT_EQ(loaded.SubLevel, loaded.Coins % 5);
    EXPECT_EQ(loaded.PlayersData.size(), static_cast<std::size_t>(loaded.Coins % 4 + 1));
  });
  // The killed saves leave no half-written files behind once the game saves
  // again.
  engine::Runtime rt({.dataDir = data});
  DAZ_SaveSystem::SaveProgress();
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(data)) left.push_back(item.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"SavedGame.json"});
}

}  // namespace
