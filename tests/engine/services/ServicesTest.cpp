// The outside services: which implementation the game gets, the desktop
// mediation network's loads, panels and events, and the desktop analytics
// file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/services/Analytics.h"
#include "engine/services/Attribution.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/services/DesktopAdMediation.h"
#include "engine/services/DesktopAdPanel.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/Services.h"
#include "engine/ui/Selectable.h"
#include "tests/shared/TestDir.h"

namespace {
using namespace engine;
using namespace engine::services;

// Gives each test a runtime of its own over a fresh temporary folder, so files and installed
// services do not carry over from one test to the next.
class ServicesTest : public ::testing::Test {
 protected:
  // Has to be declared before the runtime: its path is needed to construct the runtime, and since
  // members are destroyed in reverse order, the runtime ends while its data folder still exists.
  sr_test::TempFolder folder;
  Runtime runtime{{.dataDir = folder.path(), .assetsDir = SR_TEST_ASSETS_DIR}};
};

TEST_F(ServicesTest, TheDesktopImplementationsAreTheDefaultAndTestsReplaceThem) {
  EXPECT_NE(dynamic_cast<DesktopAdMediation*>(&Get<AdMediation>()), nullptr);
  EXPECT_NE(dynamic_cast<DesktopAttribution*>(&Get<Attribution>()), nullptr);
  EXPECT_NE(dynamic_cast<DesktopAnalytics*>(&Get<Analytics>()), nullptr);

  // Install hands back the concrete fake, so the test can read its recorded calls while the code
  // under test reaches the same object through Get and the interface.
  auto& ads = Install<FakeAdMediation>();
  auto& attribution = Install<FakeAttribution>();
  EXPECT_EQ(&Get<AdMediation>(), &ads);
  Get<AdMediation>().Init("KEY");
  Get<Attribution>().Connect("ATTRIBUTIONKEY");
  EXPECT_EQ(ads.calls, std::vector<std::string>{"Init(KEY)"});
  EXPECT_EQ(attribution.connectedKeys, std::vector<std::string>{"ATTRIBUTIONKEY"});
}

// A plain test without the fixture, since it needs two runtimes one after the other. Both use the
// same folder, and the first ends with its scope before the second starts; a replacement held
// anywhere outside the runtime would show up in the second.
TEST(Services, EachRuntimeStartsWithItsOwnImplementations) {
  sr_test::TempFolder folder;
  {
    Runtime first({.dataDir = folder.path()});
    Install<FakeAnalytics>();
  }
  Runtime second({.dataDir = folder.path()});
  EXPECT_NE(dynamic_cast<DesktopAnalytics*>(&Get<Analytics>()), nullptr);
}

// The desktop network, driven by frames of 1/60 s, with its events written
// to a journal.
class DesktopAdsTest : public ServicesTest {
 protected:
  // The members below are initialized before this body runs, so the network is installed and the
  // journal exists by the time the listeners capture them.
  DesktopAdsTest() {
    ads.onBannerLoaded.AddListener([this] { journal.push_back("banner loaded"); });
    ads.onBannerLoadFailed.AddListener([this](const std::string& e) { journal.push_back("banner failed: " + e); });
    ads.onInterstitialReady.AddListener([this] { journal.push_back("interstitial ready"); });
    ads.onInterstitialClosed.AddListener([this] { journal.push_back("interstitial closed"); });
    ads.onRewardedVideoAvailabilityChanged.AddListener(
        [this](bool a) { journal.push_back(a ? "rewarded available" : "rewarded unavailable"); });
    ads.onRewardedVideoRewarded.AddListener([this](const std::string& p) { journal.push_back("rewarded: " + p); });
    ads.onRewardedVideoClosed.AddListener([this] { journal.push_back("rewarded closed"); });
    ads.onInterstitialShowFailed.AddListener(
        [this](const std::string& e) { journal.push_back("interstitial show failed: " + e); });
    ads.onRewardedVideoShowFailed.AddListener(
        [this](const std::string& e) { journal.push_back("rewarded show failed: " + e); });
  }
  // Converts seconds to whole frames, rounded to the nearest: 0.4 gives 24 frames and 1.1 gives
  // 66. Without the added half, a product that lands just under a whole number would lose a frame
  // to truncation.
  void Seconds(float s) { runtime.Run(static_cast<int>(s * 60.0f + 0.5f)); }
  // Empties the journal as it returns it, so each check sees only the events since the previous
  // call.
  std::vector<std::string> Take() { return std::exchange(journal, {}); }

