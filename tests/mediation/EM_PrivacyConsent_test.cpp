// The consent step end to end against a loopback region endpoint: what is
// stored, whether the dialogue asks, the time scale behind it, and that
// mediation starts once the step ends.
#include "mediation/EM_PrivacyConsent.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/ConsentDialogue.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EMSettings.h"
#include "mediation/EM_Analytics.h"
#include "tests/mediation/StartupFixture.h"
#include "tests/support/RecordingOpener.h"

namespace {
using VeltoInteractive::DaroRorazarad::ConsentDialogue;
using VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;
using VeltoInteractive::Shared::Brands;
namespace BuildSettings = VeltoInteractive::Shared::BuildSettings;

// No test here sets an answer for this path, so the server replies 404, yet it still records the
// request. The tests use those records to tell whether the identifier fetch has begun.
constexpr const char* IdsPath = "/em/fetchServerAdIds.php";
constexpr const char* InEEA = R"({"is_request_in_eea_or_unknown":true})";
constexpr const char* OutsideEEA = R"({"is_request_in_eea_or_unknown":false})";

class ConsentTest : public sr_test::StartupTest {
 protected:
  // The base class has already built the runtime and pointed the service addresses at the loopback
  // server. The brand is set here because the dialogue's texts and policy link are checked against
  // it.
  ConsentTest() {
    EMSettings::Instance().MEDKEY_Google = "google-key";
    EMSettings::Instance().Brand = Brands::Tavemark;
    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
  }

  // Runs the step until it shows the dialogue or lets mediation start.
  EM_PrivacyConsent& RunStep(const char* regionBody, int regionStatus = 200) {
    // The answer must be in place before Initialize, or the query would get a 404 and the region
    // would count as unknown.
    server.Answer("/region", regionBody, regionStatus);
    wrapper->Initialize();
    // The region line is logged for a failed query as well as for an answer, so it marks the end
    // of the query in either case. An ASSERT cannot be used, because this function returns a
    // value.
    EXPECT_TRUE(StepUntil([&] { return Logged("Region Status : "); }));
    return *wrapper->_Privacy;
  }
  // Before Initialize, or before the region is known, the step or its dialogue may not exist yet.
  // Both count as not shown, so this can be polled while frames are stepped.
  bool DialogueShown() const {
    auto* privacy = wrapper->_Privacy.get();
    return privacy && privacy->ConsentDialogue && privacy->ConsentDialogue->activeSelf();
  }
  // Dereferences without a check, so call it only once the dialogue has been built.
  ConsentDialogue& Dialogue() const { return *wrapper->_Privacy->_consent; }
  // Judged by a log line, which depends on the fixture having switched logging on.
  bool MediationStarted() const { return Logged("RoroVazevizez: Initializing Mediation!"); }
  // An empty result means that nothing was ever stored, which differs from 0. The stored values
  // are 0 for refused, 1 for given and 2 for asked but undecided.
  static std::optional<int> Stored() {
    if (!engine::PlayerPrefs::HasKey(EM_PrivacyConsent::ConsentKey)) return std::nullopt;
    return engine::PlayerPrefs::GetInt(EM_PrivacyConsent::ConsentKey);
  }

  DaroRorazarad* wrapper;
};

// Where the region query goes: the loopback server's reply, a server that
// takes the connection and never answers, or a port nobody listens on.
enum class Endpoint { Reply, Silent, Closed };

// Binding to port 0 lets the system pick a free port, which is read back before the socket is
// closed. Since nothing listens there, a connection is refused at once instead of timing out.
std::string ClosedPortURL() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/region";
}

// The decision by region and stored answer.
struct Decision {
  const char* name;
  // Makes GoogleTest print the case's name instead of the raw bytes of the struct.
  friend void PrintTo(const Decision& c, std::ostream* os) { *os << c.name; }
  const char* regionBody;
  int regionStatus;
  // Empty stands for a first start, with no key in the preferences.
  std::optional<int> storedBefore;
  EEARegionStatus region;
  bool asks;
  // The value once the region has been handled but before the player answers, so a case that asks
  // expects 2 here.
  int storedAfter;
  // Last and with a default, so that rows using the loopback reply can leave it out.
  Endpoint endpoint = Endpoint::Reply;
};

