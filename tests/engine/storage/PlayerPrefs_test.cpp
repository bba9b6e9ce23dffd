/*
 * Checks the key-value store through its public calls while a Runtime is alive, since each test
 * builds one on a data folder of its own before touching any key. The fixture hands that folder
 * over through Options(), so two runtimes built from it in turn stand for two launches of the same
 * game. Values written under the first must be read back under the second, whereas a runtime on
 * another folder must not see them. One test plants a damaged store file before the runtime
 * exists, to follow the recovery path.
 */
#include "engine/storage/PlayerPrefs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/storage/Files.h"

namespace {

namespace fs = std::filesystem;
namespace PlayerPrefs = engine::PlayerPrefs;

class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep simultaneous test processes out of each other's
    // folder; removing it first clears what an earlier process with the same id may have left.
    dir = fs::temp_directory_path() /
          ("sr_prefs_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  engine::RuntimeOptions Options() const { return {.dataDir = dir}; }
  fs::path dir;
};

TEST_F(PlayerPrefsTest, MissingKeysReadAsDefaults) {
  engine::Runtime rt(Options());
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetFloat("Volume"), 0.0f);
  EXPECT_EQ(PlayerPrefs::GetString("Name"), "");
  EXPECT_FALSE(PlayerPrefs::HasKey("ConsentGiven"));
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestartOnTheSameDataFolder) {
  {
    engine::Runtime rt(Options());
    PlayerPrefs::SetInt("ConsentGiven", 1);
    PlayerPrefs::SetInt("Negative", -42);
    PlayerPrefs::SetFloat("Volume", 0.1f);
    PlayerPrefs::SetFloat("Whole", 2.0f);
    PlayerPrefs::SetString("Name", "héros \"1\"");
    PlayerPrefs::SetInt("Gone", 5);
    PlayerPrefs::DeleteKey("Gone");
  }
  engine::Runtime rt(Options());
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("Negative"), -42);
  EXPECT_EQ(PlayerPrefs::GetFloat("Volume"), 0.1f);
  EXPECT_EQ(PlayerPrefs::GetFloat("Whole"), 2.0f);
  EXPECT_EQ(PlayerPrefs::GetString("Name"), "héros \"1\"");
  EXPECT_FALSE(PlayerPrefs::HasKey("Gone"));
  EXPECT_TRUE(PlayerPrefs::HasKey("Volume"));
}

TEST_F(PlayerPrefsTest, EachRuntimeHasItsOwnStore) {
  const fs::path other = dir / "other";
  {
    engine::Runtime rt(Options());
    PlayerPrefs::SetInt("ConsentGiven", 1);
  }
  engine::Runtime rt({.dataDir = other});
  EXPECT_FALSE(PlayerPrefs::HasKey("ConsentGiven"));
}

TEST_F(PlayerPrefsTest, AValueOfAnotherKindReadsAsTheDefault) {
  engine::Runtime rt(Options());
  PlayerPrefs::SetString("Key", "1");
  EXPECT_EQ(PlayerPrefs::GetInt("Key", -1), -1);
  // Setting a key replaces its value and its kind together, so the string "1" stored before can no
  // longer be read.
  PlayerPrefs::SetFloat("Key", 1.5f);
  EXPECT_EQ(PlayerPrefs::GetInt("Key", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetString("Key", "d"), "d");
  PlayerPrefs::SetInt("Key", 3);
  EXPECT_EQ(PlayerPrefs::GetFloat("Key", -1.0f), -1.0f);
  EXPECT_EQ(PlayerPrefs::GetInt("Key"), 3);
}

TEST_F(PlayerPrefsTest, AnUnreadableStoreStartsEmptyWithAWarning) {
  fs::create_directories(dir);
  // The closing brace is left out, so the text fails to parse as a whole; the 1 in it must not be
  // picked up.
  ASSERT_TRUE(engine::Files::ReplaceAtomically(dir / "PlayerPrefs.json", "{\"ConsentGiven\": 1"));
  engine::LogCapture log;
  engine::Runtime rt(Options());
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 0);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "unreadable"));
  PlayerPrefs::SetInt("ConsentGiven", 2);
  engine::Runtime again(Options());
  EXPECT_EQ(PlayerPrefs::GetInt("ConsentGiven"), 2);
}

}  // namespace
