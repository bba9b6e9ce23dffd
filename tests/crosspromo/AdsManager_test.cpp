// The ad facade: guard order, fallbacks, the persisted rotation of mixed
// placements and the ads-off flag, through the mediation wrapper to the
// network (a recording fake) and the cross-promotion system (a fake).
#include "crosspromo/AdsManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/services/FakeAdMediation.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EM_PrivacyConsent.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"
#include "tests/shared/TestDir.h"
#include "tests/support/ReturningPlayer.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using VeltoInteractive::DaviRozIda::AdPlacements;
using VeltoInteractive::DaviRozIda::DAZ_SaveSystem;
using VeltoInteractive::DaviRozIda::SaveData;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::SharedUtils;

// The fixture's base supplies the running engine, and on top of it each test gets a started
// mediation wrapper whose network and cross-promotion side are both fakes. Tests call the static
// AdsManager functions, then read three records: the facade's log lines, the calls that reached
// the network and the calls that reached the cross-promotion system.
class AdsManagerTest : public sr_test::RuntimeTest {
 protected:
  // The settings, the log switch and the save record are reached through static accessors and
  // outlive a single test, so each is set again here. Tests below switch them off or replace them
  // and rely on this constructor rather than on putting them back.
  AdsManagerTest() {
    engine::SceneManager::CreateScene("GamePlay");
    SharedUtils::EnableLogs() = true;
    DAZSettings::Instance().EnableAdvertisements = true;
    DAZSettings::Instance().EnableCrossPromo = true;
    SaveData::Instance() = std::make_shared<SaveData>();
    auto [started, fake] = sr_test::StartMediation();
    wrapper = started;
    crossPromo = fake;
    // Starting the mediation may already have asked things of the network. Those calls are
    // dropped, so that a test can check for an empty or exact list of its own.
    network.calls.clear();
  }

  // The lines the facade logged since the last call, without their prefix.
  std::vector<std::string> FacadeLines() {
    // The prefix "DaviRozIda: " is 12 characters long, which is the 12 cut off below; the two must
    // change together. Lines with other prefixes are left out of the answer, yet the final clear
    // discards them too, so check those before calling this.
    std::vector<std::string> lines;
    for (const auto& e : log.Entries())
      if (e.message.starts_with("DaviRozIda: ")) lines.push_back(e.message.substr(12));
    log.Clear();
    return lines;
  }
  // The kinds of interstitial shown, in order, since the last call.
  std::vector<std::string> Interstitials() {
    // Network calls are listed before cross-promotion calls whatever their real order, so the
    // result is a true sequence only when it is read after every single request. Both records are
    // emptied at the end, banner calls included, so a check on DestroyBanner has to come before
    // this call.
    std::vector<std::string> shown;
    for (const std::string& c : network.calls)
      if (c == "ShowInterstitial()") shown.push_back("network");
    for (const std::string& c : crossPromo->calls)
      if (c == "ShowInterstitialAd") shown.push_back("cross-promotion");
    network.calls.clear();
    crossPromo->calls.clear();
    return shown;
  }

  sr_test::ReturningPlayer recorded;
  // A reference into the member above, so the two must keep this order of declaration.
  engine::services::FakeAdMediation& network = recorded.network;
  // Both pointers are filled by the constructor from what StartMediation returns.
  DaroRorazarad* wrapper;
  crosspromo_test::FakeCrossPromo* crossPromo;
  engine::LogCapture log;
};

TEST_F(AdsManagerTest, ProjectSwitchIsCheckedBeforeThePlacementAndTheWrapper) {
  struct Case {
    bool advertisements;
    bool use;
    std::vector<std::string> lines;
  };
  // The first row has both switches off and expects only the project's line, which proves that the
  // project switch is tested first. The last row turns the project on and so reaches the
  // placement's own switch.
  const Case cases[] = {
      {false, false, {"Ads are turned off for this Project !"}},
      {false, true, {"Ads are turned off for this Project !"}},
      {true, false, {"Ads are turned off for this Placement !"}},
  };
  // With the wrapper marked as not ready, a request that got as far as the readiness guard would
  // begin the consent step and set _Privacy. That makes the guard order visible in the check at
  // the end of the loop.
  wrapper->IsInitialized = false;
  for (const Case& c : cases) {
    DAZSettings::Instance().EnableAdvertisements = c.advertisements;
    AdsManager::ShowAds(AdPlacements(c.use, PlacementNames::LevelComplete, PlacementTypes::Network));
    EXPECT_EQ(FacadeLines(), c.lines);
    EXPECT_FALSE(wrapper->_Privacy) << "no initialisation is started by a refused request";
  }
}

