/*
 * Pins the static helpers the kit's parts share: identity data held in memory, gated logs, error
 * detection in server replies, orientation, consent, store links and the sync record on disk. The
 * data accessors return references, so tests set state by assignment and later calls follow it:
 * EnableLogs opens the log and Platform picks the store. The sync tests go through a file instead:
 * WriteMeta puts JSON at the save path, and GetMeta and IsSynced read it from there on each call.
 */
#include "shared/SharedUtils.h"
#include "engine/core/Screen.h"

#include <gtest/gtest.h>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "tests/shared/TestDir.h"
#include "tests/support/RecordingOpener.h"

namespace {

using namespace VeltoInteractive::Shared;
using engine::LogLevel;

class SharedUtilsTest : public sr_test::RuntimeTest {};

TEST_F(SharedUtilsTest, SharedDataStartsWithItsInitialValues) {
  EXPECT_EQ(SharedUtils::ProjectID(), -1);
  EXPECT_EQ(SharedUtils::Signature(), "");
  EXPECT_FALSE(SharedUtils::EnableLogs());
  EXPECT_FALSE(SharedUtils::TestAds());
  EXPECT_EQ(SharedUtils::Brand(), Brands::OsprinGames);
  EXPECT_EQ(SharedUtils::Platform(), Platforms::Google);
  EXPECT_EQ(SharedUtils::Category(), ProjectCategory::Arcade);
  // Assigned through the returned references; the getters below must see the same storage.
  SharedUtils::ProjectID() = 12;
  SharedUtils::Platform() = Platforms::Amazon;
  EXPECT_EQ(SharedUtils::GetProjectId(), 12);
  EXPECT_EQ(SharedUtils::GetCurrentPlatform(), Platforms::Amazon);
}

TEST_F(SharedUtilsTest, LogsAreGatedAndWrittenAtInformationLevelWithTheirPrefix) {
  engine::LogCapture log;
  // The switch is still off, so even an error leaves no entry.
  SharedUtils::ShowError_DAZ("silent");
  SharedUtils::ShowMessage_EM("silent");
  EXPECT_TRUE(log.Entries().empty());

  SharedUtils::EnableLogs() = true;
  SharedUtils::ShowMessage_EM("a");
  SharedUtils::ShowWarning_EM("b");
  SharedUtils::ShowError_EM("c");
  SharedUtils::ShowMessage_DAZ("d");
  SharedUtils::ShowWarning_DAZ("e");
  SharedUtils::ShowError_DAZ("f");
  // The family of the call decides the prefix, EM or DAZ. The severity in the method's name leaves
  // no trace in the entry: all six arrive at Info.
  const std::vector<std::string> expected = {"RoroVazevizez: a", "RoroVazevizez: b", "RoroVazevizez: c",
                                             "DaviRozIda: d",    "DaviRozIda: e",    "DaviRozIda: f"};
  // Fatal on a mismatch, because the loop indexes the entries by the expected count.
  ASSERT_EQ(log.Entries().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.Entries()[i].message, expected[i]);
    EXPECT_EQ(log.Entries()[i].level, LogLevel::Info);
  }
}

TEST(SharedUtilsReplies, ErrorWordsInAnyCaseAndTheIgnoreSwitch) {
  struct Case {
    const char* reply;
    bool em, dazCounting, dazIgnoring;
  };
  // The switch of HasError_DAZ ignores the word "failed" and no other: "Connection FAILED" passes
  // with it on, while "failed and sorry" is still an error because of "sorry". The whole word is
  // needed, so "fail" alone is none, and an empty reply counts as no error.
  const Case cases[] = {
      {"Connection FAILED", true, true, false},
      {"Sorry, no project", true, true, true},
      {"sorry", true, true, true},
      {"Signature INVALID", true, true, true},
      {"Platform Mismatch", true, true, true},
      {"failed and sorry", true, true, true},
      {"{\"Data\":[{\"Project\":12}]}", false, false, false},
      {"", false, false, false},
      {"fail", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SharedUtils::HasError_EM(c.reply), c.em) << c.reply;
    EXPECT_EQ(SharedUtils::HasError_DAZ(c.reply, false), c.dazCounting) << c.reply;
    EXPECT_EQ(SharedUtils::HasError_DAZ(c.reply, true), c.dazIgnoring) << c.reply;
  }
}

