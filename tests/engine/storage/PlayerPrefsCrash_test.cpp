// The key-value store survives a process killed at any moment of a write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"
#include "tests/engine/storage/CrashLoop.h"
#include "tests/shared/TestDir.h"

namespace {

namespace fs = std::filesystem;
namespace PlayerPrefs = engine::PlayerPrefs;

TEST(PlayerPrefsCrashTest, AKilledWriteLeavesTheOldOrTheNewStore) {
  sr_test::TempFolder folder;
  const fs::path data = folder.path() / "data";
  {
    engine::Runtime rt({.dataDir = data});
    PlayerPrefs::SetInt("ConsentGiven", 1);
  }
  sr_test::KillWhileWriting(PREFS_CRASH_WRITER, {data.string()}, 200, std::chrono::milliseconds(4), [&](long last) {
    engine::Runtime rt({.dataDir = data});
    EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 1) << "a key the writer never touched, after " << last;
    const int counter = PlayerPrefs::GetInt("Counter");
    EXPECT_TRUE(counter == last || counter == last + 1) << counter << " after " << last;
    const std::string echo = PlayerPrefs::GetString("Echo");
    EXPECT_TRUE(echo == std::to_string(counter) || echo == std::to_string(counter - 1)) << echo << " / " << counter;
  });
  // Writes of killed runs leave no half-written files behind once the store
  // is written again.
  engine::Runtime rt({.dataDir = data});
  PlayerPrefs::SetInt("ConsentGiven", 0);
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(data)) left.push_back(item.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"PlayerPrefs.json"});
}

}  // namespace
