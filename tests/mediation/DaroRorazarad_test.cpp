// The mediation wrapper against the recording network, analytics and
// attribution services and a loopback kit server: the start-up order, the
// store's key, the identifier fetch and its fallback, the interstitial gap on
// real time, the network events and the forwarding to the cross-promotion
// system and the analytics bridge.
#include "mediation/DaroRorazarad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/ConsentDialogue.h"
#include "mediation/EMSettings.h"
#include "mediation/EM_Analytics.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/AdBreak.h"
#include "tests/mediation/StartupFixture.h"

namespace {
using VeltoInteractive::DaroRorazarad::EM_Analytics;
using VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;
using VeltoInteractive::DaroRorazarad::ICrossPromoAds;
using VeltoInteractive::Shared::AdTypes;
using VeltoInteractive::Shared::Platforms;
using VeltoInteractive::Shared::SharedUtils;
namespace BuildSettings = VeltoInteractive::Shared::BuildSettings;
using Calls = std::vector<std::string>;

// The loopback server is both scripted and inspected through this path: tests set its reply here
// and count the requests that reached it.
constexpr const char* IdsPath = "/em/fetchServerAdIds.php";
// Goes into the settings in the fixture and is expected unchanged in the posted form body that
// IdReplyTest compares.
constexpr const char* Signature = "mediation-signature-0123456789-abcdef";

// Stands in for the cross-promotion system under the name the wrapper adds.
class RecordingCrossPromo : public engine::Behaviour, public ICrossPromoAds {
 public:
  SR_COMPONENT_BODY();
  // Holds the actions in call order. The const queries leave no entry, so a test can compare the
  // whole list without counting how often the wrapper asked about readiness.
  Calls calls;
  // Stays false after Initialize(), which just records its call. A test that needs IsInitialized()
  // to answer true sets it by hand.
  bool initialized = false;
  // With these defaults the system reports nothing ready, so a show that depends on readiness is
  // refused until a test raises the matching flag.
  bool interstitialReady = false, interstitialVideoReady = false, nativeReady = false, nativeVideoReady = false;

  void Initialize() override { calls.push_back("Initialize"); }
  bool IsInitialized() const override { return initialized; }
  bool IsInterstitialAdReady() const override { return interstitialReady; }
  bool IsInterstitialVideoAdReady() const override { return interstitialVideoReady; }
  bool IsNativeAdReady() const override { return nativeReady; }
  bool IsNativeVideoAdReady() const override { return nativeVideoReady; }
  void ShowIconAd() override { calls.push_back("ShowIconAd"); }
  void ShowBannerAd() override { calls.push_back("ShowBannerAd"); }
  void ShowInterstitialAd() override { calls.push_back("ShowInterstitialAd"); }
  void ShowInterstitialVideoAd() override { calls.push_back("ShowInterstitialVideoAd"); }
  void ShowVideoAd() override { calls.push_back("ShowVideoAd"); }
  void ShowVideoWithPosition(float x, float y) override { calls.push_back(Positioned("ShowVideoWithPosition", x, y)); }
  void ShowNativeAd() override { calls.push_back("ShowNativeAd"); }
  void ShowNativeAdWithPosition(float x, float y) override {
    calls.push_back(Positioned("ShowNativeAdWithPosition", x, y));
  }
  void ShowNativeVideoAd() override { calls.push_back("ShowNativeVideoAd"); }
  void DestroyAd(AdTypes adType) override { calls.push_back("DestroyAd(" + VeltoInteractive::EnumName(adType) + ")"); }

 private:
  // Cuts the coordinates to whole numbers to keep the text stable: 3.0f and 4.0f become "(3,4)". A
  // fraction would be lost, so tests pass whole positions.
  static std::string Positioned(const char* call, float x, float y) {
    return std::string(call) + "(" + std::to_string(int(x)) + "," + std::to_string(int(y)) + ")";
  }
};
// The start-up finds the component by this registered name rather than by type, so the string has
// to match the one the wrapper adds. Otherwise CrossPromo() would have nothing to return.
SR_COMPONENT_NAME(RecordingCrossPromo, "VeltoAds");

class WrapperTest : public sr_test::StartupTest {
 protected:
  // Fills the settings before the component is added, so whatever the wrapper reads while it is
  // being created already sees them. Single tests then override fields on the same shared settings
  // instance before they start the wrapper.
  WrapperTest() {
    EMSettings& s = EMSettings::Instance();
    s.UserSignature = Signature;
    s.Platform = Platforms::Google;
    // The gap tests are built around this value: they step 29.5 seconds, expect a refusal, then
    // step one second more and expect the show to be allowed.
    s.AdDelay = 30.0f;
    // The two stores get different keys so that the recorded Init(...) call tells which one was
    // chosen.
    s.MEDKEY_Google = "google-key";
    s.MEDKEY_Apple = "apple-key";
    s.BannerSize = VeltoInteractive::DaroRorazarad::BannerSizes::SMART;
    s.BannerPosition = EMSettings::BannerPositionBottom;
    s.Validation = false;
    // The accessor returns a reference, so this sets the shared value. It comes back as
    // ProjectId=12 in the identifier request and as the project the analytics service is told.
    SharedUtils::ProjectID() = 12;
    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
  }

