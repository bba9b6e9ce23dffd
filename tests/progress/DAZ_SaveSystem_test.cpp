/*
 * Drives the save system through its real file on disk: a test puts known progress into the live
 * record, saves it, damages or edits the file, and loads it again into a fresh record. The outcome
 * is read from three places, namely the live record, the file's text and the captured log, so that
 * memory, disk and warning must agree. Damaged or out-of-range records must end as a default
 * record carrying the default digest, while edits to fields outside the digest must survive. The
 * live record is process-wide state, so each simulated restart replaces it before loading;
 * otherwise old values in memory could pass for loaded ones.
 */
#include "progress/DAZ_SaveSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>

#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"

namespace {

using namespace VeltoInteractive::DaviRozIda;
using VeltoInteractive::Shared::SharedUtils;
using engine::LogLevel;

// Matched against the captured log, so the odd spacing before the exclamation mark is part of the
// expected text.
constexpr const char* kResetWarning = "Save file modification detected, Resetting your progress !";

// The digest of a default record never changes: a different value means every
// player's save would be reset by the next release.
const std::string kDefaultDigest = "dd92cf1867e0a471d229e364fef43c59bd66f516287c3a8ac7fbc401cdaeef83";

class SaveSystemTest : public sr_test::RuntimeTest {
 protected:
  // The record is reached through a global pointer, so a fresh one per test keeps one test's coins
  // or level out of the next.
  void SetUp() override { SaveData::Instance() = std::make_shared<SaveData>(); }

  std::string FileText() const { return engine::Files::ReadAll(DAZ_SaveSystem::GetSavePath()).value_or("<none>"); }
  engine::Json FileJson() const { return engine::ParseJson(FileText()).value_or(engine::Json()); }
  // A failed ASSERT here leaves only this helper, not the calling test, which goes on with the old
  // file.
  void WriteFile(const std::string& text) {
    ASSERT_TRUE(engine::Files::ReplaceAtomically(DAZ_SaveSystem::GetSavePath(), text));
  }
  // Changes the parsed file and writes it back without signing again. The stored digest stays the
  // one of the earlier save, so editing a protected field makes the two disagree.
  void EditFile(const std::function<void(engine::Json&)>& edit) {
    engine::Json j = FileJson();
    edit(j);
    WriteFile(engine::JsonUtility::Dump(j, true));
  }
  // A new run: the live record is made afresh and the file loaded.
  void Restart() {
    SaveData::Instance() = std::make_shared<SaveData>();
    DAZ_SaveSystem::LoadProgress();
  }
  // The values differ from the defaults, so a reset can't be mistaken for a successful load: 250
  // coins against 0, level 4 against 1. The volumes, RateCounter and VeltoAdsCounter keep whatever
  // the live record holds.
  void SaveSomeProgress() {
    auto& live = *SaveData::Instance();
    live.Coins = 250;
    live.Level = 4;
    live.SubLevel = 2;
    live.RemoveAds = true;
    live.PlayersData = {PlayerData(true), PlayerData(false)};
    live.VeltoAdsConditionalCounter = 3;
    DAZ_SaveSystem::SaveProgress();
  }
};

TEST_F(SaveSystemTest, FirstStartWritesTheDefaultsWithTheirDigest) {
  // The created and loaded messages are ordinary logs of the kit, which stay silent unless this
  // switch is on.
  SharedUtils::EnableLogs() = true;
  engine::LogCapture log;
  DAZ_SaveSystem::LoadProgress();

  const std::string path = DAZ_SaveSystem::GetSavePath();
  EXPECT_EQ(path, (DataDir() / "SavedGame.json").string());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "DaviRozIda: Game save file successfully created at: " + path));
  EXPECT_FALSE(log.Contains("successfully loaded"));

  // Compares the whole text, so field order, indentation, "1.0" for whole floats and the lack of a
  // final newline are all fixed. The raw string ends with the opening quote of the digest, and the
  // last piece closes it.
  EXPECT_EQ(FileText(), std::string(R"({
    "MusicVolume": 1.0,
    "SFXVolume": 1.0,
    "RemoveAds": false,
    "Level": 1,
    "SubLevel": 0,
    "Coins": 0,
    "RateCounter": 0,
    "PlayersData": [],
    "VeltoAdsCounter": 0,
    "VeltoAdsConditionalCounter": 0,
    "hashOfSaveData": ")") + kDefaultDigest + "\"\n}");
}

