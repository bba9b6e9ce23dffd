// The start-up sync against a loopback server: what is sent, which replies
// are applied over the shipped settings, and that a failing or silent server
// leaves the shipped settings in force without holding up the frames.
#include "kit/DAZ_Initializer.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/DAZSettings.h"
#include "tests/mediation/StartupFixture.h"

namespace {
using VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;
using VeltoInteractive::DaviRozIda::AdPlacements;
using VeltoInteractive::DaviRozIda::CampaignType;
using VeltoInteractive::DaviRozIda::DAZ_Initializer;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::Platforms;
using VeltoInteractive::Shared::SharedUtils;

// The sync makes two requests in turn: the project record first, then the placement table once
// that record has been accepted. Each test scripts the replies on the loopback server, creates the
// initializer, steps frames until an expected log line or request appears, and then reads the
// DAZSettings singleton. An accepted record also starts the mediation wrapper, while a rejected
// one stops the sequence before the second request.
constexpr const char* ProjectPath = "/daz/fetchproject.php";
constexpr const char* PlacementsPath = "/daz/fetchadplacements.php";
constexpr const char* Signature = "kit-signature-0123456789-abcdefghijkl";
// CampaignType 2 is read back as CategoryCampaign and CampaignOverride 1 as BrandCampaign. ShowAds
// and EnableLog equal the fixture's values, so only the other fields prove that the record was
// applied.
constexpr const char* FullRecord =
    R"({"TestAds":true,"ShowAds":false,"ShowCrossPromo":true,"EnableLog":true,"CampaignType":2,"CampaignOverride":1})";
// Use arrives as a number, 1 for on and 0 for off. Neither row is the PauseScreen row that the
// fixture ships, so an applied table cannot be mistaken for the shipped one.
constexpr const char* Table =
    R"({"Data":[{"Placement":"LevelFailed","PlacementType":"CrossPromo","Use":1},)"
    R"({"Placement":"MainMenu","PlacementType":"Both","Use":0}]})";

// Writes a known set of shipped settings into the singleton before each test, so that a changed
// value can only come from a reply. The wrapper exists from the start, but nothing here starts it.
class DAZInitializerTest : public sr_test::StartupTest {
 protected:
  DAZInitializerTest() {
    DAZSettings& s = DAZSettings::Instance();
    s.ProjectID = 12;
    s.UserSignature = Signature;
    s.Platform = Platforms::Google;
    s.EnableLogs = true;
    s.EnableAdvertisements = false;
    s.EnableTestAds = false;
    s.EnableCrossPromo = false;
    s.CampaignType = CampaignType::LocalCampaign;
    s.ReceiveUniversalAds = CampaignType::UniversalCampaign;
    s.AdPlacement = {AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::Network)};
    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
  }

  // Call this after the replies and any changed settings are in place, because the sync begins
  // with the component it creates.
  void StartSync() { engine::GameObject::Create("Initializer")->AddComponent<DAZ_Initializer>(); }

  // Gives a request that should not come a moment to arrive.
  bool NoRequestTo(const std::string& path) {
    // StepUntil returns false when its time runs out, so the negation turns that timeout into
    // success. A passing check therefore takes the full wait, and a request arriving later would
    // go unseen.
    return !StepUntil([&] { return !server.RequestsTo(path).empty(); }, 0.3);
  }

  // The fixture never adds the consent component itself, so finding it on the wrapper's object is
  // the sign that mediation was started.
  bool MediationStarted() const { return wrapper->GetComponent<EM_PrivacyConsent>() != nullptr; }

  DaroRorazarad* wrapper;
};

TEST_F(DAZInitializerTest, FormsCarryTheirFieldsInOrderAndTheStoreByItsOwnName) {
  // UDP is the useful case because two names are in play: the forms must say UDP while the shared
  // data say Google.
  DAZSettings::Instance().Platform = Platforms::UDP;
  server.Answer(ProjectPath, FullRecord);
  server.Answer(PlacementsPath, Table);
  StartSync();
  // The placement table comes last, so once this line is logged both requests have been recorded.
  ASSERT_TRUE(StepUntil([&] { return Logged("Project ad placements fetched from server"); }));

  // Both forms begin with these two fields. Whole bodies are compared, so field order counts, and
  // only the project form carries Version, placed before Platform.
  const std::string identity = std::string("ProjectId=12&Signature=") + Signature;
  ASSERT_EQ(server.RequestsTo(ProjectPath).size(), 1u);
  EXPECT_EQ(server.RequestsTo(ProjectPath)[0].method, "POST");
  EXPECT_EQ(server.RequestsTo(ProjectPath)[0].body,
            identity + "&Version=" + engine::Application::version() + "&Platform=UDP");
  ASSERT_EQ(server.RequestsTo(PlacementsPath).size(), 1u);
  EXPECT_EQ(server.RequestsTo(PlacementsPath)[0].body, identity + "&Platform=UDP");
  EXPECT_TRUE(Logged("DaviRozIda: Project record fetched from server for Project ID: 12 - Platform: UDP"));
  EXPECT_TRUE(Logged("DaviRozIda: Project ad placements fetched from server for Project ID: 12 - Platform: UDP"));
  // The shared data report a UDP build as Google.
  EXPECT_EQ(SharedUtils::Platform(), Platforms::Google);
}