  // The network started and the rest of the start-up behind it.
  void StartNetwork() {
    // Enters the start-up behind the consent step and the identifier fetch, so no server reply is
    // needed and the network has its calls by the time this returns. They are cleared afterwards,
    // which leaves a test with just the calls it causes itself.
    wrapper->InitializeMediation();
    network.calls.clear();
  }
  // Null until the start-up has added the system, so tests call StartNetwork() or
  // InitializeMediation() before they use the result. ForwardingTest keeps the pointer, the others
  // look it up again.
  RecordingCrossPromo* CrossPromo() const { return wrapper->GetComponent<RecordingCrossPromo>(); }
  // Counts sixty frames to the second and drops a partial frame: 29.5 seconds are 1770 frames, 0.5
  // seconds are 30.
  void StepSeconds(float seconds) { StepFrames(static_cast<int>(seconds * 60.0f)); }

  // Belongs to its game object; the fixture just points at it.
  DaroRorazarad* wrapper;
};

TEST_F(WrapperTest, ASecondWrapperDestroysItsOwnObject) {
  auto* second = engine::GameObject::Create("Another")->AddComponent<DaroRorazarad>();
  // Gives the engine a frame to remove the duplicate's object before the lookup by name. The
  // pointer to the second component must not be followed after this.
  StepFrames(1);
  EXPECT_EQ(DaroRorazarad::Instance(), wrapper);
  EXPECT_EQ(engine::GameObject::Find("Another"), nullptr);
  (void)second;
}

struct NetworkStart {
  const char* name;
  // Lets the test framework print a failing case by its name instead of dumping the bytes of the
  // struct.
  friend void PrintTo(const NetworkStart& c, std::ostream* os) { *os << c.name; }
  Platforms platform;
  // The stored answer as an integer. 1 counts as a yes, while the rows with 0 and 2 both expect
  // SetConsent(false).
  int storedConsent;
  bool validation;
  bool testAds;
  // The complete sequence of network calls. It is compared as a whole, so an extra, missing or
  // reordered call fails the case.
  Calls calls;
};

// Builds on the same fixture, so a row states what differs from the settings made there and the
// rest stays as the constructor left it.
class NetworkStartTest : public WrapperTest, public ::testing::WithParamInterface<NetworkStart> {};

TEST_P(NetworkStartTest, StartsWithTheStoreKeyAfterTheConsentFlag) {
  const NetworkStart& c = GetParam();
  EMSettings::Instance().Platform = c.platform;
  EMSettings::Instance().Validation = c.validation;
  SharedUtils::TestAds() = c.testAds;
  // Has to be stored before the start: the wrapper reads the answer during InitializeMediation()
  // and passes it to the network ahead of Init.
  engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey, c.storedConsent);
  wrapper->InitializeMediation();

  // No frame is stepped before this check, so it also pins that the network start happens within
  // the call and does not wait for a later update.
  EXPECT_EQ(network.calls, c.calls);
  EXPECT_TRUE(wrapper->IsInitialized);
  EXPECT_EQ(wrapper->ConsentGiven, c.storedConsent == 1);
  ASSERT_NE(CrossPromo(), nullptr);
  EXPECT_EQ(CrossPromo()->calls, Calls{"Initialize"});
  EXPECT_NE(wrapper->_Analytics.get(), nullptr);
  // One connection with the build's own key. A second connect during the start-up would add an
  // entry and fail the comparison.
  EXPECT_EQ(attribution.connectedKeys, Calls{std::string(BuildSettings::AttributionKey())});
  // The log stands in for an order that spans several services: the interstitial request comes
  // first, then the cross-promotion system, then analytics.
  EXPECT_LT(LogIndex("Requesting Interstitial."), LogIndex("Initializing Crosspromo!"));
  EXPECT_LT(LogIndex("Initializing Crosspromo!"), LogIndex("Initializing Analytics !"));
}