class DecisionTest : public ConsentTest, public ::testing::WithParamInterface<Decision> {
 protected:
  // Held by the fixture so that its socket stays open for the whole test. If it closed early, the
  // timeout case would turn into a refused connection.
  sr_test::SilentServer silent;
};

TEST_P(DecisionTest, AsksOnlyWhileConsentIsNeededAndUndecided) {
  const Decision& c = GetParam();
  if (c.storedBefore) engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey, *c.storedBefore);
  // Keeps the silent server's case short: the query gives up after one second, well within the
  // five seconds that StepUntil allows.
  engine::WebRequest::SetDefaultTimeouts({.connect = 0.5f, .total = 1.0f});
  if (c.endpoint == Endpoint::Silent) BuildSettings::SetRegionURL(silent.BaseURL() + "region");
  if (c.endpoint == Endpoint::Closed) BuildSettings::SetRegionURL(ClosedPortURL());
  EM_PrivacyConsent& privacy = RunStep(c.regionBody, c.regionStatus);

  EXPECT_EQ(privacy.Region, c.region) << c.name;
  EXPECT_EQ(DialogueShown(), c.asks) << c.name;
  EXPECT_EQ(Stored(), c.storedAfter) << c.name;
  EXPECT_EQ(MediationStarted(), !c.asks) << c.name;
  // While the dialogue is up the game is slowed to a thousandth of its speed rather than stopped
  // with a scale of 0.
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.asks ? 0.001f : 1.0f) << c.name;
  if (!c.asks) return;

  // Nothing reaches the kit server or the network before the player answers.
  StepFrames(30);
  EXPECT_TRUE(server.RequestsTo(IdsPath).empty()) << c.name;
  EXPECT_TRUE(network.calls.empty()) << c.name;
  // The accept button stays locked until the policy is ticked. The consent box already starts
  // ticked, so accepting now means yes.
  Dialogue().PrivacyToggle->SetIsOn(true);
  Dialogue().AcceptButton->OnPointerClick();
  ASSERT_TRUE(StepUntil([&] { return !network.calls.empty(); })) << c.name;
  // Consent has to be the first call the network receives, ahead of anything that could act on it.
  EXPECT_EQ(network.calls.front(), "SetConsent(true)") << c.name;
  EXPECT_EQ(server.RequestsTo(IdsPath).size(), 1u) << c.name;
}