TEST_F(DAZInitializerTest, AnAppliedRecordPublishesItsSwitchesAndStartsTheWrapper) {
  server.Answer(ProjectPath, FullRecord);
  server.Answer(PlacementsPath, Table);
  StartSync();
  ASSERT_TRUE(StepUntil([&] { return Logged("Project ad placements fetched from server"); }));

  const DAZSettings& s = DAZSettings::Instance();
  EXPECT_TRUE(s.EnableTestAds);
  EXPECT_FALSE(s.EnableAdvertisements);
  EXPECT_TRUE(s.EnableCrossPromo);
  EXPECT_TRUE(s.EnableLogs);
  EXPECT_EQ(s.CampaignType, CampaignType::CategoryCampaign);
  EXPECT_EQ(s.ReceiveUniversalAds, CampaignType::BrandCampaign);
  // Read through the shared data rather than the settings object, to show that the switch is
  // published there too.
  EXPECT_TRUE(SharedUtils::TestAds());
  EXPECT_TRUE(MediationStarted());
}

TEST_F(DAZInitializerTest, ARecordWithoutShowAdsTurnsAdsOn) {
  // The fixture ships with ads off, so ads being on afterwards must come from the default for the
  // absent field, not from a value left in place.
  server.Answer(ProjectPath, R"({"TestAds":false,"ShowCrossPromo":false,"EnableLog":true})");
  server.Answer(PlacementsPath, Table);
  StartSync();
  ASSERT_TRUE(StepUntil([&] { return Logged("Project record fetched from server"); }));
  EXPECT_TRUE(DAZSettings::Instance().EnableAdvertisements);
}

// Replies to the project request that must leave the shipped settings alone
// and neither fetch the placements nor start the wrapper.
struct RejectedRecord {
  const char* name;
  // GoogleTest finds this function through the argument's type and prints the case name; otherwise
  // it would dump the raw bytes of the struct.
  friend void PrintTo(const RejectedRecord& c, std::ostream* os) { *os << c.name; }
  const char* body;
  int status;
  // Part of the log line that marks the end of this case; the test waits for it before checking
  // anything.
  const char* logged;
};

// Uses WithParamInterface rather than TestWithParam, since the fixture already derives from the
// GoogleTest base class and a second copy of it would be ambiguous.
class RejectedRecordTest : public DAZInitializerTest, public ::testing::WithParamInterface<RejectedRecord> {};

TEST_P(RejectedRecordTest, LeavesTheShippedSettings) {
  const RejectedRecord& c = GetParam();
  server.Answer(ProjectPath, c.body, c.status);
  // A good table is on offer all the same, so a sync that wrongly carried on would have something
  // to fetch.
  server.Answer(PlacementsPath, Table);
  StartSync();
  ASSERT_TRUE(StepUntil([&] { return Logged(c.logged); })) << c.name;

  EXPECT_FALSE(DAZSettings::Instance().EnableTestAds);
  EXPECT_FALSE(DAZSettings::Instance().EnableAdvertisements);
  EXPECT_TRUE(NoRequestTo(PlacementsPath));
  EXPECT_FALSE(MediationStarted());
  EXPECT_FALSE(Logged("Project record fetched from server"));
}

// Failed is well-formed JSON with status 200, yet the word FAILED inside its note gets it refused.
// Mismatch is not JSON, but it also ends in the refusal message and not the unreadable one, so
// refusal wording takes precedence over parsing. NotJson is cut short, and WrongType has text
// where a boolean belongs.
INSTANTIATE_TEST_SUITE_P(
    Replies, RejectedRecordTest,
    ::testing::Values(
        RejectedRecord{"Failed", R"({"ShowAds":true,"Note":"Project lookup FAILED"})", 200,
                       "DaviRozIda: Project record not synced to server for Project ID: 12 - Platform: Google"},
        RejectedRecord{"Mismatch", "Signature mismatch", 200, "Project record not synced to server"},
        RejectedRecord{"NotJson", "{\"ShowAds\":", 200, "project record from the server cannot be read"},
        RejectedRecord{"WrongType", R"({"ShowAds":"yes"})", 200, "project record from the server cannot be read"},
        RejectedRecord{"ServerError", "oops", 500, "DaviRozIda: HTTP/1.1 500"}),
    [](const auto& test) { return std::string(test.param.name); });

// Replies to the placement request and the table they leave.
struct PlacementReply {
  const char* name;
  friend void PrintTo(const PlacementReply& c, std::ostream* os) { *os << c.name; }
  const char* body;
  // An empty vector is a different outcome from nullopt: the reply was accepted and the table is
  // now empty.
  std::optional<std::vector<AdPlacements>> applied;  // nullopt: the shipped table stays
};

class PlacementReplyTest : public DAZInitializerTest, public ::testing::WithParamInterface<PlacementReply> {};