// Amazon and UDP expect the Google key, so Apple is the one store here with a key of its own. The
// first row switches validation on, which puts ValidateIntegration() between the test mode and
// Init; the other rows prove that it is left out. The lambda at the end turns the row's name into
// the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Stores, NetworkStartTest,
    ::testing::Values(
        NetworkStart{"Google", Platforms::Google, 1, true, false,
                     {"SetConsent(true)", "SetTestMode(false)", "ValidateIntegration()", "Init(google-key)",
                      "LoadBanner(Smart, Bottom)", "LoadInterstitial()"}},
        NetworkStart{"GoogleTestAds", Platforms::Google, 1, false, true,
                     {"SetConsent(true)", "SetTestMode(true)", "Init(google-key)", "LoadBanner(Smart, Bottom)",
                      "LoadInterstitial()"}},
        NetworkStart{"Amazon", Platforms::Amazon, 0, false, false,
                     {"SetConsent(false)", "SetTestMode(false)", "Init(google-key)", "LoadBanner(Smart, Bottom)",
                      "LoadInterstitial()"}},
        NetworkStart{"UDP", Platforms::UDP, 2, false, false,
                     {"SetConsent(false)", "SetTestMode(false)", "Init(google-key)", "LoadBanner(Smart, Bottom)",
                      "LoadInterstitial()"}},
        NetworkStart{"Apple", Platforms::Apple, 1, false, true,
                     {"SetConsent(true)", "SetTestMode(true)", "Init(apple-key)", "LoadBanner(Smart, Bottom)",
                      "LoadInterstitial()"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WrapperTest, InitializeAddsOneConsentStepHoweverOftenItIsCalled) {
  // No frame is stepped between the calls, so a guard that took effect on a later update would be
  // too late and leave three steps on the object.
  for (int i = 0; i < 3; ++i) wrapper->Initialize();
  std::vector<EM_PrivacyConsent*> steps;
  wrapper->gameObject()->GetComponents(steps);
  EXPECT_EQ(steps.size(), 1u);
  EXPECT_EQ(wrapper->_Privacy.get(), steps.front());
}

TEST_F(WrapperTest, WithoutAKeyEveryClosedDialogueStartsTheRestAgain) {
  // Emptied after the fixture filled it, on the shared settings instance. Without a key the
  // network start gives up, so IsInitialized stays false, and that is what lets a later close of
  // the dialogue run the start-up again.
  EMSettings::Instance().MEDKEY_Google.clear();
  // Outside the consent region the start-up goes on without a click, which is why the test can
  // wait for the analytics bridge right away.
  server.Answer("/region", R"({"is_request_in_eea_or_unknown":false})");
  wrapper->Initialize();
  // Replies travel through a real loopback server, so the number of frames is not fixed and the
  // test waits for a condition instead.
  ASSERT_TRUE(StepUntil([&] { return wrapper->_Analytics.get() != nullptr; }));

  EXPECT_FALSE(wrapper->IsInitialized);
  EXPECT_TRUE(Logged("RoroVazevizez: Mediation key is empty. Aborting initialization !"));
  EXPECT_TRUE(network.calls.empty());
  // The missing key stops the network alone; cross-promotion and analytics start all the same.
  EXPECT_NE(CrossPromo(), nullptr);

  wrapper->HideConsentDialogue();
  // The request count rises before the start-up behind it has finished, so the wait also asks for
  // the second analytics line. The first request and line come from Initialize(), the second from
  // the closed dialogue.
  ASSERT_TRUE(StepUntil(
      [&] { return server.RequestsTo(IdsPath).size() == 2 && log.Count("Initializing Analytics !") == 2; }));
  std::vector<EM_Analytics*> bridges;
  wrapper->gameObject()->GetComponents(bridges);
  std::vector<RecordingCrossPromo*> systems;
  wrapper->gameObject()->GetComponents(systems);
  // An assertion rather than an expectation, because back() below needs a non-empty list.
  ASSERT_EQ(bridges.size(), 2u);
  EXPECT_EQ(systems.size(), 2u);
  // The repeated start adds new components beside the old ones, and the wrapper's references move
  // on to the latest pair.
  EXPECT_EQ(wrapper->_Analytics.get(), bridges.back());
  EXPECT_EQ(wrapper->_VeltoAds.get(), systems.back());
  EXPECT_TRUE(network.calls.empty());
}

// The menu's Privacy button pressed and its dialogue closed while the
// identifier fetch is still on its way: the start-up already running is the
// only one.
TEST_F(WrapperTest, TheDialogueClosedAgainDuringASlowFetchStartsNothingTwice) {
  // Inside the consent region the dialogue has to be answered first, which gives the test a real
  // dialogue to press buttons on.
  server.Answer("/region", R"({"is_request_in_eea_or_unknown":true})");
  // The last argument holds the reply back, so the steps below fall into the time when the fetch
  // is pending. "No Data" leaves the shipped key in use, hence the google-key expected further
  // down.
  server.Answer(IdsPath, "No Data", 200, 1.0);
  wrapper->Initialize();
  // Both parts are checked because the consent step exists before its dialogue does; following the
  // pointer too early would read through null.
  ASSERT_TRUE(StepUntil([&] { return wrapper->_Privacy && wrapper->_Privacy->_consent; }));
  auto& dialogue = *wrapper->_Privacy->_consent;
  // The toggle is switched on before Accept is pressed, and this first answer is what sends the
  // identifier request awaited below.
  dialogue.PrivacyToggle->SetIsOn(true);
  dialogue.AcceptButton->OnPointerClick();
  ASSERT_TRUE(StepUntil([&] { return server.RequestsTo(IdsPath).size() == 1; }));

  // From here the dialogue is closed once by its own button and once through the wrapper, with
  // another Initialize() in between. These are routes that could begin a second start-up while the
  // network is not yet initialized.
  wrapper->ShowConsentDialogue();
  dialogue.CloseButton->OnPointerClick();
  wrapper->Initialize();
  wrapper->ShowConsentDialogue();
  wrapper->HideConsentDialogue();
  ASSERT_TRUE(StepUntil([&] { return wrapper->_Analytics.get() != nullptr; }));
  // Half a second more after the first start-up is through, so that a second one would have time
  // to show up in the counts.
  StepFrames(30);

  EXPECT_EQ(server.RequestsTo(IdsPath).size(), 1u);
  // The request count alone would miss a start that skipped the fetch, so the log line and the
  // Init call are counted as well.
  EXPECT_EQ(log.Count("Initializing Mediation!"), 1);
  EXPECT_EQ(std::ranges::count(network.calls, std::string("Init(google-key)")), 1);
  std::vector<RecordingCrossPromo*> systems;
  wrapper->gameObject()->GetComponents(systems);
  std::vector<EM_Analytics*> bridges;
  wrapper->gameObject()->GetComponents(bridges);
  EXPECT_EQ(systems.size(), 1u);
  EXPECT_EQ(bridges.size(), 1u);

  // Each network event reaches the wrapper once.
  int rewarded = 0;
  DaroRorazarad::OnRewardedVideoCompleted().AddListener([&] { ++rewarded; });
  // Drops the start-up's calls so that the comparison below sees just the reaction to the two
  // events.
  network.calls.clear();
  network.onInterstitialClosed.Invoke();
  network.onRewardedVideoRewarded.Invoke("DefaultRewardedVideo");
  // A doubled subscription would ask for the next interstitial twice and raise the reward to 2.
  EXPECT_EQ(network.calls, Calls{"LoadInterstitial()"});
  EXPECT_EQ(rewarded, 1);
}

// Replies of the identifier fetch: what is logged and which key the network
// then starts with (the shipped one unless the reply was applied).
struct IdReply {
  const char* name;
  friend void PrintTo(const IdReply& c, std::ostream* os) { *os << c.name; }
  // The raw reply text. Several rejected replies arrive with status 200, so the wrapper has to
  // judge the text as well as the status.
  const char* body;
  int status;
  const char* logged;
  const char* key;
  // The banner call expected after Init, which shows whether the size and position from the reply
  // were applied or the shipped ones kept.
  const char* banner;
};

class IdReplyTest : public WrapperTest, public ::testing::WithParamInterface<IdReply> {};

TEST_P(IdReplyTest, TheNetworkStartsWhateverTheReply) {
  const IdReply& c = GetParam();
  server.Answer(IdsPath, c.body, c.status);
  // Starts at the step behind the consent: the request goes out first and the network starts once
  // the reply is in, whatever it says.
  wrapper->StartMediation();
  // The network start runs within one call, so as soon as the first entry is seen the later ones
  // read by index below are there too.
  ASSERT_TRUE(StepUntil([&] { return !network.calls.empty(); })) << c.name;

  EXPECT_TRUE(Logged(c.logged)) << c.name;
  // Entries 0 and 1 are SetConsent and SetTestMode. The fixture keeps validation off; with it on,
  // ValidateIntegration() would sit here and push Init to index 3.
  EXPECT_EQ(network.calls[2], std::string("Init(") + c.key + ")") << c.name;
  EXPECT_EQ(network.calls[3], c.banner) << c.name;
  EXPECT_LT(LogIndex("Initializing Mediation!"), LogIndex("Fetching mediation data from server !"));
  const auto requests = server.RequestsTo(IdsPath);
  ASSERT_EQ(requests.size(), 1u);
  // Pins the names and the order of the form fields, filled from the fixture's signature, project
  // 12 and store.
  EXPECT_EQ(requests[0].body, std::string("Signature=") + Signature + "&ProjectId=12&Platform=Google");
}

// The usable reply is two JSON documents on separate lines. The first carries the banner: size 3
// and position 1 become LoadBanner(Banner, Top). The second carries the key, whose surrounding
// blanks are trimmed, so " fetched-key " starts the network as Init(fetched-key). A single line,
// even when it is valid JSON, counts as unreadable and the shipped key and banner remain.
INSTANTIATE_TEST_SUITE_P(
    Replies, IdReplyTest,
    ::testing::Values(
        IdReply{"Applied",
                "{\"Data\":[{\"Platform\":\"Google\",\"BannerSize\":3,\"BannerPosition\":1}]}\n"
                "{\"Data\":[{\"Platform\":\"Google\",\"Network\":\"ISKey\",\"AdKey\":\" fetched-key \"}]}",
                200, "RoroVazevizez: Mediation data fetched from server !", "fetched-key", "LoadBanner(Banner, Top)"},
        IdReply{"Invalid", "Invalid signature for this project", 200,
                "RoroVazevizez: Invalid signature for this project", "google-key", "LoadBanner(Smart, Bottom)"},
        IdReply{"Failed", "Project lookup Failed", 200, "RoroVazevizez: Project lookup Failed", "google-key",
                "LoadBanner(Smart, Bottom)"},
        IdReply{"NoData", "No Data", 200,
                "RoroVazevizez: Mediation data is not available on the server for this project!", "google-key",
                "LoadBanner(Smart, Bottom)"},
        IdReply{"ServerError", "busy", 503, "RoroVazevizez: HTTP/1.1 503", "google-key", "LoadBanner(Smart, Bottom)"},
        IdReply{"OneLine", "{\"Data\":[]}", 200, "RoroVazevizez: Mediation data from the server could not be read !",
                "google-key", "LoadBanner(Smart, Bottom)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WrapperTest, AnInvalidIdentifierReplyIsNotReportedAsMissingData) {
  server.Answer(IdsPath, "Invalid signature");
  wrapper->StartMediation();
  ASSERT_TRUE(StepUntil([&] { return !network.calls.empty(); }));
  // IdReplyTest checks that the right message is present; this one checks that the message about
  // missing data is not logged along with it.
  EXPECT_FALSE(Logged("Mediation data is not available"));
}

TEST_F(WrapperTest, InterstitialsKeepTheirGapOnRealTime) {
  engine::Time::SetTimeScale(0.01f);  // a paused game does not stretch the gap
  StartNetwork();
  // Marks the network's interstitial as loaded, so the refusal below can come from the gap alone.
  // The next line does the same for the cross-promotion system.
  network.onInterstitialReady.Invoke();
  CrossPromo()->interstitialReady = true;

  // Stops half a second short of the 30 seconds, and the later step goes half a second past them,
  // which keeps frame rounding away from the limit. At this time scale the game's own clock moves
  // by about 0.3 seconds meanwhile.
  StepSeconds(29.5f);
  EXPECT_FALSE(wrapper->ShowInterstitial());
  EXPECT_TRUE(Logged("RoroVazevizez: Cannot show interstitial before 30 seconds !"));
  EXPECT_FALSE(DaroRorazarad::CanShowAd());
  StepSeconds(1.0f);
  EXPECT_TRUE(DaroRorazarad::CanShowAd());
  EXPECT_TRUE(wrapper->ShowInterstitial());
  // The refused attempt above left no trace here: within the gap the wrapper neither shows nor
  // asks for a load.
  EXPECT_EQ(network.calls, Calls{"ShowInterstitial()"});

  // A closed network interstitial starts the gap again and asks for the next one.
  network.onInterstitialClosed.Invoke();
  EXPECT_EQ(network.calls.back(), "LoadInterstitial()");
  // The cross-promotion interstitial is ready, so it is refused because both kinds share one gap,
  // restarted by the network's close.
  EXPECT_FALSE(wrapper->ShowCrosspromoInterstitial());
  EXPECT_TRUE(Logged("RoroVazevizez: Cannot show crosspromo interstitial before 30 seconds !"));
  // The single entry is Initialize from the start-up, so the refused show did not reach the
  // system.
  EXPECT_TRUE(CrossPromo()->calls.size() == 1);
  StepSeconds(30.5f);
  EXPECT_TRUE(wrapper->ShowCrosspromoInterstitial());
  EXPECT_EQ(CrossPromo()->calls.back(), "ShowInterstitialAd");

  // So does a closed cross-promotion interstitial.
  wrapper->ResetAdTimer();
  // The network's interstitial is now the one held back, this time by the reset rather than by its
  // own close.
  EXPECT_FALSE(wrapper->ShowInterstitial());
  StepSeconds(29.5f);
  EXPECT_FALSE(DaroRorazarad::CanShowAd());
  StepSeconds(1.0f);
  EXPECT_TRUE(DaroRorazarad::CanShowAd());
}

TEST_F(WrapperTest, AShowWithNothingLoadedAsksTheNetworkToLoad) {
  StartNetwork();
  // Opens the gap by hand. Without this the show would be refused for its timing and would not get
  // as far as requesting a load.
  wrapper->canShowAd = true;
  EXPECT_FALSE(wrapper->ShowInterstitial());
  EXPECT_EQ(network.calls, Calls{"LoadInterstitial()"});

  network.calls.clear();
  wrapper->ShowBanner();
  // The extra parentheses keep the commas inside the braces from being read as separate macro
  // arguments.
  EXPECT_EQ(network.calls, (Calls{"LoadBanner(Smart, Bottom)", "LoadBanner(Smart, Bottom)"}));
}

TEST_F(WrapperTest, ALoadedBannerIsHeldHiddenUntilShown) {
  StartNetwork();
  int raised = 0;
  DaroRorazarad::OnBannerAdLoaded().AddListener([&] { ++raised; });
  // Loading alone must not put the banner on the screen: the wrapper answers this event with
  // HideBanner() and then counts the banner as available.
  network.onBannerLoaded.Invoke();
  EXPECT_EQ(raised, 1);
  EXPECT_TRUE(wrapper->IsBannerAvailable());
  wrapper->ShowBanner();
  wrapper->HideBanner();
  // The first call comes from the load event and the second from ShowBanner(). HideBanner() makes
  // the last two: it gives the banner up and requests a new one, so none counts as loaded until
  // the next load event.
  EXPECT_EQ(network.calls, (Calls{"HideBanner()", "DisplayBanner()", "DestroyBanner()", "LoadBanner(Smart, Bottom)"}));
  EXPECT_FALSE(wrapper->isBannerLoaded);

  network.onBannerLoadFailed.Invoke("no fill");
  EXPECT_TRUE(Logged("RoroVazevizez: Banner Failed to load: no fill"));
}

TEST_F(WrapperTest, ARewardedVideoIsShownOnlyWhenAvailableAndReportsItsReward) {
  StartNetwork();
  int rewarded = 0;
  DaroRorazarad::OnRewardedVideoCompleted().AddListener([&] { ++rewarded; });
  // Nothing is available yet. Unlike an interstitial, a refused rewarded video does not ask the
  // network to load one.
  wrapper->ShowRewardedVideo();
  EXPECT_TRUE(network.calls.empty());
  // The fake's own answer and the event are set together so that they agree, whichever of the two
  // the wrapper consults. The event is what updates the wrapper's flag.
  network.rewardedVideoAvailable = true;
  network.onRewardedVideoAvailabilityChanged.Invoke(true);
  EXPECT_TRUE(wrapper->isRewardedVideoAvailable);
  wrapper->ShowRewardedVideo();
  EXPECT_EQ(network.calls, Calls{"ShowRewardedVideo()"});
  network.onRewardedVideoRewarded.Invoke("DefaultRewardedVideo");
  EXPECT_EQ(rewarded, 1);
  EXPECT_TRUE(Logged("RoroVazevizez: RewardedVideo completed."));
}

// The network's full-screen ads hold game time and sound from their show to
// their close or failure, whatever the time scale was: normal play, a paused
// game, the consent dialogue's.
TEST_F(WrapperTest, TheNetworksFullScreenAdsStopTheGameUntilTheyCloseOrFail) {
  using VeltoInteractive::Shared::AdBreak;
  StartNetwork();
  network.onInterstitialReady.Invoke();
  network.rewardedVideoAvailable = true;
  int closed = 0;
  DaroRorazarad::OnRewardedVideoClosed().AddListener([&] { ++closed; });
  // Besides the two answers from the network, an ad can also lose its scene before either arrives.
  enum class Ending { Closed, ShowFailed, SceneChange };
  const float scales[] = {1.0f, 0.01f, 0.001f};
  for (bool rewarded : {false, true})
    for (float scale : scales)
      for (Ending ending : {Ending::Closed, Ending::ShowFailed, Ending::SceneChange}) {
        SCOPED_TRACE(std::string(rewarded ? "rewarded video" : "interstitial") + " at " + std::to_string(scale) +
                     ", ending " + std::to_string(static_cast<int>(ending)));
        // Set before the show, because this is the value the break has to remember and give back.
        // Restoring a fixed 1.0 would pass the first scale and fail at 0.01 and 0.001.
        engine::Time::SetTimeScale(scale);
        // Renewed for each round, since a closed interstitial restarts the gap and uses up the
        // loaded ad. Otherwise the next show would be refused.
        wrapper->canShowAd = true;
        wrapper->isInterstitialLoaded = true;
        closed = 0;
        if (rewarded) {
          wrapper->ShowRewardedVideo();
        } else {
          ASSERT_TRUE(wrapper->ShowInterstitial());
        }
        // Checked before a frame is stepped: time and sound have to stop within the show call
        // itself.
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        EXPECT_EQ(engine::AudioListener::volume(), 0.0f);
        // Frames still run while game time stands still, so this shows that no update lifts the
        // hold before the ad ends.
        StepSeconds(0.5f);
        EXPECT_EQ(engine::Time::timeScale(), 0.0f);
        switch (ending) {
          case Ending::Closed:
            rewarded ? network.onRewardedVideoClosed.Invoke() : network.onInterstitialClosed.Invoke();
            break;
          case Ending::ShowFailed:
            rewarded ? network.onRewardedVideoShowFailed.Invoke("expired")
                     : network.onInterstitialShowFailed.Invoke("expired");
            break;
          case Ending::SceneChange:
            // A new scene has to end the break without an event from the network, or the next
            // scene would begin frozen and silent.
            engine::SceneManager::CreateScene("Next");
            break;
        }
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), scale);
        EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 1.0f);
        EXPECT_FALSE(AdBreak::IsOn());
        // A rewarded video reports its close after a failed show too, so code waiting for it can
        // go on. At this point a scene change has reported nothing, and interstitials do not raise
        // this event.
        EXPECT_EQ(closed, rewarded && ending != Ending::SceneChange ? 1 : 0);
        // The network's close arrives after the scene change already ended the break. It must
        // leave the restored scale as it is.
        if (ending == Ending::SceneChange)
          rewarded ? network.onRewardedVideoClosed.Invoke() : network.onInterstitialClosed.Invoke();
        EXPECT_FLOAT_EQ(engine::Time::timeScale(), scale) << "the late close gives nothing back twice";
      }
  EXPECT_TRUE(Logged("RoroVazevizez: Interstitial Failed to show: expired"));
  engine::Time::SetTimeScale(1.0f);
}

TEST_F(WrapperTest, PauseReachesTheNetworkAndAResumeReconnectsAttribution) {
  // Before the network has started the pause is not passed on.
  wrapper->OnApplicationPause(true);
  EXPECT_TRUE(network.calls.empty());  // not started yet
  StartNetwork();
  wrapper->OnApplicationPause(true);
  wrapper->OnApplicationPause(false);
  EXPECT_EQ(network.calls, (Calls{"OnApplicationPause(true)", "OnApplicationPause(false)"}));
  // One connection comes from the start-up and one from the resume. The two pauses add none.
  EXPECT_EQ(attribution.connectedKeys.size(), 2u);
}

struct Forwarding {
  const char* name;
  friend void PrintTo(const Forwarding& c, std::ostream* os) { *os << c.name; }
  std::function<bool(DaroRorazarad&)> call;  // the operation's answer (true for those without one)
  const char* forwarded;                    // empty: nothing reaches the cross-promotion system
  // What the call must return. Operations without a result are wrapped to return true, so their
  // rows expect true.
  bool answer;
};

class ForwardingTest : public WrapperTest, public ::testing::WithParamInterface<Forwarding> {};

TEST_P(ForwardingTest, ReachesTheCrossPromotionSystem) {
  const Forwarding& c = GetParam();
  StartNetwork();
  RecordingCrossPromo* system = CrossPromo();
  // Removes the Initialize entry of the start-up, leaving just what the row's operation forwards.
  system->calls.clear();
  // Interstitial video and native are ready, while the plain interstitial and native video are
  // not. The rows named NotReady depend on that split, so another flag raised here would break
  // them.
  system->interstitialVideoReady = true;
  system->nativeReady = true;
  // With the gap open, a refused interstitial in these rows is down to readiness and not to
  // timing.
  wrapper->canShowAd = true;
  EXPECT_EQ(c.call(*wrapper), c.answer) << c.name;
  // Reading the first character tells an empty text from a call name: for "" it is the terminator,
  // which is zero, so an empty list is expected.
  EXPECT_EQ(system->calls, *c.forwarded ? Calls{c.forwarded} : Calls{}) << c.name;
}

// Adapts an operation without a result to the table's signature. The member pointer is captured by
// value, so it stays valid after this function returns.
auto Void(void (DaroRorazarad::*op)()) {
  return [op](DaroRorazarad& w) {
    (w.*op)();
    return true;
  };
}

// The refused rows expect false together with an empty record, so the system must not be called
// and then reported as failed. NotInitialized answers false even after the start-up, because the
// recording system keeps its flag down.
INSTANTIATE_TEST_SUITE_P(
    Operations, ForwardingTest,
    ::testing::Values(
        Forwarding{"Icon", Void(&DaroRorazarad::ShowCrosspromoIcon), "ShowIconAd", true},
        Forwarding{"HideIcon", Void(&DaroRorazarad::HideCrosspromoIcon), "DestroyAd(ICON)", true},
        Forwarding{"Banner", Void(&DaroRorazarad::ShowCrosspromoBanner), "ShowBannerAd", true},
        Forwarding{"HideBanner", Void(&DaroRorazarad::HideCrosspromoBanner), "DestroyAd(BANNER)", true},
        Forwarding{"InterstitialNotReady", [](DaroRorazarad& w) { return w.ShowCrosspromoInterstitial(); }, "", false},
        Forwarding{"InterstitialVideo", [](DaroRorazarad& w) { return w.ShowCrosspromoInterstitialVideo(); },
                   "ShowInterstitialVideoAd", true},
        Forwarding{"Video", Void(&DaroRorazarad::ShowCrosspromoVideo), "ShowVideoAd", true},
        Forwarding{"VideoAt",
                   [](DaroRorazarad& w) {
                     w.ShowCrosspromoVideoWithPosition(3, 4);
                     return true;
                   },
                   "ShowVideoWithPosition(3,4)", true},
        Forwarding{"HideVideo", Void(&DaroRorazarad::HideCrosspromoVideo), "DestroyAd(VIDEO)", true},
        Forwarding{"Native", [](DaroRorazarad& w) { return w.ShowCrosspromoNativeAd(); }, "ShowNativeAd", true},
        Forwarding{"NativeAt", [](DaroRorazarad& w) { return w.ShowCrosspromoNativeAdWithPosition(5, 6); },
                   "ShowNativeAdWithPosition(5,6)", true},
        Forwarding{"NativeVideoNotReady", [](DaroRorazarad& w) { return w.ShowCrosspromoNativeVideoAd(); }, "", false},
        Forwarding{"NativeVideoAtNotReady",
                   [](DaroRorazarad& w) { return w.ShowCrosspromoNativeVideoAdWithPosition(1, 2); }, "", false},
        Forwarding{"HideNative", Void(&DaroRorazarad::HideCrosspromoNativeAd), "DestroyAd(NATIVE)", true},
        Forwarding{"HideNativeVideo", Void(&DaroRorazarad::HideCrosspromoNativeVideoAd), "DestroyAd(NATIVEVIDEO)",
                   true},
        Forwarding{"Destroy",
                   [](DaroRorazarad& w) {
                     w.DestroyCrossPromo(AdTypes::INTERSTITIALVIDEO);
                     return true;
                   },
                   "DestroyAd(INTERSTITIALVIDEO)", true},
        Forwarding{"NotInitialized", [](DaroRorazarad& w) { return w.IsCrossPromoInitialized(); }, "", false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WrapperTest, NativeVideoAtAPositionUsesThePositionedNativeEntry) {
  StartNetwork();
  CrossPromo()->calls.clear();
  // The plain native flag stays false, so the positioned call below is decided by the readiness of
  // the native video although it goes out through ShowNativeAdWithPosition.
  CrossPromo()->nativeVideoReady = true;
  CrossPromo()->initialized = true;
  EXPECT_TRUE(wrapper->ShowCrosspromoNativeVideoAdWithPosition(7, 8));
  EXPECT_TRUE(wrapper->ShowCrosspromoNativeVideoAd());
  EXPECT_EQ(CrossPromo()->calls, (Calls{"ShowNativeAdWithPosition(7,8)", "ShowNativeVideoAd"}));
  EXPECT_TRUE(wrapper->IsCrossPromoInitialized());
}

TEST_F(WrapperTest, BeforeTheStartUpNothingIsForwarded) {
  // StartNetwork() is left out on purpose: neither the cross-promotion system nor the analytics
  // bridge exists yet, and the calls have to cope with that by answering false or doing nothing.
  EXPECT_FALSE(wrapper->IsCrossPromoInitialized());
  EXPECT_FALSE(wrapper->ShowCrosspromoNativeAd());
  wrapper->ShowCrosspromoIcon();
  wrapper->LevelFailedEvent(3);
  EXPECT_TRUE(analytics.events.empty());
}

TEST_F(WrapperTest, AnalyticsEventsCarryTheirNamesAndTheLevelAsText) {
  // This shared platform value, held apart from the store in the mediation settings, supplies the
  // "Google" inside the design events and their log lines.
  SharedUtils::Platform() = Platforms::Google;
  StartNetwork();
  EXPECT_TRUE(analytics.initialized);
  wrapper->SceneLoadEvent("GamePlay");
  // The overload with a level appends it to the scene: "GamePlay" and 2 become "Progression Start
  // GamePlay 2".
  wrapper->SceneLoadEvent("GamePlay", 2);
  wrapper->LevelStartEvent(7);
  wrapper->LevelWinEvent(7);
  wrapper->LevelFailedEvent(7);
  wrapper->CrossPromoAdDisplayed(AdTypes::ICON, "Brick Brawl");
  wrapper->CrossPromoAdClicked(AdTypes::NATIVE, "Tile Tumble");
  EXPECT_EQ(analytics.events,
            (Calls{"Progression Start GamePlay", "Progression Start GamePlay 2", "Progression Start 7",
                   "Progression Complete 7", "Progression Fail 7", "Design VeltoAds:Displayed:Google:ICON:Brick Brawl",
                   "Design VeltoAds:Clicked:Google:NATIVE:Tile Tumble"}));
  for (const char* line : {"RoroVazevizez: Analytics: Scene Started -> Scene Name : GamePlay",
                           "RoroVazevizez: Analytics: Scene Started -> Scene Name : GamePlay | Level : 2",
                           "RoroVazevizez: Analytics: Level Start -> Level : 7",
                           "RoroVazevizez: Analytics: Level Win -> Level : 7",
                           "RoroVazevizez: Analytics: Level Fail -> Level : 7",
                           "RoroVazevizez: Analytics: VeltoAds [ICON] : Displayed -> Application Name : Brick Brawl "
                           "Platform: Google",
                           "RoroVazevizez: Analytics: VeltoAds [NATIVE] : Clicked -> Application Name : Tile Tumble "
                           "Platform: Google"})
    EXPECT_TRUE(Logged(line)) << line;
  EXPECT_NE(wrapper->_Analytics->AnalyticsObject.get(), nullptr);
  // As a child of the wrapper, the service's object moves and goes away together with it.
  EXPECT_EQ(wrapper->_Analytics->AnalyticsObject->transform()->parent(), wrapper->transform());
}

// The service counts events under the project and keeps them only after a yes.
// A banner counts when a loaded one is displayed; a full-screen ad once the
// network says it closed, never when it failed to show.
TEST_F(WrapperTest, EveryNetworkAdOnTheScreenIsReportedOnceAndOneThatFailedToShowIsNot) {
  SharedUtils::Platform() = Platforms::Google;
  StartNetwork();
  network.onBannerLoaded.Invoke();
  network.onInterstitialReady.Invoke();
  network.rewardedVideoAvailable = true;
  // Cleared before the first ad is displayed, so the list compared at the end starts with the
  // banner.
  analytics.events.clear();
  wrapper->ShowBanner();
  // The first round closes its ads properly and the second lets both fail. The gap and the loaded
  // flag are renewed in between, so the second show does go out and the missing report is due to
  // the failure.
  for (bool shows : {true, false}) {
    wrapper->canShowAd = true;
    wrapper->isInterstitialLoaded = true;
    ASSERT_TRUE(wrapper->ShowInterstitial());
    shows ? network.onInterstitialClosed.Invoke() : network.onInterstitialShowFailed.Invoke("expired");
    wrapper->ShowRewardedVideo();
    if (shows) {
      // The reward and the close both arrive for the same video, yet one REWARDED event is
      // expected: the close is what counts.
      network.onRewardedVideoRewarded.Invoke("DefaultRewardedVideo");
      network.onRewardedVideoClosed.Invoke();
    } else {
      network.onRewardedVideoShowFailed.Invoke("expired");
    }
  }
  wrapper->HideBanner();
  wrapper->ShowBanner();  // none is loaded after a hide: nothing on the screen
  EXPECT_EQ(analytics.events,
            (Calls{"Design DaroRorazarad:Displayed:Google:BANNER", "Design DaroRorazarad:Displayed:Google:INTERSTITIAL",
                   "Design DaroRorazarad:Displayed:Google:REWARDED"}));
  EXPECT_TRUE(Logged("RoroVazevizez: Analytics: DaroRorazarad [INTERSTITIAL] : Displayed -> Platform: Google"));
}

TEST_F(WrapperTest, TheBridgeTellsTheServiceTheProjectAndTheStoredConsentAnswer) {
  using engine::services::AnalyticsConsent;
  // A missing entry is a case of its own and has to come out the same as a stored undecided
  // answer.
  const std::vector<std::pair<std::optional<int>, AnalyticsConsent>> cases = {
      {std::nullopt, AnalyticsConsent::Undecided},
      {EM_PrivacyConsent::ConsentUndecided, AnalyticsConsent::Undecided},
      {EM_PrivacyConsent::ConsentRefused, AnalyticsConsent::Declined},
      {EM_PrivacyConsent::ConsentAccepted, AnalyticsConsent::Granted},
  };
  for (const auto& [stored, expected] : cases) {
    if (stored)
      engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey, *stored);
    else
      engine::PlayerPrefs::DeleteKey(EM_PrivacyConsent::ConsentKey);
    // Seeds the service with an answer that differs from the expected one: Declined when Granted
    // is expected, Granted otherwise. A start that forgot to pass the consent on would leave the
    // seed and fail.
    analytics.consent = AnalyticsConsent::Granted == expected ? AnalyticsConsent::Declined : AnalyticsConsent::Granted;
    // The same wrapper is started again for each case, so the stored answer has to be read anew on
    // each start.
    wrapper->StartAnalytics();
    EXPECT_EQ(analytics.consent, expected) << (stored ? *stored : -1);
    EXPECT_EQ(analytics.project, 12);
  }
}

// Without the service's own object the bridge starts nothing, and the
// attribution service is not connected either.
TEST(AnalyticsBridgeTest, WithoutItsServiceObjectNothingStarts) {
  // Declared before the runtime that uses it, so it is destroyed after it and the folders last as
  // long as the engine needs them.
  sr_test::TempFolder folder;
  std::filesystem::create_directories(folder.path() / "assets");
  // A runtime of its own in place of the shared fixture, with an empty assets folder, so the
  // service's object is not there to be found.
  engine::Runtime rt({.dataDir = folder.path() / "data", .assetsDir = folder.path() / "assets"});
  engine::LogCapture log;
  auto& analytics = engine::services::Install<engine::services::FakeAnalytics>();
  auto& attribution = engine::services::Install<engine::services::FakeAttribution>();
  auto* wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
  wrapper->StartAnalytics();
  EXPECT_FALSE(analytics.initialized);
  // The attribution service is connected behind the analytics start, so when the bridge gives up,
  // no key reaches it.
  EXPECT_TRUE(attribution.connectedKeys.empty());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "analytics service object is missing"));
}

}  // namespace