  // Initialized after the base class, whose runtime must exist for Install. At 60 frames a second
  // these delays are 30 frames to fill, 60 until the close button and 180 for a whole video; the
  // times in the tests are chosen around them.
  DesktopAdMediation& ads = Install<DesktopAdMediation>(
      DesktopAdSettings{.fillDelay = 0.5f, .closeButtonDelay = 1.0f, .rewardedVideoLength = 3.0f});
  std::vector<std::string> journal;
};

TEST_F(DesktopAdsTest, NothingLoadsBeforeTheNetworkIsStartedWithAKey) {
  ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  ads.LoadInterstitial();
  ads.Init("");
  // Four times the fill delay, so a load that had been queued in spite of the missing key would
  // have reported by now.
  Seconds(2);
  EXPECT_FALSE(ads.initialized());
  EXPECT_TRUE(Take().empty());
}

TEST_F(DesktopAdsTest, ABannerFillsAfterTheDelayAndIsShownHiddenAndDestroyed) {
  ads.SetConsent(true);
  ads.Init("KEY");
  EXPECT_TRUE(ads.consent());
  ads.LoadBanner(BannerSize::Rectangle, BannerPosition::Top);
  // 24 frames, short of the 30 that a fill takes; the 12 frames below bring the total to 36 and
  // pass it.
  Seconds(0.4f);
  EXPECT_FALSE(ads.banner().loaded);
  Seconds(0.2f);
  // No call asked for a rewarded video: the network loads one by itself once it is started, which
  // is why its event appears beside the banner's.
  EXPECT_EQ(Take(), (std::vector<std::string>{"banner loaded", "rewarded available"}));
  EXPECT_TRUE(ads.banner().loaded);
  EXPECT_EQ(ads.banner().size, BannerSize::Rectangle);
  EXPECT_EQ(ads.banner().position, BannerPosition::Top);
  ads.HideBanner();
  EXPECT_FALSE(ads.banner().visible);
  ads.DisplayBanner();
  EXPECT_TRUE(ads.banner().visible);
  ads.DestroyBanner();
  // Displaying after the destroy must not bring the banner back; both flags have to stay false.
  ads.DisplayBanner();
  EXPECT_FALSE(ads.banner().loaded);
  EXPECT_FALSE(ads.banner().visible);
}

TEST_F(DesktopAdsTest, LoadsThatAreNotFilledReportAsTheNetworkDoes) {
  // Switched off before Init, because starting the network also sets off the rewarded video load.
  ads.settings().bannerFills = false;
  ads.settings().interstitialFills = false;
  ads.settings().rewardedVideoFills = false;
  ads.Init("KEY");
  ads.LoadBanner(BannerSize::Smart, BannerPosition::Bottom);
  ads.LoadInterstitial();
  Seconds(3);
  // Only the banner reports a failed load. The exact comparison also proves that the interstitial
  // and the rewarded video stayed silent.
  EXPECT_EQ(Take(), std::vector<std::string>{"banner failed: No fill"});
  EXPECT_FALSE(ads.IsInterstitialReady());
  EXPECT_FALSE(ads.IsRewardedVideoAvailable());
  ads.ShowInterstitial();
  ads.ShowRewardedVideo();
  EXPECT_EQ(ads.panel().kind, AdPanel::Kind::None);
  runtime.Step();
  EXPECT_EQ(Take(), (std::vector<std::string>{"interstitial show failed: No ad to show",
                                              "rewarded show failed: No ad to show"}))
      << "a show that finds nothing ends in its failure";
  // A network that fills again is picked up by the next load, and rewarded
  // videos are retried on their own.
  ads.settings().interstitialFills = ads.settings().rewardedVideoFills = true;
  ads.LoadInterstitial();
  Seconds(1);
  // The interstitial load and the rewarded retry run on separate timings, so their order is left
  // open.
  EXPECT_THAT(Take(), ::testing::UnorderedElementsAre("interstitial ready", "rewarded available"));
}

TEST_F(DesktopAdsTest, OneInterstitialAtATimeInAPanelClosedByItsButton) {
  ads.Init("KEY");
  // Changed after Init but before the first frame, and still in time: no rewarded event reaches
  // the journal, which leaves it to the interstitial alone.
  ads.settings().rewardedVideoFills = false;
  ads.LoadInterstitial();
  // Asks again while the first load is pending. Neither this call nor the one made when the ad is
  // ready may add a second ready event.
  ads.LoadInterstitial();
  Seconds(1);
  ads.LoadInterstitial();  // already ready
  Seconds(1);
  EXPECT_EQ(Take(), std::vector<std::string>{"interstitial ready"});

  ads.ShowInterstitial();
  // Showing uses the ad up at once, before any frame runs.
  EXPECT_FALSE(ads.IsInterstitialReady());
  EXPECT_EQ(ads.panel().kind, AdPanel::Kind::Interstitial);
  Seconds(0.5f);
  EXPECT_FALSE(ads.panel().closeButton);
  // At 30 of the 60 frames the button is not there yet, so the press is refused and the panel
  // stays. The 36 frames that follow bring the total to 66.
  EXPECT_FALSE(ads.PressClose());
  Seconds(0.6f);
  EXPECT_TRUE(ads.panel().closeButton);
  EXPECT_TRUE(ads.PressClose());
  EXPECT_EQ(ads.panel().kind, AdPanel::Kind::None);
  EXPECT_TRUE(Take().empty());  // events arrive with the next frame
  runtime.Step();
  EXPECT_EQ(Take(), std::vector<std::string>{"interstitial closed"});
}

TEST_F(DesktopAdsTest, TheNetworksOwnPanelShowsTheAdAndClosesItWithItsButton) {
  ads.Init("KEY");
  ads.settings().rewardedVideoFills = false;
  ads.LoadInterstitial();
  Seconds(1);
  ads.ShowInterstitial();
  // The panel object is looked up only after a frame has run with the ad showing.
  runtime.Step();
  auto* view = FindObjectOfType<DesktopAdPanel>();
  ASSERT_TRUE(view);
  // Stops the test here if a part is missing, as the lines below dereference them.
  ASSERT_TRUE(view->panel && view->closeButton && view->title && view->detail && view->progress);
  EXPECT_TRUE(view->panel->activeInHierarchy());
  EXPECT_EQ(view->title->text, "Advertisement");
  EXPECT_FALSE(view->closeButton->activeSelf());
  EXPECT_EQ(view->detail->text, "You can close this ad in 1 s");
  Seconds(0.5f);
  // 31 of the 60 frames have run, about 0.52; the tolerance of 0.05 is worth three frames.
  EXPECT_NEAR(view->progress->fillAmount, 0.5f, 0.05f);
  Seconds(0.6f);
  ASSERT_TRUE(view->closeButton->activeSelf());
  view->closeButton->GetComponent<Button>()->OnPointerClick();  // as a press of the button does
  EXPECT_EQ(ads.panel().kind, AdPanel::Kind::None);
  // The panel hides within the click itself, while the closed event waits for the next frame.
  EXPECT_FALSE(view->panel->activeSelf());
  runtime.Step();
  // Looks at the last entry only, because the ready event from the load is still in the journal.
  EXPECT_EQ(Take().back(), "interstitial closed");

  // The same panel plays a rewarded video, kept across a scene load.
  ads.settings().rewardedVideoFills = true;
  SceneManager::CreateScene("Next");
  Seconds(1);
  ads.ShowRewardedVideo();
  runtime.Step();
  // The same object as before the new scene, not a second panel that looks like it.
  EXPECT_EQ(FindObjectOfType<DesktopAdPanel>(), view);
  EXPECT_EQ(view->title->text, "Rewarded video");
  Seconds(3.1f);
  EXPECT_EQ(view->detail->text, "Reward earned! Close to collect it.");
}

// A build that is not live yet sees only test ads, and says so.
TEST_F(DesktopAdsTest, InTestModeItsAdsAndItsLogSayTheyAreTestAds) {
  // Starts capturing before Init, which writes the first of the expected lines.
  LogCapture log;
  ads.SetTestMode(true);
  ads.Init("KEY");
  EXPECT_TRUE(log.Contains("Ad mediation (desktop): started in test mode, consent not given"));
  ads.LoadInterstitial();
  Seconds(1);
  ads.ShowInterstitial();
  runtime.Step();
  auto* view = FindObjectOfType<DesktopAdPanel>();
  ASSERT_TRUE(view && view->title);
  EXPECT_EQ(view->title->text, "Test ad");
  EXPECT_TRUE(log.Contains("Ad mediation (desktop): showing a test interstitial"));
  Seconds(1.1f);
  ASSERT_TRUE(ads.PressClose());
  ads.ShowRewardedVideo();
  runtime.Step();
  EXPECT_EQ(view->title->text, "Test ad: Rewarded video");
  EXPECT_TRUE(log.Contains("Ad mediation (desktop): showing a test rewarded video"));
}

TEST_F(DesktopAdsTest, ARewardedVideoRewardsOnlyWhenWatchedToTheEndAndClosesEitherWay) {
  struct Case {
    float watched;
    std::vector<std::string> events;
  };
  // 3.2 s is 192 frames, past the 180 of the whole video, so the reward comes before the close.
  // 1.5 s is 90 frames: enough for the close button, which appears after 60, but not for the
  // reward.
  const std::vector<Case> cases = {
      {3.2f, {"rewarded unavailable", "rewarded: DefaultRewardedVideo", "rewarded closed"}},
      {1.5f, {"rewarded unavailable", "rewarded closed"}},
  };
  ads.Init("KEY");
  for (const auto& c : cases) {
    // Time for a video to fill: the first one after Init, then the replacement for the one just
    // watched.
    Seconds(1);
    ASSERT_TRUE(ads.IsRewardedVideoAvailable());
    // Discards the availability event, so the comparison below starts with the show.
    Take();
    ads.ShowRewardedVideo();
    EXPECT_EQ(ads.panel().kind, AdPanel::Kind::RewardedVideo);
    Seconds(c.watched);
    EXPECT_EQ(ads.panel().watchedToEnd, c.watched >= 3.0f);
    EXPECT_TRUE(ads.PressClose());
    runtime.Step();
    EXPECT_EQ(Take(), c.events) << c.watched;
  }
  Seconds(1);
  EXPECT_EQ(Take(), std::vector<std::string>{"rewarded available"});
}

TEST_F(DesktopAdsTest, ThePausedNetworkHoldsItsEventsUntilResumed) {
  ads.Init("KEY");
  ads.OnApplicationPause(true);
  Seconds(2);
  EXPECT_TRUE(Take().empty());
  ads.OnApplicationPause(false);
  // One frame is far less than the 30 a fill takes, so the load must have finished during the
  // pause with only its event held back.
  runtime.Step();
  EXPECT_EQ(Take(), std::vector<std::string>{"rewarded available"});
}

TEST_F(ServicesTest, DesktopAttributionCountsConnectedSessions) {
  auto& attribution = Install<DesktopAttribution>();
  attribution.Connect("KEY");
  // An empty key starts no session, while the repeated key counts again, so three calls make two.
  attribution.Connect("");
  attribution.Connect("KEY");
  EXPECT_EQ(attribution.sessions(), 2);
}

// A line that does not parse fails the test and is left out, so the callers' size checks notice it
// too. A file that cannot be opened gives an empty list. EXPECT is used because ASSERT cannot
// return from a function with a result.
std::vector<Json> ReadLines(const std::filesystem::path& path) {
  std::vector<Json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    auto j = ParseJson(line);
    EXPECT_TRUE(j.has_value()) << line;
    if (j) lines.push_back(*j);
  }
  return lines;
}