TEST_F(SharedUtilsTest, GameOrientationFollowsTheScreen) {
  using engine::ScreenOrientation;
  // The two portrait values map to Portrait; the rest, including AutoRotation and Unknown, fall to
  // Landscape.
  const std::pair<ScreenOrientation, Orientation> table[] = {
      {ScreenOrientation::Portrait, Orientation::Portrait},
      {ScreenOrientation::PortraitUpsideDown, Orientation::Portrait},
      {ScreenOrientation::LandscapeLeft, Orientation::Landscape},
      {ScreenOrientation::LandscapeRight, Orientation::Landscape},
      {ScreenOrientation::AutoRotation, Orientation::Landscape},
      {ScreenOrientation::Unknown, Orientation::Landscape},
  };
  EXPECT_EQ(SharedUtils::GameOrientation(), Orientation::Landscape);  // the desktop default
  for (auto [screen, expected] : table) {
    engine::Screen::SetOrientation(screen);
    EXPECT_EQ(SharedUtils::GameOrientation(), expected) << static_cast<int>(screen);
  }
}

TEST_F(SharedUtilsTest, ConsentIsTheIntegerOneUnderConsentGiven) {
  EXPECT_FALSE(SharedUtils::GDPRConsent());
  // Consent is not a matter of being non-zero: 2 is refused.
  engine::PlayerPrefs::SetInt("ConsentGiven", 2);
  EXPECT_FALSE(SharedUtils::GDPRConsent());
  // The stored type counts too. The text "1" replaces the integer under the same key and gives no
  // consent until an integer 1 is written again.
  engine::PlayerPrefs::SetString("ConsentGiven", "1");
  EXPECT_FALSE(SharedUtils::GDPRConsent());
  engine::PlayerPrefs::SetInt("ConsentGiven", 1);
  EXPECT_TRUE(SharedUtils::GDPRConsent());
}

TEST_F(SharedUtilsTest, OpenAppURLUsesTheStoreOfThePlatform) {
  std::vector<std::string> opened;
  // The opener notes each requested URL in the vector, in order of the calls.
  engine::Application::SetUrlOpener(std::make_unique<sr_test::RecordingOpener>(opened));
  SharedUtils::Platform() = Platforms::Google;
  SharedUtils::OpenAppURL("com.zazuridavuz.smashrunner");
  SharedUtils::Platform() = Platforms::Apple;
  SharedUtils::OpenAppURL("123456");
  SharedUtils::Platform() = Platforms::Amazon;
  SharedUtils::OpenAppURL("com.zazuridavuz.smashrunner");
  // UDP has no store link, so this fourth call opens nothing and the list below holds three URLs.
  SharedUtils::Platform() = Platforms::UDP;
  SharedUtils::OpenAppURL("com.zazuridavuz.smashrunner");
  EXPECT_EQ(opened, (std::vector<std::string>{
                        "https://play.google.com/store/apps/details?id=com.zazuridavuz.smashrunner",
                        "itms-apps://itunes.apple.com/app/id123456",
                        "amzn://apps/android?p=com.zazuridavuz.smashrunner",
                    }));
}

class SyncRecordTest : public sr_test::RuntimeTest {
 protected:
  // Returns void because the fatal gtest assertions require it. A failed write therefore leaves
  // this helper but not the test that called it.
  void WriteMeta(const std::string& text) {
    // The folder has to exist before the file is written; repeating the call for an existing
    // folder is harmless.
    std::filesystem::create_directories(folder.path() / "ProjectSettings");
    ASSERT_TRUE(engine::Files::ReplaceAtomically(SharedUtils::GetSavePath(), text));
  }
};