TEST_F(SaveSystemTest, DigestCoversTheProtectedFieldsOnly) {
  EXPECT_EQ(DAZ_SaveSystem::HashGenerator(DAZ_SaveSystem::SaveObjectJSON()), kDefaultDigest);
  // The well-known digest of "abc" pins the algorithm and the hex form.
  EXPECT_EQ(DAZ_SaveSystem::HashGenerator("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Two volumes, the rate counter and the stored digest are changed, yet the hash must stay the
  // default one. If the stored digest were hashed too, saving it would change the very value it
  // has to match.
  auto& live = *SaveData::Instance();
  live.MusicVolume = 0.25f;
  live.SFXVolume = 0.5f;
  live.RateCounter = 5;
  live.hashOfSaveData = "anything";
  EXPECT_EQ(DAZ_SaveSystem::HashGenerator(DAZ_SaveSystem::SaveObjectJSON()), kDefaultDigest);
  // The record that gets hashed is built apart from the live one: its unprotected fields hold
  // defaults, whatever the player has set.
  const SaveData derived = DAZ_SaveSystem::SaveObjectCreator();
  EXPECT_EQ(derived.MusicVolume, 1.0f);
  EXPECT_EQ(derived.RateCounter, 0);
  EXPECT_EQ(derived.hashOfSaveData, "");

  // These seven fields, the two volumes, RateCounter and the digest itself make up the eleven
  // fields of the file. A field newly put under the digest belongs in this list.
  const std::function<void(SaveData&)> protectedChanges[] = {
      [](SaveData& s) { s.RemoveAds = true; },
      [](SaveData& s) { s.Level = 2; },
      [](SaveData& s) { s.SubLevel = 1; },
      [](SaveData& s) { s.Coins = 1; },
      [](SaveData& s) { s.PlayersData.emplace_back(false); },
      [](SaveData& s) { s.VeltoAdsCounter = 1; },
      [](SaveData& s) { s.VeltoAdsConditionalCounter = 1; },
  };
  for (const auto& change : protectedChanges) {
    // Starting from defaults each time leaves exactly one field different, so a field missing from
    // the digest can't hide behind an earlier change.
    SaveData::Instance() = std::make_shared<SaveData>();
    change(*SaveData::Instance());
    EXPECT_NE(DAZ_SaveSystem::HashGenerator(DAZ_SaveSystem::SaveObjectJSON()), kDefaultDigest);
  }
}

TEST_F(SaveSystemTest, SavedProgressLoadsBackUnchanged) {
  SaveSomeProgress();
  // Saved a second time with only the volume changed, which also shows that a later save replaces
  // the earlier file.
  SaveData::Instance()->MusicVolume = 0.3f;
  DAZ_SaveSystem::SaveProgress();
  SharedUtils::EnableLogs() = true;
  engine::LogCapture log;
  Restart();

  EXPECT_FALSE(log.Contains(kResetWarning));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "DaviRozIda: Game save file successfully loaded from: " +
                                               DAZ_SaveSystem::GetSavePath()));
  const auto& live = *SaveData::Instance();
  EXPECT_EQ(live.Coins, 250);
  EXPECT_EQ(live.Level, 4);
  EXPECT_EQ(live.SubLevel, 2);
  EXPECT_TRUE(live.RemoveAds);
  // Fatal on purpose: the next two lines index the vector.
  ASSERT_EQ(live.PlayersData.size(), 2u);
  EXPECT_TRUE(live.PlayersData[0].isUnlocked);
  EXPECT_FALSE(live.PlayersData[1].isUnlocked);
  EXPECT_EQ(live.VeltoAdsConditionalCounter, 3);
  // Exact equality: the float must come back from its JSON text without losing a bit.
  EXPECT_EQ(live.MusicVolume, 0.3f);
}