TEST_F(ServicesTest, DesktopAnalyticsWritesEachEventAsAJsonLineWithATimestamp) {
  Analytics& analytics = Get<Analytics>();
  const auto path = folder.path() / DesktopAnalytics::OutboxFileName;
  analytics.SetProject(12);
  analytics.SetConsent(AnalyticsConsent::Granted);
  analytics.NewDesignEvent("Before:Start");  // dropped
  analytics.Initialize("GAMEKEY123", "SECRETKEY456");
  analytics.NewProgressionEvent(ProgressionStatus::Start, "Level1");
  analytics.NewProgressionEvent(ProgressionStatus::Start, "Level1", "3");
  analytics.NewProgressionEvent(ProgressionStatus::Complete, "7");
  analytics.NewProgressionEvent(ProgressionStatus::Fail, "7");
  analytics.NewDesignEvent("VeltoAds:Displayed:Google:ICON:Road \"Rage\"");
  // Two bytes that are not valid UTF-8. Each is expected back as the replacement character U+FFFD,
  // the bytes EF BF BD, so that the line remains valid JSON.
  analytics.NewDesignEvent(std::string("Bad:\xff\xfe"));

  struct Expected {
    std::string category, status;
    std::vector<std::string> progression;
    std::string eventId;
  };
  const std::vector<Expected> expected = {
      {"progression", "Start", {"Level1"}, ""},
      {"progression", "Start", {"Level1", "3"}, ""},
      {"progression", "Complete", {"7"}, ""},
      {"progression", "Fail", {"7"}, ""},
      {"design", "", {}, "VeltoAds:Displayed:Google:ICON:Road \"Rage\""},
      {"design", "", {}, "Bad:\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  auto lines = ReadLines(path);
  // Must stop the test on a mismatch, since the loop indexes both lists with the same counter.
  ASSERT_EQ(lines.size(), expected.size());
  const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  // Reading with a default makes an absent field compare as empty instead of throwing, so a design
  // event may leave out its status. The nine names read here are also the most a line may hold.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json& line = lines[i];
    EXPECT_TRUE(std::regex_match(line.value("time", ""), stamp)) << line.dump();
    EXPECT_EQ(line.value("category", ""), expected[i].category);
    EXPECT_EQ(line.value("status", ""), expected[i].status);
    EXPECT_EQ(line.value("progression", std::vector<std::string>{}), expected[i].progression);
    EXPECT_EQ(line.value("eventId", ""), expected[i].eventId);
    EXPECT_EQ(line.value("project", 0), 12);
    EXPECT_EQ(line.value("install", ""), dynamic_cast<DesktopAnalytics&>(analytics).installId());
    EXPECT_EQ(line.value("session", "").size(), 32u);
    EXPECT_EQ(line.value("id", "").size(), 32u);
    // Nothing else about the player goes with an event.
    EXPECT_LE(line.size(), 9u) << line.dump();
  }
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // Both keys given to Initialize contain this word and none of the events do, so one search over
  // the raw file shows that neither key was written.
  EXPECT_EQ(all.find("KEY"), std::string::npos);
}

TEST_F(ServicesTest, DesktopAnalyticsWithoutKeysStaysOffAndAppendsToAnEarlierFile) {
  const auto path = folder.path() / DesktopAnalytics::OutboxFileName;
  {
    DesktopAnalytics noKeys;
    // One missing key is enough to keep it off, and the event sent afterwards must not even create
    // the file.
    noKeys.Initialize("GAME", "");
    noKeys.NewDesignEvent("Dropped");
    EXPECT_FALSE(noKeys.initialized());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  for (const char* name : {"First", "Second"}) {
    DesktopAnalytics analytics;
    analytics.Initialize("GAME", "SECRET");
    // Project and consent follow Initialize here, the reverse of the test above; both orders have
    // to work.
    analytics.SetProject(1);
    analytics.SetConsent(AnalyticsConsent::Granted);
    analytics.NewDesignEvent(name);
  }
  auto lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 2u);
  // Two lines with the later event last show that the second object added to the file and did not
  // overwrite it.
  EXPECT_EQ(lines[1].value("eventId", ""), "Second");
}

}  // namespace