// Outside the EEA the stored answer becomes 1 even where it was 0, as in RefusedThenOutside.
// Inside it, or where the region is unknown, a stored 0 or 1 is kept without asking, while a
// missing value or a 2 asks and leaves 2. The names become part of the test names, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Starts, DecisionTest,
    ::testing::Values(
        Decision{"FirstStartInTheEEA", InEEA, 200, std::nullopt, EEARegionStatus::InEEA, true, 2},
        Decision{"FirstStartOutside", OutsideEEA, 200, std::nullopt, EEARegionStatus::NotInEEA, false, 1},
        Decision{"UndecidedInTheEEA", InEEA, 200, 2, EEARegionStatus::InEEA, true, 2},
        Decision{"GivenInTheEEA", InEEA, 200, 1, EEARegionStatus::InEEA, false, 1},
        Decision{"RefusedInTheEEA", InEEA, 200, 0, EEARegionStatus::InEEA, false, 0},
        Decision{"RefusedThenOutside", OutsideEEA, 200, 0, EEARegionStatus::NotInEEA, false, 1},
        // A region that cannot be told needs consent as in the EEA: only a
        // JSON object with a boolean answer tells it.
        Decision{"FirstStartRegionUnavailable", "Service Unavailable", 503, std::nullopt, EEARegionStatus::Unknown,
                 true, 2},
        Decision{"FirstStartRegionNotJson", "<html>", 200, std::nullopt, EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionNoRecord", "null", 200, std::nullopt, EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionEmptyObject", "{}", 200, std::nullopt, EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionErrorObject", R"({"error":"quota exceeded"})", 200, std::nullopt,
                 EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionArray", R"([{"is_request_in_eea_or_unknown":false}])", 200, std::nullopt,
                 EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionWrongType", R"({"is_request_in_eea_or_unknown":"no"})", 200, std::nullopt,
                 EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionNumber", R"({"is_request_in_eea_or_unknown":0})", 200, std::nullopt,
                 EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionNullField", R"({"is_request_in_eea_or_unknown":null})", 200, std::nullopt,
                 EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionEmptyBody", "", 200, std::nullopt, EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionTimesOut", "", 200, std::nullopt, EEARegionStatus::Unknown, true, 2,
                 Endpoint::Silent},
        Decision{"FirstStartRegionRefusesConnection", "", 200, std::nullopt, EEARegionStatus::Unknown, true, 2,
                 Endpoint::Closed},
        Decision{"RefusedRegionUnavailable", "down", 500, 0, EEARegionStatus::Unknown, false, 0},
        Decision{"GivenRegionEmptyObject", "{}", 200, 1, EEARegionStatus::Unknown, false, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ConsentTest, TheRegionIsLogged) {
  // The HTTP status has to reach the log line, so that a failing region service can be told apart
  // from a real answer.
  RunStep("down", 503);
  EXPECT_TRUE(
      Logged("RoroVazevizez: Region Status : Validate EEA region status via Google service error: HTTP/1.1 503"));
}

TEST_F(ConsentTest, TheDialogueOpensWithConsentTickedAndAcceptLockedUntilThePolicyIsAccepted) {
  RunStep(InEEA);
  ASSERT_TRUE(DialogueShown());
  ConsentDialogue& d = Dialogue();
  EXPECT_TRUE(d.ConsentToggle->isOn());
  EXPECT_FALSE(d.PrivacyToggle->isOn());
  EXPECT_FALSE(d.AcceptButton->interactable);
  EXPECT_FALSE(d.CloseButton->interactable);
  // The brand set in the fixture's constructor is filled into both texts, but only the policy line
  // colours it.
  EXPECT_EQ(d.PrivacyText->text, "I accept <color=#000080ff>Tavemark's</color> Privacy Policy.");
  EXPECT_EQ(d.ConsentText->text,
            "I consent to Tavemark's use of my data to optimize the services offered to me and to show me "
            "relevant ads.");

  d.PrivacyToggle->SetIsOn(true);
  EXPECT_TRUE(d.AcceptButton->interactable);
  EXPECT_TRUE(d.CloseButton->interactable);
  // Clearing the box must lock both buttons again, so the lock follows the box rather than opening
  // once for good.
  d.PrivacyToggle->SetIsOn(false);
  EXPECT_FALSE(d.AcceptButton->interactable);
  EXPECT_FALSE(d.CloseButton->interactable);
}

TEST_F(ConsentTest, AcceptingWithConsentClearedStoresARefusalAndStartsWithoutConsent) {
  RunStep(InEEA);
  ConsentDialogue& d = Dialogue();
  d.PrivacyToggle->SetIsOn(true);
  // Only the policy is a condition for going on. A cleared consent box is a valid answer: it is
  // stored as 0, and mediation still starts, but is told false.
  d.ConsentToggle->SetIsOn(false);
  d.AcceptButton->OnPointerClick();

  EXPECT_EQ(Stored(), 0);
  EXPECT_FALSE(DialogueShown());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
  ASSERT_TRUE(StepUntil([&] { return !network.calls.empty(); }));
  EXPECT_EQ(network.calls.front(), "SetConsent(false)");
}

TEST_F(ConsentTest, AcceptingWithConsentStoresItAndStartsWithConsent) {
  RunStep(InEEA);
  Dialogue().PrivacyToggle->SetIsOn(true);
  Dialogue().AcceptButton->OnPointerClick();
  EXPECT_EQ(Stored(), 1);
  ASSERT_TRUE(StepUntil([&] { return !network.calls.empty(); }));
  EXPECT_EQ(network.calls.front(), "SetConsent(true)");
}

TEST_F(ConsentTest, ClosingStoresNothingSoTheNextStartAsksAgain) {
  // A scale other than 1 shows what closing does: the scale ends at 1.0 and not at the earlier
  // 0.5.
  engine::Time::SetTimeScale(0.5f);
  RunStep(InEEA);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
  Dialogue().PrivacyToggle->SetIsOn(true);
  ASSERT_TRUE(Dialogue().CloseButton->interactable);
  // Closing is not an answer. The stored value stays at 2, which asks again on the next start, but
  // mediation starts all the same in this session.
  Dialogue().CloseButton->OnPointerClick();
  EXPECT_EQ(Stored(), 2);
  EXPECT_FALSE(DialogueShown());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_TRUE(MediationStarted());
}

TEST_F(ConsentTest, TheMenuReopensTheDialogueAsItWasLeft) {
  RunStep(InEEA);
  Dialogue().PrivacyToggle->SetIsOn(true);
  Dialogue().ConsentToggle->SetIsOn(false);
  Dialogue().AcceptButton->OnPointerClick();
  // Mediation must be fully up before the dialogue is reopened, so that the count at the end shows
  // whether hiding it starts mediation a second time.
  ASSERT_TRUE(StepUntil([&] { return wrapper->IsInitialized; }));

  wrapper->ShowConsentDialogue();
  EXPECT_TRUE(DialogueShown());
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
  EXPECT_TRUE(Dialogue().PrivacyToggle->isOn());
  EXPECT_FALSE(Dialogue().ConsentToggle->isOn());
  wrapper->HideConsentDialogue();
  EXPECT_FALSE(DialogueShown());
  EXPECT_EQ(log.Count("Initializing Mediation!"), 1);  // already running: not started again
}

// The analytics keep and send events only while the answer is a yes, from
// the moment it is given.
TEST_F(ConsentTest, AnAnswerChangedInTheMenuReachesTheAnalyticsAtOnce) {
  using engine::services::AnalyticsConsent;
  RunStep(InEEA);
  Dialogue().PrivacyToggle->SetIsOn(true);
  Dialogue().ConsentToggle->SetIsOn(false);
  Dialogue().AcceptButton->OnPointerClick();
  // The first answer is checked once the analytics are up, because they are started only after the
  // consent step.
  ASSERT_TRUE(StepUntil([&] { return analytics.initialized; }));
  EXPECT_EQ(analytics.consent, AnalyticsConsent::Declined);

  wrapper->ShowConsentDialogue();
  Dialogue().ConsentToggle->SetIsOn(true);
  // The policy box is still ticked from the first round, so accept is unlocked. No frame is
  // stepped before the check, so the new answer must be passed on within the click itself.
  Dialogue().AcceptButton->OnPointerClick();
  EXPECT_EQ(analytics.consent, AnalyticsConsent::Granted);
}

// Where no consent is needed the dialogue only shows the stored answer: its
// close button always leaves it, and leaving it changes nothing.
TEST_F(ConsentTest, OutsideTheEEATheMenusDialogueClosesAndChangesNothing) {
  RunStep(OutsideEEA);
  // Start-up runs on by itself here, and the analytics object shows that it has moved past the
  // consent step.
  ASSERT_TRUE(StepUntil([&] { return wrapper->_Analytics.get() != nullptr; }));
  ConsentDialogue& d = Dialogue();
  // The first pass closes an untouched dialogue. The second ticks and clears the policy first,
  // which locks accept again but, unlike in the EEA, must leave close usable.
  for (bool tickFirst : {false, true}) {
    wrapper->ShowConsentDialogue();
    ASSERT_TRUE(DialogueShown());
    if (tickFirst) {
      d.PrivacyToggle->SetIsOn(true);
      EXPECT_TRUE(d.AcceptButton->interactable);
      d.PrivacyToggle->SetIsOn(false);
      EXPECT_FALSE(d.AcceptButton->interactable);
    }
    EXPECT_TRUE(d.CloseButton->interactable) << tickFirst;
    d.CloseButton->OnPointerClick();
    EXPECT_FALSE(DialogueShown()) << tickFirst;
    EXPECT_EQ(Stored(), 1) << tickFirst;
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f) << tickFirst;
  }
  EXPECT_EQ(log.Count("Initializing Mediation!"), 1);
}