TEST_F(SaveSystemTest, EditedCoinsResetTheProgressWithAWarning) {
  SaveSomeProgress();
  // Only the coins change; the digest still belongs to 250 coins, so the load finds a mismatch.
  EditFile([](engine::Json& j) { j["Coins"] = 99999; });
  engine::LogCapture log;  // logs of the kit are off: the warning shows anyway
  Restart();

  EXPECT_TRUE(log.Contains(LogLevel::Warning, kResetWarning));
  // The reset covers the whole record, not just the edited field: level 4 and both players are
  // gone as well.
  EXPECT_EQ(SaveData::Instance()->Coins, 0);
  EXPECT_EQ(SaveData::Instance()->Level, 1);
  EXPECT_TRUE(SaveData::Instance()->PlayersData.empty());
  // The reset must reach the disk too. With the edited file left in place, the following start
  // would warn and reset again.
  const engine::Json file = FileJson();
  EXPECT_EQ(file["Coins"], 0);
  EXPECT_EQ(file["Level"], 1);
  EXPECT_EQ(file["hashOfSaveData"], kDefaultDigest);
}

TEST_F(SaveSystemTest, EditedVolumesAndRateCounterAreAccepted) {
  SaveSomeProgress();
  // None of these three fields is under the digest, so the stale digest still matches. The integer
  // 0 for SFXVolume also has to load as a float.
  EditFile([](engine::Json& j) {
    j["MusicVolume"] = 0.2;
    j["SFXVolume"] = 0;
    j["RateCounter"] = 7;
  });
  engine::LogCapture log;
  Restart();

  EXPECT_FALSE(log.Contains(kResetWarning));
  EXPECT_EQ(SaveData::Instance()->MusicVolume, 0.2f);
  EXPECT_EQ(SaveData::Instance()->SFXVolume, 0.0f);
  EXPECT_EQ(SaveData::Instance()->RateCounter, 7);
  // The protected progress is untouched, which rules out a silent reset.
  EXPECT_EQ(SaveData::Instance()->Coins, 250);
}

// Files that are not a valid saved record all end the same way: reset and
// the warning, never a crash.
TEST_F(SaveSystemTest, DamagedFilesResetTheProgress) {
  // Each entry is run after a valid save, so it damages a complete file. The first three leave
  // valid JSON objects with a bad digest or field type, the next three leave text that doesn't
  // parse, and the last one parses but is no object.
  const std::pair<const char*, std::function<void()>> damages[] = {
      {"digest deleted", [&] { EditFile([](engine::Json& j) { j.erase("hashOfSaveData"); }); }},
      {"wrong digest", [&] { EditFile([](engine::Json& j) { j["hashOfSaveData"] = std::string(64, '0'); }); }},
      {"level of another type", [&] { EditFile([](engine::Json& j) { j["Level"] = "4"; }); }},
      {"truncated", [&] { WriteFile(FileText().substr(0, FileText().size() / 2)); }},
      {"empty", [&] { WriteFile(""); }},
      {"not JSON", [&] { WriteFile("SavedGame"); }},
      {"an array", [&] { WriteFile("[1, 2, 3]"); }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    // Needed in every round, since the previous one ended with a default record in memory and on
    // disk.
    SaveSomeProgress();
    damage();
    engine::LogCapture log;
    Restart();
    // Exactly one warning: a file that fails several checks at once must not be reported twice.
    EXPECT_EQ(log.Count(kResetWarning), 1);
    EXPECT_EQ(SaveData::Instance()->Coins, 0);
    EXPECT_EQ(FileJson()["hashOfSaveData"], kDefaultDigest);
  }
}

// A record signed again after an edit passes the digest; values the game
// never writes reset it as a modified file would, and the largest values are
// kept (every sum made with them stops at the top).
TEST_F(SaveSystemTest, SignedValuesOutsideTheirRangeResetTheProgress) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Each value lies just below or far below the lowest allowed one, which is 1 for the level and 0
  // for the others. SaveProgress signs it like any other record, so the digest matches and only a
  // check of the range can refuse it.
  const std::pair<const char*, std::function<void(SaveData&)>> edits[] = {
      {"level 0", [](SaveData& s) { s.Level = 0; }},
      {"negative level", [](SaveData& s) { s.Level = kMin; }},
      {"negative sublevel", [](SaveData& s) { s.SubLevel = -1; }},
      {"negative coins", [](SaveData& s) { s.Coins = -1294967296; }},
      {"negative ad counter", [](SaveData& s) { s.VeltoAdsCounter = -1; }},
      {"negative rotation counter", [](SaveData& s) { s.VeltoAdsConditionalCounter = kMin; }},
  };
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    SaveSomeProgress();
    edit(*SaveData::Instance());
    DAZ_SaveSystem::SaveProgress();  // signed as the game signs
    engine::LogCapture log;
    Restart();
    EXPECT_EQ(log.Count(kResetWarning), 1);
    EXPECT_EQ(SaveData::Instance()->Coins, 0);
    EXPECT_EQ(SaveData::Instance()->Level, 1);
    EXPECT_EQ(FileJson()["hashOfSaveData"], kDefaultDigest);
  }

  // The other end of the range: 2147483647 is a legal level and coin count, so the load must
  // neither reset nor lower it.
  SaveSomeProgress();
  SaveData::Instance()->Level = kMax;
  SaveData::Instance()->Coins = kMax;
  DAZ_SaveSystem::SaveProgress();
  engine::LogCapture log;
  Restart();
  EXPECT_EQ(log.Count(kResetWarning), 0);
  EXPECT_EQ(SaveData::Instance()->Level, kMax);
  EXPECT_EQ(SaveData::Instance()->Coins, kMax);
}

