// Showing prepared ads: images decoded from the cache into the format's
// textures, views made from the layouts or reused, the next ad requested at
// once, and hiding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "crosspromo/VeltoAdsBanner.h"
#include "crosspromo/VeltoAdsIcon.h"
#include "crosspromo/VeltoAdsNative.h"
#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/storage/Files.h"
#include "mediation/DaroRorazarad.h"
#include "tests/crosspromo/VeltoAdsFixture.h"

namespace crosspromo_test {
namespace {

namespace fs = std::filesystem;

const fs::path kDemo = fs::path(SR_TEST_ASSETS_DIR) / "demo-catalogue";

// Some pixel of the texture is not transparent: an image was decoded into it.
bool Drawn(const engine::Texture2D* texture) {
  // Pixels take four bytes each with alpha last, so the scan starts at index 3 and steps by 4:
  // bytes 3, 7, 11 and so on. A texture with no pixels counts as not drawn.
  const auto pixels = texture->pixels();
  for (std::size_t i = 3; i < pixels.size(); i += 4)
    if (pixels[i] != 0) return true;
  return false;
}

// Layouts of the landscape screen holding nothing but their view.
class VeltoAdsShowTest : public VeltoAdsTest {
 protected:
  // The constructor runs before a test's body, so the layout files are in place by the time
  // BuildTwoGames calls Build. The views made from them have no widgets, which is why these tests
  // look at the fields of ads and of the views, not at texts or buttons.
  VeltoAdsShowTest() : VeltoAdsTest(true) {
    const std::pair<const char*, const char*> layouts[] = {
        {"IconAd", "VeltoAdsIcon"}, {"BannerAd", "VeltoAdsBanner"}, {"NativeAd", "VeltoAdsNative"}};
    for (auto [name, view] : layouts) {
      const fs::path file = AssetsDir() / "Resources/VeltoInteractive/DaroRorazarad/VeltoAds/Prefabs/Landscape" /
                            (std::string(name) + ".json");
      fs::create_directories(file.parent_path());
      engine::Json document{{"name", name}, {"components", {{{"type", view}}}}};
      EXPECT_TRUE(engine::Files::ReplaceAtomically(file, document.dump()));
    }
  }