TEST_F(SyncRecordTest, SavePathIsBesideTheDataFolder) {
  EXPECT_EQ(SharedUtils::GetSavePath(), (folder.path() / "ProjectSettings" / "ProjectMeta.asset").string());
}

TEST_F(SyncRecordTest, NoRecordMeansNothingIsSynced) {
  // A missing file gives an empty result, and IsSynced answers false rather than failing.
  EXPECT_FALSE(SharedUtils::GetMeta());
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false));
}

TEST_F(SyncRecordTest, PresenceOfTheEntryAnswersNotItsFlag) {
  // Both entries carry false as their flag, yet the two checks below expect true: an entry that
  // exists is the answer. The last argument of IsSynced picks the list, true for the ad list and
  // false for the project list.
  ProjectMeta meta(12, "1.0", {ProjectComplete("Google", "Project", false)}, {AdComplete("Google", "Icon", false)});
  WriteMeta(engine::JsonUtility::ToJson(meta));

  EXPECT_TRUE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Icon, "Google", true));
  EXPECT_TRUE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", false));
  // The lists are kept apart, and both comparisons are exact.
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Icon, "Google", false));
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Project, "Google", true));
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Icon, "google", true));
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Icon, "Apple", true));
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Interstitial, "Google", true));

  // Read afresh on every access.
  WriteMeta(engine::JsonUtility::ToJson(ProjectMeta(12, "1.0")));
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Icon, "Google", true));
}

TEST_F(SyncRecordTest, RecordReadsItsFieldsAndAnUnreadableOneCountsAsAbsent) {
  WriteMeta(R"({"ProjectId":7,"ProjectVersion":"2.1",
      "CheckList":[{"Platform":"Apple","SyncType":"Placements","IsSynced":true}],
      "AdCompleted":[{"Platform":"Apple","SyncType":"Video","IsSynced":true,"SyncCounter":3,"FileName":["a.mp4"]}]})");
  auto meta = SharedUtils::GetMeta();
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->ProjectId, 7);
  EXPECT_EQ(meta->ProjectVersion, "2.1");
  ASSERT_EQ(meta->AdCompleted.size(), 1u);
  EXPECT_EQ(meta->AdCompleted[0].SyncCounter, 3);
  EXPECT_EQ(meta->AdCompleted[0].FileName, std::vector<std::string>{"a.mp4"});

  engine::LogCapture log;
  // Cut off after the key, so it does not parse. The record before it did list Placements for
  // Apple; the false below shows that nothing is kept from the last readable file.
  WriteMeta("{\"ProjectId\":");
  EXPECT_FALSE(SharedUtils::GetMeta());
  EXPECT_FALSE(SharedUtils::IsSynced(SharedUtils::SyncTypes::Placements, "Apple", false));
}

TEST(SyncRecords, ConstructorsStartEmpty) {
  AdComplete ad("Google", "Video", true);
  EXPECT_EQ(ad.SyncCounter, 0);
  EXPECT_TRUE(ad.FileName.empty());
  ProjectMeta meta(3, "1.2");
  EXPECT_TRUE(meta.CheckList.empty());
  // The whole text is compared, which fixes the names of the fields and their order in the file.
  EXPECT_EQ(engine::JsonUtility::ToJson(ProjectComplete("UDP", "IdFetch", true)),
            R"({"Platform":"UDP","SyncType":"IdFetch","IsSynced":true})");
  EXPECT_EQ(VeltoInteractive::EnumName(SharedUtils::SyncTypes::InterstitialVideo), "InterstitialVideo");
  // Ties the number 7 to CPId, so inserting a sync type before it shows up here.
  EXPECT_EQ(VeltoInteractive::EnumFromInt<SharedUtils::SyncTypes>(7), SharedUtils::SyncTypes::CPId);
}

}  // namespace