// Something that is not a regular file where the save belongs (a named pipe
// would block the read for ever) is an unreadable save: reset, with the
// warning, and a regular file in its place.
TEST_F(SaveSystemTest, ASaveThatIsNoRegularFileResetsTheProgress) {
  SaveSomeProgress();
  const std::string path = DAZ_SaveSystem::GetSavePath();
  // mkfifo fails when the path already exists, so the saved file has to go first.
  ASSERT_TRUE(engine::Files::Delete(path));
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  engine::LogCapture log;
  // Loaded on a second thread so that a blocked read shows up as a timeout instead of hanging the
  // whole run.
  auto load = std::async(std::launch::async, [&] { Restart(); });
  if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Unblock the reader so that the test can end.
    ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
    // The lambda uses the fixture and the path by reference, so the thread has to finish before
    // the test returns.
    load.wait();
    FAIL() << "loading a named pipe as the save blocked";
  }
  EXPECT_EQ(log.Count(kResetWarning), 1);
  EXPECT_EQ(SaveData::Instance()->Coins, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(FileJson()["hashOfSaveData"], kDefaultDigest);
}

TEST_F(SaveSystemTest, AFailedSaveKeepsTheOldFileAndTheProgressInMemory) {
  SaveSomeProgress();
  const std::string before = FileText();
  SaveData::Instance()->Coins = 300;

  // Writing past the file size limit raises SIGXFSZ, which by default ends the process. Ignored,
  // it lets the write fail with an error that the save can report.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tight = saved;
  // Only the soft limit is lowered, to 32 bytes, far less than a save needs. The hard limit stays,
  // so an ordinary process may raise the soft one again.
  tight.rlim_cur = 32;  // a disk that fills up during the write
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  engine::LogCapture log;
  DAZ_SaveSystem::SaveProgress();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(log.Contains(LogLevel::Error, "Cannot save the progress"));
  // The failed write must not have touched the real file: it still holds 250 coins while memory
  // keeps 300.
  EXPECT_EQ(FileText(), before);
  EXPECT_EQ(SaveData::Instance()->Coins, 300);

  DAZ_SaveSystem::SaveProgress();  // the next save tries again
  // Loading into a fresh record proves that the 300 coins come from the file and not from memory.
  Restart();
  EXPECT_EQ(SaveData::Instance()->Coins, 300);
}

TEST_F(SaveSystemTest, DeleteProgressRemovesTheFile) {
  DAZ_SaveSystem::SaveProgress();
  ASSERT_TRUE(engine::Files::Exists(DAZ_SaveSystem::GetSavePath()));
  DAZ_SaveSystem::DeleteProgress();
  EXPECT_FALSE(engine::Files::Exists(DAZ_SaveSystem::GetSavePath()));
  DAZ_SaveSystem::DeleteProgress();  // no file: nothing happens
}

}  // namespace