  // Two sibling games with the demo catalogue's real icons and pictures.
  void BuildTwoGames() {
    for (int project : {2, 4}) {
      const std::string p = std::to_string(project);
      for (const char* file : {"icon.png", "full-1.jpg"})
        server.AddFile(p + "/" + file, *engine::Files::ReadAll(kDemo / p / file));
    }
    // No creative is listed for the banner or the native format, yet the tests below show both:
    // they are filled from the same icon and interstitial pictures.
    Build(ProjectReply({2, 4}, {{2, "Tumble on."}, {4, "Blast the bricks."}}),
          CreativeReply({{2, AdTypes::ICON, "2/icon.png"},
                         {2, AdTypes::INTERSTITIAL, "2/full-1.jpg"},
                         {4, AdTypes::ICON, "4/icon.png"},
                         {4, AdTypes::INTERSTITIAL, "4/full-1.jpg"}}));
  }
};

TEST_F(VeltoAdsShowTest, BannerViewIsReusedAndItsOldIconFreed) {
  BuildTwoGames();
  EMSettings::Instance().enableBannerAd = true;
  ads->RequestBanneAd();
  ASSERT_TRUE(StepUntil([&] { return ads->isBannerAdReady; }));
  // Read before the ad is shown, because ShowBannerAd requests the next one at once and
  // currentBanner may then stand for another game.
  const int first = CurrentProject(ads->BannerAds, ads->currentBanner);
  ads->ShowBannerAd();
  // A Ref turns false once its object is destroyed, so keeping one here lets the test see the old
  // texture go when the second banner is shown.
  engine::Ref<engine::Texture2D> firstIcon = ads->bannerIcon;
  ASSERT_TRUE(firstIcon);
  EXPECT_TRUE(Drawn(firstIcon.get()));
  ASSERT_TRUE(ads->bannerAdPrefab);
  EXPECT_EQ(ads->bannerAdPrefab->appName, "Game " + std::to_string(first));
  EXPECT_FALSE(ads->isBannerAdReady) << "the next banner is being prepared";

  ASSERT_TRUE(StepUntil([&] { return ads->isBannerAdReady; }));
  const int second = CurrentProject(ads->BannerAds, ads->currentBanner);
  ads->ShowBannerAd();
  EXPECT_FALSE(firstIcon) << "the first banner's texture was freed";
  rt.Step();
  // One view after two shows means that the second banner was filled into the first one's view.
  EXPECT_EQ(engine::FindObjectsOfType<VeltoAdsBanner>().size(), 1u);
  EXPECT_EQ(ads->bannerAdPrefab->appName, "Game " + std::to_string(second));
  EXPECT_NE(second, first);
}

TEST_F(VeltoAdsShowTest, NothingIsShownWhileSwitchedOffNotReadyOrMissingFromTheCache) {
  BuildTwoGames();
  // This test has not switched the icon format on or requested an ad yet, so the call must end in
  // the log line and nothing else.
  ads->ShowIconAd();
  EXPECT_TRUE(log.Contains("RoroVazevizez: Icon Ad either not enabled or not ready!"));

  EMSettings::Instance().enableIconAd = true;
  ads->RequestIconAd();
  ASSERT_TRUE(StepUntil([&] { return ads->isIconAdReady; }));
  const int project = CurrentProject(ads->IconAds, ads->currentIcon);
  // The picture goes after the ad was reported ready, so the flag still says yes when ShowIconAd
  // looks for the file.
  fs::remove(DataDir() / std::to_string(project) / "icon.png");
  log.Clear();
  ads->ShowIconAd();
  // A missing file is passed over without a log line. No view is made, and the ready flag and the
  // index stay as they were, so the failed show does not use up the ad.
  EXPECT_THAT(log.Entries(), ::testing::IsEmpty());
  EXPECT_FALSE(ads->iconAdPrefab);
  EXPECT_TRUE(ads->isIconAdReady) << "the same ad stays prepared";
  EXPECT_EQ(ads->currentIcon, 0);
}

TEST_F(VeltoAdsShowTest, InterstitialWaitsForTheGapBeforeAnyOtherCheck) {
  BuildTwoGames();
  // Neither interstitial format was enabled or requested, so a readiness check made first would
  // log its own message. Two gap messages and none of the other kind prove the order.
  ads->ShowInterstitialAd();
  ads->ShowInterstitialVideoAd();
  EXPECT_EQ(log.Count("RoroVazevizez: Cannot show interstitial before 30 seconds !"), 2);
  EXPECT_FALSE(log.Contains("either not enabled or not ready"));
}

TEST_F(VeltoAdsShowTest, HiddenIconIsMadeAfreshAndNativeViewIsPlaced) {
  BuildTwoGames();
  EMSettings::Instance().enableIconAd = true;
  EMSettings::Instance().enableNativeAd = true;
  ads->RequestIconAd();
  ads->RequestNativeAd();
  ASSERT_TRUE(StepUntil([&] { return ads->isIconAdReady && ads->isNativeAdReady; }));

  ads->ShowIconAd();
  engine::Ref<VeltoAdsIcon> first = ads->iconAdPrefab;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->_veltoAds.get(), ads);
  ads->DestroyAd(AdTypes::ICON);
  rt.Step();
  EXPECT_FALSE(first);
  EXPECT_FALSE(ads->icon);
  // The earlier ShowIconAd had already requested the next icon, so no new request is needed after
  // DestroyAd; waiting for the flag is enough.
  ASSERT_TRUE(StepUntil([&] { return ads->isIconAdReady; }));
  ads->ShowIconAd();
  EXPECT_TRUE(ads->iconAdPrefab);

  ads->ShowNativeAdWithPosition(100, 200);
  ASSERT_TRUE(ads->nativeAdPrefab);
  // The two arguments become x and y, and z is 0.
  EXPECT_EQ(ads->nativeAdPrefab->transform()->position(), engine::Vector3(100, 200, 0));
  EXPECT_TRUE(Drawn(ads->nativeAdImage.get()));
  EXPECT_TRUE(Drawn(ads->nativeIcon.get()));
}

TEST_F(VeltoAdsShowTest, TheWrapperFindsTheSystemByItsRegisteredName) {
  auto factory = engine::ComponentRegistry::Find(DaroRorazarad::ICrossPromoAds::ComponentName);
  ASSERT_TRUE(factory);
  // The factory hands over a raw pointer, which the unique_ptr deletes when the test ends. The
  // cast below then proves that the registered class implements the wrapper's interface.
  std::unique_ptr<engine::Component> made(factory());
  EXPECT_TRUE(dynamic_cast<DaroRorazarad::ICrossPromoAds*>(made.get()));
}

}  // namespace
}  // namespace crosspromo_test
