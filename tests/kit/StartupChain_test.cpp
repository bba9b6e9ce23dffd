// The whole start-up against the real kit server on a loopback port: the
// project sync, the consent step, the identifier fetch and the network start
// follow each other in that order, with the server's values applied.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "kit/DAZ_Initializer.h"
#include "mediation/ConsentDialogue.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EMSettings.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/DAZSettings.h"
#include "tests/kitserver/Harness.h"
#include "tests/mediation/StartupFixture.h"

namespace {
using VeltoInteractive::DaviRozIda::CampaignType;
using VeltoInteractive::DaviRozIda::DAZ_Initializer;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::Platforms;
namespace BuildSettings = VeltoInteractive::Shared::BuildSettings;

// Fixture for the two region cases. A test calls Start first, since the server and the wrapper are
// null until then, and afterwards steps frames until the awaited log lines or state appear.
class StartupChainTest : public sr_test::StartupTest {
 protected:
  // The region given here is the only setting in which the two tests differ. The settings are
  // written before the components are added, so the start-up finds the server's address and the
  // project in place.
  void Start(kitserver::RegionAnswer region) {
    kitserver::ServerOptions options;
    options.region = region;
    kit = std::make_unique<kitserver::test::Server>(kitserver::test::BaseCatalogue(), options);
    // The port is known only once the server exists, so the server is made first. The slash at the
    // end matters, because the region path is appended to this text as it stands.
    const std::string base = "http://127.0.0.1:" + std::to_string(kit->Port()) + "/";
    BuildSettings::SetKitServerURL(base);
    BuildSettings::SetRegionURL(base + "getconfig/pubvendors");

    DAZSettings& project = DAZSettings::Instance();
    project.ProjectID = 12;
    project.UserSignature = kitserver::test::SignatureOf(12);
    project.Platform = Platforms::Google;
    project.EnableLogs = true;
    EMSettings& mediation = EMSettings::Instance();
    mediation.UserSignature = kitserver::test::SignatureOf(12);
    mediation.Platform = Platforms::Google;
    mediation.MEDKEY_Google.clear();  // only the fetched key can start the network

    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
    engine::GameObject::Create("Initializer")->AddComponent<DAZ_Initializer>();
  }

  std::unique_ptr<kitserver::test::Server> kit;
  DaroRorazarad* wrapper = nullptr;
};

TEST_F(StartupChainTest, OutsideTheEEATheChainRunsThroughInOrder) {
  Start(kitserver::RegionAnswer::OutsideEEA);
  // Waits for the placements as well as for the last step, because the placements line is not in
  // the order checked below. An assertion, since the checks after it need a finished chain.
  ASSERT_TRUE(StepUntil([&] { return Logged("Initializing Analytics !") && Logged("placements fetched"); }));

  const char* order[] = {"DaviRozIda: Project record fetched from server for Project ID: 12 - Platform: Google",
                         "RoroVazevizez: Region Status : NotInEEA",
                         "RoroVazevizez: Initializing Mediation!",
                         "RoroVazevizez: Mediation data fetched from server !",
                         "RoroVazevizez: Requesting Banner.",
                         "RoroVazevizez: Initializing Crosspromo!",
                         "RoroVazevizez: Initializing Analytics !"};
  // Compares neighbours only: seven lines make six pairs, and together these fix the whole order.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    EXPECT_LT(LogIndex(order[i]), LogIndex(order[i + 1])) << order[i] << " / " << order[i + 1];
  // A negative index would still count as earlier than its neighbour, so the order alone would not
  // show that the first line was logged.
  for (const char* line : order) EXPECT_GE(LogIndex(line), 0) << line;

  EXPECT_TRUE(wrapper->IsInitialized);
  // The record's test-ads switch reaches the network before it starts.
  EXPECT_EQ(network.calls.at(1), "SetTestMode(true)");
  // The local key was cleared in Start, so this one came from the server.
  EXPECT_EQ(network.calls.at(2), "Init(google-med-key)");
  const DAZSettings& s = DAZSettings::Instance();
  EXPECT_TRUE(s.EnableTestAds);
  EXPECT_FALSE(s.EnableAdvertisements);
  EXPECT_TRUE(s.EnableCrossPromo);
  // The two campaign fields expect different values, so mixing them up would be noticed.
  EXPECT_EQ(s.CampaignType, CampaignType::UniversalCampaign);
  EXPECT_EQ(s.ReceiveUniversalAds, CampaignType::CategoryCampaign);
  ASSERT_EQ(s.AdPlacement.size(), 2u);
  EXPECT_EQ(s.AdPlacement[1].PlacementName, PlacementNames::LevelFailed);
  EXPECT_EQ(s.AdPlacement[1].PlacementType, PlacementTypes::CrossPromo);
  EXPECT_FALSE(s.AdPlacement[1].Use);
}

TEST_F(StartupChainTest, InTheEEAMediationWaitsForTheDialogue) {
  Start(kitserver::RegionAnswer::InEEA);
  ASSERT_TRUE(StepUntil([&] { return Logged("Region Status : InEEA"); }));
  // Five further frames give mediation the chance to start too early. Without them the check below
  // could pass just because nothing had run yet.
  StepFrames(5);
  EXPECT_FALSE(Logged("Initializing Mediation!"));

  auto& dialogue = *wrapper->_Privacy->_consent;
  // The toggle is set before the click, so the choice is already made when the dialogue is
  // accepted.
  dialogue.PrivacyToggle->SetIsOn(true);
  dialogue.AcceptButton->OnPointerClick();
  ASSERT_TRUE(StepUntil([&] { return wrapper->IsInitialized; }));
  // Consent has to be the very first call, ahead of the network's start.
  EXPECT_EQ(network.calls.front(), "SetConsent(true)");
}

}  // namespace
