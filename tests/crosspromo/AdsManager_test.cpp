// The ad facade: guard order, fallbacks, the persisted rotation of mixed
// placements and the ads-off flag.
#include "crosspromo/AdsManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/storage/Files.h"
#include "kit/DAZSettings.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "shared/SharedUtils.h"
#include "tests/crosspromo/FakeWrapper.h"
#include "tests/shared/TestDir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using VeltoInteractive::DaviRozIda::AdPlacements;
using VeltoInteractive::DaviRozIda::DAZ_SaveSystem;
using VeltoInteractive::DaviRozIda::SaveData;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::SharedUtils;

class AdsManagerTest : public sr_test::RuntimeTest {
 protected:
  AdsManagerTest() {
    engine::SceneManager::CreateScene("GamePlay");
    SharedUtils::EnableLogs() = true;
    DAZSettings::Instance().EnableAdvertisements = true;
    DAZSettings::Instance().EnableCrossPromo = true;
    SaveData::Instance() = std::make_shared<SaveData>();
    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<crosspromo_test::FakeWrapper>();
  }

  // The messages logged since the last call, without their prefix.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const auto& e : log.Entries()) lines.push_back(e.message.substr(e.message.find(": ") + 2));
    log.Clear();
    return lines;
  }

  crosspromo_test::FakeWrapper* wrapper;
  engine::LogCapture log;
};

TEST_F(AdsManagerTest, ProjectSwitchIsCheckedBeforeThePlacementAndTheWrapper) {
  struct Case {
    bool advertisements;
    bool use;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false, false, {"Ads are turned off for this Project !"}},
      {false, true, {"Ads are turned off for this Project !"}},
      {true, false, {"Ads are turned off for this Placement !"}},
  };
  for (const Case& c : cases) {
    DAZSettings::Instance().EnableAdvertisements = c.advertisements;
    wrapper->initialized = false;
    AdsManager::ShowAds(AdPlacements(c.use, PlacementNames::LevelComplete, PlacementTypes::Network));
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_THAT(wrapper->calls, IsEmpty()) << "no initialisation is started by a refused request";
  }
}

TEST_F(AdsManagerTest, PlacementKindChoosesTheInterstitial) {
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Network));
  EXPECT_THAT(wrapper->calls, ElementsAre("ShowInterstitial"));
  EXPECT_THAT(Lines(), ElementsAre("Show Advertisement Called ----------> Placement Name : LevelComplete"));

  // A cross-promotion interstitial hides the banner.
  wrapper->calls.clear();
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelFailed, PlacementTypes::CrossPromo));
  EXPECT_THAT(wrapper->calls, ElementsAre("ShowCrosspromoInterstitial", "HideBanner"));
  EXPECT_THAT(Lines(), ElementsAre("Hide Banner Called ---------->",
                                   "Show CrossPromo Called ----------> Placement Name : LevelFailed"));

  // One that cannot be shown falls back to the network; the banner stays.
  wrapper->calls.clear();
  wrapper->crosspromoInterstitialShown = false;
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::PauseScreen, PlacementTypes::CrossPromo));
  EXPECT_THAT(wrapper->calls, ElementsAre("ShowCrosspromoInterstitial", "ShowInterstitial"));
  EXPECT_THAT(Lines(), ElementsAre("Show Advertisement Called ----------> Placement Name : PauseScreen"));

  // Another kind shows nothing.
  wrapper->calls.clear();
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::MainMenu, static_cast<PlacementTypes>(7)));
  EXPECT_THAT(wrapper->calls, IsEmpty());
}

TEST_F(AdsManagerTest, MixedPlacementsShowOneCrossPromotionInSixAndPersistTheCounter) {
  std::vector<std::string> shown;
  for (int i = 0; i < 8; ++i) {
    wrapper->calls.clear();
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
    shown.push_back(wrapper->calls.front());
  }
  const std::string cross = "ShowCrosspromoInterstitial", network = "ShowInterstitial";
  EXPECT_THAT(shown, ElementsAre(cross, network, network, network, network, cross, network, network));
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 2);

  // The counter is in the save file.
  SaveData::Instance() = std::make_shared<SaveData>();
  DAZ_SaveSystem::LoadProgress();
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 2);
}

TEST_F(AdsManagerTest, MixedPlacementWithCrossPromotionOffIsANetworkAdAndLeavesTheCounter) {
  DAZSettings::Instance().EnableCrossPromo = false;
  SaveData::Instance()->VeltoAdsConditionalCounter = 5;
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
  EXPECT_THAT(wrapper->calls, ElementsAre("ShowInterstitial"));
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 5);
}