// The steps share one wrapper and build on each other: each reads and thereby empties the records
// before the next request, and the cross-promotion interstitial made unavailable halfway stays so
// until the end.
TEST_F(AdsManagerTest, PlacementKindChoosesTheInterstitial) {
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Network));
  EXPECT_THAT(Interstitials(), ElementsAre("network"));
  EXPECT_THAT(FacadeLines(), ElementsAre("Show Advertisement Called ----------> Placement Name : LevelComplete"));

  // A cross-promotion interstitial hides the banner.
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::CrossPromo));
  // This stands before Interstitials(), which clears the network's calls and would take the banner
  // call with them.
  EXPECT_THAT(network.calls, Contains("DestroyBanner()"));
  EXPECT_THAT(Interstitials(), ElementsAre("cross-promotion"));
  EXPECT_THAT(FacadeLines(), ElementsAre("Hide Banner Called ---------->",
                                         "Show CrossPromo Called ----------> Placement Name : LevelFailed"));

  // One that cannot be shown falls back to the network; the banner stays.
  crossPromo->interstitialReady = false;
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo));
  EXPECT_THAT(network.calls, Not(Contains("DestroyBanner()")));
  EXPECT_THAT(Interstitials(), ElementsAre("network"));
  EXPECT_THAT(FacadeLines(), ElementsAre("Show Advertisement Called ----------> Placement Name : PauseScreen"));

  // Another kind shows nothing.
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::MainMenu, static_cast<PlacementTypes>(7)));
  EXPECT_THAT(Interstitials(), IsEmpty());
}

TEST_F(AdsManagerTest, MixedPlacementsShowOneCrossPromotionInSixAndPersistTheCounter) {
  std::vector<std::string> shown;
  for (int i = 0; i < 8; ++i) {
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
    // Read after every request, because one reading for all eight would list the network's ads
    // first and lose the order in which the kinds took turns.
    for (const std::string& kind : Interstitials()) shown.push_back(kind);
  }
  const std::string cross = "cross-promotion", net = "network";
  EXPECT_THAT(shown, ElementsAre(cross, net, net, net, net, cross, net, net));
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 2);

  // The counter is in the save file.
  SaveData::Instance() = std::make_shared<SaveData>();
  // The record in memory was just replaced by a blank one, so the 2 found after loading can only
  // have come from disk.
  DAZ_SaveSystem::LoadProgress();
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 2);
}

TEST_F(AdsManagerTest, MixedPlacementWithCrossPromotionOffIsANetworkAdAndLeavesTheCounter) {
  DAZSettings::Instance().EnableCrossPromo = false;
  // Starting from 5 instead of 0 lets the test notice a step of the counter as well as a reset to
  // zero.
  SaveData::Instance()->VeltoAdsConditionalCounter = 5;
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
  EXPECT_THAT(Interstitials(), ElementsAre("network"));
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 5);
}

// The wrapper is left not ready on purpose. A call that slipped past the RemoveAds flag would
// reach the readiness guard, which logs a line and starts the consent step, so the empty log and
// the unset _Privacy together show that every call in the first half stopped at the flag.
TEST_F(AdsManagerTest, RemoveAdsSilencesPaidAndNativeAdsButNotTheIcon) {
  SaveData::Instance()->RemoveAds = true;
  wrapper->IsInitialized = false;
  for (PlacementTypes type : {PlacementTypes::Network, PlacementTypes::CrossPromo, PlacementTypes::Both})
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, type));
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  AdsManager::ShowCrosspromoNativeAd();
  AdsManager::HideCrosspromoNativeAd();
  EXPECT_THAT(log.Entries(), IsEmpty());
  EXPECT_FALSE(wrapper->_Privacy) << "refused before the readiness guard";
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 0);
  EXPECT_THAT(network.calls, IsEmpty());
  EXPECT_THAT(crossPromo->calls, IsEmpty());

  // RemoveAds is still set here. Only readiness changes, since the icon does pass through the
  // readiness guard and would otherwise be held up there.
  wrapper->IsInitialized = true;
  AdsManager::ShowCrosspromoIcon();
  EXPECT_THAT(crossPromo->calls, ElementsAre("ShowIconAd"));
}

// ShowAdvertisement is called directly, without the project and placement switches that ShowAds
// tests first. The request that finds the wrapper not ready is not kept for later: it starts the
// initialisation and no interstitial follows.
TEST_F(AdsManagerTest, NotInitialisedWrapperIsStartedAndShowsNothing) {
  wrapper->IsInitialized = false;
  AdsManager::ShowAdvertisement(PlacementNames::LevelComplete);
  EXPECT_THAT(FacadeLines(), ElementsAre("DaroRorazarad Instance Not Initialized !"));
  EXPECT_TRUE(wrapper->_Privacy) << "the consent step, the start of the wrapper's initialisation";
  EXPECT_THAT(Interstitials(), IsEmpty());
}