// The dialogue shown or hidden before the region has been told: there is no
// dialogue yet, so the game must not be stopped behind nothing, and nothing
// may start before the player is asked.
TEST_F(ConsentTest, BeforeTheDialogueIsBuiltShowingOrHidingItDoesNothing) {
  // Holding the reply back for half a second makes the show and hide calls below arrive before any
  // dialogue exists.
  server.Answer("/region", InEEA, 200, 0.5);
  wrapper->Initialize();
  wrapper->ShowConsentDialogue();
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
  // Hiding normally ends the consent step and lets mediation start. Here it must not, or the
  // player would never be asked.
  wrapper->HideConsentDialogue();
  ASSERT_TRUE(StepUntil([&] { return DialogueShown(); }));
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
  StepFrames(30);
  EXPECT_FALSE(MediationStarted());
  EXPECT_TRUE(server.RequestsTo(IdsPath).empty());
}

TEST_F(ConsentTest, EachOrientationGetsItsOwnLayoutBuiltWithoutErrors) {
  // The less common orientation of each pair is used, to show that upside-down portrait picks the
  // portrait layout and right landscape the landscape one.
  for (auto [orientation, name] : {std::pair{engine::ScreenOrientation::PortraitUpsideDown, "Portrait"},
                                   std::pair{engine::ScreenOrientation::LandscapeRight, "Landscape"}}) {
    engine::Screen::SetOrientation(orientation);
    auto* privacy = engine::GameObject::Create(name)->AddComponent<EM_PrivacyConsent>();
    // Called directly, without a region query, so that only the building of the layout is tested.
    privacy->InitializeConsent();
    ASSERT_NE(privacy->ConsentDialogue.get(), nullptr) << name;
    EXPECT_EQ(privacy->ConsentDialogue->name(), std::string("Consent-Dialogue (") + name + ")(Clone)");
    EXPECT_EQ(privacy->ConsentDialogue->transform()->parent(), privacy->transform()) << name;
    // Text references that are set show that each layout's parts were found, not just that an
    // object with the right name was created.
    EXPECT_NE(privacy->_consent->PrivacyText.get(), nullptr) << name;
    EXPECT_NE(privacy->_consent->ConsentText.get(), nullptr) << name;
  }
  for (const auto& entry : log.Entries()) EXPECT_NE(entry.level, engine::LogLevel::Error) << entry.message;
}

TEST_F(ConsentTest, ThePolicyLinkOpensTheBrandsPage) {
  std::vector<std::string> opened;
  engine::Application::SetUrlOpener(std::make_unique<sr_test::RecordingOpener>(opened));
  RunStep(InEEA);
  Dialogue().PrivacyText->GetComponent<engine::Button>()->OnPointerClick();
  // Brand 9 has no policy page, so the second click must open nothing. The brand is changed after
  // the dialogue was built, so the page has to be looked up at the click for the list to end with
  // Tavemark's page alone.
  EMSettings::Instance().Brand = static_cast<Brands>(9);
  Dialogue().PrivacyText->GetComponent<engine::Button>()->OnPointerClick();
  EXPECT_EQ(opened, std::vector<std::string>{std::string(BuildSettings::PrivacyPolicyPage(Brands::Tavemark))});
}

}  // namespace