TEST_F(AdsManagerTest, RemoveAdsSilencesPaidAndNativeAdsButNotTheIconOrEvents) {
  SaveData::Instance()->RemoveAds = true;
  wrapper->initialized = false;
  for (PlacementTypes type : {PlacementTypes::Network, PlacementTypes::CrossPromo, PlacementTypes::Both})
    AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, type));
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  AdsManager::ShowCrosspromoNativeAd();
  AdsManager::HideCrosspromoNativeAd();
  EXPECT_THAT(Lines(), IsEmpty());
  EXPECT_THAT(wrapper->calls, IsEmpty()) << "refused before the readiness guard";
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 0);

  wrapper->initialized = true;
  AdsManager::ShowCrosspromoIcon();
  AdsManager::LevelStartEvent(3);
  EXPECT_THAT(wrapper->calls, ElementsAre("ShowCrosspromoIcon", "LevelStartEvent 3"));
}

TEST_F(AdsManagerTest, NotInitialisedWrapperIsStartedAndShowsNothing) {
  wrapper->initialized = false;
  AdsManager::ShowAdvertisement(PlacementNames::LevelComplete);
  EXPECT_THAT(Lines(), ElementsAre("DaroRorazarad Instance Not Initialized !"));
  EXPECT_THAT(wrapper->calls, ElementsAre("Initialize"));
}

TEST_F(AdsManagerTest, IconAndVideoTestTheCrossPromotionSwitchAfterReadiness) {
  DAZSettings::Instance().EnableCrossPromo = false;
  wrapper->initialized = false;
  AdsManager::ShowCrosspromoIcon();
  AdsManager::HideCrosspromoVideo();
  EXPECT_THAT(wrapper->calls, ElementsAre("Initialize", "Initialize"));

  // The native ad tests it first.
  wrapper->calls.clear();
  AdsManager::ShowCrosspromoNativeAd();
  EXPECT_THAT(wrapper->calls, IsEmpty());
}

TEST_F(AdsManagerTest, WithoutAWrapperEveryReadyGuardedCallWarnsOnce) {
  engine::DestroyImmediate(wrapper->gameObject());
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  AdsManager::SceneLoadEvent("GamePlay", 2);
  AdsManager::HideCrosspromoIcon();
  EXPECT_THAT(Lines(), ElementsAre("DaroRorazarad Instance Not Available !", "DaroRorazarad Instance Not Available !",
                                   "DaroRorazarad Instance Not Available !"));
  EXPECT_FALSE(AdsManager::IsRewardVideoAvailable());
}

TEST_F(AdsManagerTest, ForwardsTheOtherRequests) {
  AdsManager::ShowBanner(PlacementNames::MainMenu);
  AdsManager::HideBanner();
  EXPECT_TRUE(AdsManager::IsRewardVideoAvailable());
  AdsManager::ShowRewardedVideo();
  AdsManager::HideCrosspromoIcon();
  AdsManager::ShowCrosspromoVideo();
  AdsManager::HideCrosspromoVideo();
  AdsManager::ShowCrosspromoNativeAd();
  AdsManager::HideCrosspromoNativeAd();
  AdsManager::SceneLoadEvent("MainMenu");
  AdsManager::SceneLoadEvent("GamePlay", 4);
  AdsManager::LevelCompletedEvent(4);
  AdsManager::LevelFailedEvent(5);
  EXPECT_THAT(wrapper->calls,
              ElementsAre("ShowBanner", "HideBanner", "IsRewardedVideoAvailable", "ShowRewardedVideo",
                          "HideCrosspromoIcon", "ShowCrosspromoVideo", "HideCrosspromoVideo", "ShowCrosspromoNativeAd",
                          "HideCrosspromoNativeAd", "SceneLoadEvent MainMenu", "SceneLoadEvent GamePlay 4",
                          "LevelWinEvent 4", "LevelFailedEvent 5"));
  EXPECT_THAT(Lines(), ElementsAre("Show Banner Called ----------> Placement Name : MainMenu",
                                   "Hide Banner Called ---------->", "Rewarded Video Called ----------> Generic",
                                   "Hide Crosspromo Icon Called ---------->", "Show Crosspromo Video Called ---------->",
                                   "Hide Crosspromo Video Called ---------->",
                                   "Show Crosspromo NativeAd Called ---------->",
                                   "Hide Crosspromo NativeAd Called ---------->"));
}

TEST_F(AdsManagerTest, PermanentRemovalHidesTheBannerAndIsSaved) {
  AdsManager::PermenantRemoveAds();
  EXPECT_THAT(wrapper->calls, ElementsAre("HideBanner"));
  SaveData::Instance() = std::make_shared<SaveData>();
  DAZ_SaveSystem::LoadProgress();
  EXPECT_TRUE(SaveData::Instance()->RemoveAds);
}

TEST_F(AdsManagerTest, UnreadSaveFileIsLoadedNotReplaced) {
  SaveData::Instance()->Coins = 321;
  DAZ_SaveSystem::SaveProgress();
  SaveData::Instance().reset();
  AdsManager::ShowAds(AdPlacements(true, PlacementNames::LevelComplete, PlacementTypes::Both));
  ASSERT_TRUE(SaveData::Instance());
  EXPECT_EQ(SaveData::Instance()->Coins, 321);
  EXPECT_EQ(SaveData::Instance()->VeltoAdsConditionalCounter, 1);
}

}  // namespace