// With cross-promotion off and the wrapper not ready, _Privacy tells which guard a call met first.
// The icon reaches the readiness guard and sets it, although its own switch is off.
TEST_F(AdsManagerTest, IconAndVideoTestTheCrossPromotionSwitchAfterReadiness) {
  DAZSettings::Instance().EnableCrossPromo = false;
  wrapper->IsInitialized = false;
  AdsManager::ShowCrosspromoIcon();
  EXPECT_TRUE(wrapper->_Privacy);

  // The native ad tests it first.
  wrapper->_Privacy.reset();
  // _Privacy was reset just above, so a value found now would have to come from this call and not
  // from the icon's.
  AdsManager::ShowCrosspromoNativeAd();
  EXPECT_FALSE(wrapper->_Privacy);
  EXPECT_THAT(crossPromo->calls, IsEmpty());
}

TEST_F(AdsManagerTest, WithoutAWrapperEveryReadyGuardedCallWarnsOnce) {
  // The wrapper's object is gone from here on, so the fixture's pointer must not be used in the
  // rest of this test.
  engine::DestroyImmediate(wrapper->gameObject());
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  AdsManager::SceneLoadEvent("GamePlay", 2);
  AdsManager::HideCrosspromoIcon();
  // Three calls of different sorts, a banner, a scene event and an icon removal, give three equal
  // lines, one for each.
  EXPECT_THAT(FacadeLines(),
              ElementsAre("DaroRorazarad Instance Not Available !", "DaroRorazarad Instance Not Available !",
                          "DaroRorazarad Instance Not Available !"));
  // The query has a plain answer even without a wrapper: no video is available.
  EXPECT_FALSE(AdsManager::IsRewardVideoAvailable());
}

TEST_F(AdsManagerTest, ForwardsBannerRewardedVideoAndWidgetRequests) {
  // Set before the query below, which passes on the network's own answer.
  network.rewardedVideoAvailable = true;
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  AdsManager::HideBanner();
  EXPECT_TRUE(AdsManager::IsRewardVideoAvailable());
  AdsManager::ShowRewardedVideo();
  EXPECT_THAT(network.calls, Contains("DisplayBanner()"));
  EXPECT_THAT(network.calls, Contains("DestroyBanner()"));
  EXPECT_THAT(network.calls, Contains("ShowRewardedVideo()"));

  AdsManager::HideCrosspromoIcon();
  AdsManager::ShowCrosspromoVideo();
  AdsManager::HideCrosspromoVideo();
  AdsManager::ShowCrosspromoNativeAd();
  AdsManager::HideCrosspromoNativeAd();
  // Hiding a widget arrives as DestroyAd with the kind of ad, so the exact list checks both the
  // order and that each Hide names its own kind.
  EXPECT_THAT(crossPromo->calls,
              ElementsAre("DestroyAd ICON", "ShowVideoAd", "DestroyAd VIDEO", "ShowNativeAd", "DestroyAd NATIVE"));
  // Nine facade calls leave eight lines, because IsRewardVideoAvailable logs none under the
  // facade's prefix.
  EXPECT_THAT(
      FacadeLines(),
      ElementsAre("Show Banner Called ----------> Placement Name : MainMenu", "Hide Banner Called ---------->",
                  "Rewarded Video Called ----------> Generic", "Hide Crosspromo Icon Called ---------->",
                  "Show Crosspromo Video Called ---------->", "Hide Crosspromo Video Called ---------->",
                  "Show Crosspromo NativeAd Called ---------->", "Hide Crosspromo NativeAd Called ---------->"));
}

TEST_F(AdsManagerTest, PermanentRemovalHidesTheBannerAndIsSaved) {
  AdsManager::PermenantRemoveAds();
  EXPECT_THAT(network.calls, Contains("DestroyBanner()"));
  // A blank record replaces the one in memory, so that the flag checked below is the one read back
  // from the save file.
  SaveData::Instance() = std::make_shared<SaveData>();
  DAZ_SaveSystem::LoadProgress();
  EXPECT_TRUE(SaveData::Instance()->RemoveAds);
}

// The file is written with 321 coins and a counter of 0, then the record in memory is dropped. The
// mixed request needs the counter, so the facade has to load the file first. Had it begun with a
// blank record, the coins would read 0; as it is they stay 321 and the counter moves from 0 to 1.
TEST_F(AdsManagerTest, UnreadSaveFileIsLoadedNotReplaced) {
  SaveData::Instance()->Coins = 321;
  DAZ_SaveSystem::SaveProgress();
  SaveData::Instance().reset();
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
  // An assertion, since the lines below dereference the pointer that was reset above.
  ASSERT_TRUE(SaveData::Instance());
  EXPECT_EQ(SaveData::Instance()->Coins, 321);
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 1);
}

}  // namespace