TEST_P(PlacementReplyTest, AppliesOnlyAWholeReadableTable) {
  const PlacementReply& c = GetParam();
  server.Answer(ProjectPath, FullRecord);
  server.Answer(PlacementsPath, c.body);
  StartSync();
  ASSERT_TRUE(StepUntil([&] { return Logged("Project record fetched from server"); }));
  ASSERT_TRUE(StepUntil([&] { return !server.RequestsTo(PlacementsPath).empty(); }));
  // A rejected table has no common log line to wait for, so this condition never holds and the
  // frames simply run for the whole period, giving the reply time to be handled.
  StepUntil([] { return false; }, 0.3);

  const auto& table = DAZSettings::Instance().AdPlacement;
  // Repeats the row set in the fixture's constructor; change the two together.
  const std::vector<AdPlacements> shipped{AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::Network)};
  const auto& expected = c.applied ? *c.applied : shipped;
  // Stops the test on a size mismatch, because the loop below indexes both tables by the same
  // counter.
  ASSERT_EQ(table.size(), expected.size()) << c.name;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].Use, expected[i].Use) << c.name << " " << i;
    EXPECT_EQ(table[i].PlacementName, expected[i].PlacementName) << c.name << " " << i;
    EXPECT_EQ(table[i].PlacementType, expected[i].PlacementType) << c.name << " " << i;
  }
  EXPECT_EQ(Logged("Project ad placements fetched from server"), c.applied.has_value()) << c.name;
}

// The name LevelFailed must not count as a refusal, and a Use of 7 is on like 1. In UnknownName
// the first row is valid, but the lower-case "levelfailed" matches no placement, so the whole
// table is dropped and the shipped row stays.
INSTANTIATE_TEST_SUITE_P(
    Replies, PlacementReplyTest,
    ::testing::Values(
        PlacementReply{"LevelFailedIsAName", Table,
                       std::vector<AdPlacements>{
                           AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::CrossPromo),
                           AdPlacements(false, PlacementNames::MainMenu, PlacementTypes::Both)}},
        PlacementReply{"AnyNonZeroUseIsOn",
                       R"({"Data":[{"Placement":"LevelComplete","PlacementType":"Network","Use":7}]})",
                       std::vector<AdPlacements>{
                           AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Network)}},
        PlacementReply{"EmptyData", R"({"Data":[]})", std::vector<AdPlacements>{}},
        PlacementReply{"UnknownName",
                       R"({"Data":[{"Placement":"MainMenu","PlacementType":"Both","Use":1},)"
                       R"({"Placement":"levelfailed","PlacementType":"Both","Use":1}]})",
                       std::nullopt},
        PlacementReply{"NoData", R"({"Placements":[]})", std::nullopt},
        PlacementReply{"Invalid", "Invalid signature", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DAZInitializerTest, AnEmptyTableLeavesNoPlacementDefined) {
  server.Answer(ProjectPath, FullRecord);
  server.Answer(PlacementsPath, R"({"Data":[]})");
  StartSync();
  ASSERT_TRUE(StepUntil([&] { return Logged("Project ad placements fetched from server"); }));
  // PauseScreen is the shipped row, so the lookup would still find it if the empty table had been
  // ignored.
  EXPECT_FALSE(DAZSettings::GetPlacementByName(PlacementNames::PauseScreen).has_value());
}

TEST_F(DAZInitializerTest, AnUnassignedProjectSendsNothing) {
  // The value -1 marks a project without an ID. The server still has a good record ready, so the
  // silence comes from the initializer.
  DAZSettings::Instance().ProjectID = -1;
  server.Answer(ProjectPath, FullRecord);
  StartSync();
  StepFrames(2);
  EXPECT_TRUE(Logged("DaviRozIda: Project Id hasn't been assigned. Please sync this project !"));
  EXPECT_TRUE(NoRequestTo(ProjectPath));
  EXPECT_FALSE(MediationStarted());
}

TEST_F(DAZInitializerTest, AServerThatNeverAnswersTimesOutToTheShippedSettings) {
  sr_test::SilentServer silent;
  // The address and the short timeouts must be set before the sync starts. With 0.5 for the whole
  // request, the limit of 5.0 below leaves ample room.
  VeltoInteractive::Shared::BuildSettings::SetKitServerURL(silent.BaseURL());
  engine::WebRequest::SetDefaultTimeouts({.connect = 0.2f, .total = 0.5f});
  StartSync();
  // A request that blocked would pass its whole timeout within one frame and leave this difference
  // close to zero.
  const int startFrame = engine::Time::frameCount();
  ASSERT_TRUE(StepUntil([&] { return log.Contains(engine::LogLevel::Info, "DaviRozIda: "); }, 5.0));
  EXPECT_GT(engine::Time::frameCount() - startFrame, 10);  // the frames went on meanwhile
  EXPECT_FALSE(Logged("Project record fetched from server"));
  EXPECT_FALSE(DAZSettings::Instance().EnableTestAds);
  EXPECT_FALSE(MediationStarted());
}

}  // namespace
