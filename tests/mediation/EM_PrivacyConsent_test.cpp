// The consent step end to end against a loopback region endpoint: what is
// stored, whether the dialogue asks, the time scale behind it, and that
// mediation starts once the step ends.
#include "mediation/EM_PrivacyConsent.h"

#include <gtest/gtest.h>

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
#include "engine/storage/PlayerPrefs.h"
#include "mediation/ConsentDialogue.h"
#include "mediation/DaroRorazarad.h"
#include "mediation/EMSettings.h"
#include "tests/mediation/StartupFixture.h"
#include "tests/support/RecordingOpener.h"

namespace {
using VeltoInteractive::DaroRorazarad::ConsentDialogue;
using VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;
using VeltoInteractive::Shared::Brands;
namespace BuildSettings = VeltoInteractive::Shared::BuildSettings;

constexpr const char* InEEA = R"({"is_request_in_eea_or_unknown":true})";
constexpr const char* OutsideEEA = R"({"is_request_in_eea_or_unknown":false})";

class ConsentTest : public sr_test::StartupTest {
 protected:
  ConsentTest() {
    EMSettings::Instance().MEDKEY_Google = "google-key";
    EMSettings::Instance().Brand = Brands::Tavemark;
    wrapper = engine::GameObject::Create("DaroRorazarad")->AddComponent<DaroRorazarad>();
  }

  // Runs the step until it shows the dialogue or lets mediation start.
  EM_PrivacyConsent& RunStep(const char* regionBody, int regionStatus = 200) {
    server.Answer("/region", regionBody, regionStatus);
    wrapper->Initialize();
    EXPECT_TRUE(StepUntil([&] { return Logged("Region Status : "); }));
    return *wrapper->_Privacy;
  }
  bool DialogueShown() const {
    auto* privacy = wrapper->_Privacy.get();
    return privacy && privacy->ConsentDialogue && privacy->ConsentDialogue->activeSelf();
  }
  ConsentDialogue& Dialogue() const { return *wrapper->_Privacy->_consent; }
  bool MediationStarted() const { return Logged("RoroVazevizez: Initializing Mediation!"); }
  static std::optional<int> Stored() {
    if (!engine::PlayerPrefs::HasKey(EM_PrivacyConsent::ConsentKey)) return std::nullopt;
    return engine::PlayerPrefs::GetInt(EM_PrivacyConsent::ConsentKey);
  }

  DaroRorazarad* wrapper;
};

// The decision by region and stored answer.
struct Decision {
  const char* name;
  friend void PrintTo(const Decision& c, std::ostream* os) { *os << c.name; }
  const char* regionBody;
  int regionStatus;
  std::optional<int> storedBefore;
  EEARegionStatus region;
  bool asks;
  int storedAfter;
};

class DecisionTest : public ConsentTest, public ::testing::WithParamInterface<Decision> {};

TEST_P(DecisionTest, AsksOnlyWhileConsentIsNeededAndUndecided) {
  const Decision& c = GetParam();
  if (c.storedBefore) engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey, *c.storedBefore);
  EM_PrivacyConsent& privacy = RunStep(c.regionBody, c.regionStatus);

  EXPECT_EQ(privacy.Region, c.region) << c.name;
  EXPECT_EQ(DialogueShown(), c.asks) << c.name;
  EXPECT_EQ(Stored(), c.storedAfter) << c.name;
  EXPECT_EQ(MediationStarted(), !c.asks) << c.name;
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), c.asks ? 0.001f : 1.0f) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, DecisionTest,
    ::testing::Values(
        Decision{"FirstStartInTheEEA", InEEA, 200, std::nullopt, EEARegionStatus::InEEA, true, 2},
        Decision{"FirstStartOutside", OutsideEEA, 200, std::nullopt, EEARegionStatus::NotInEEA, false, 1},
        Decision{"UndecidedInTheEEA", InEEA, 200, 2, EEARegionStatus::InEEA, true, 2},
        Decision{"GivenInTheEEA", InEEA, 200, 1, EEARegionStatus::InEEA, false, 1},
        Decision{"RefusedInTheEEA", InEEA, 200, 0, EEARegionStatus::InEEA, false, 0},
        Decision{"RefusedThenOutside", OutsideEEA, 200, 0, EEARegionStatus::NotInEEA, false, 1},
        // A region that cannot be told needs consent as in the EEA.
        Decision{"FirstStartRegionUnavailable", "Service Unavailable", 503, std::nullopt, EEARegionStatus::Unknown,
                 true, 2},
        Decision{"FirstStartRegionNotJson", "<html>", 200, std::nullopt, EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionNoRecord", "null", 200, std::nullopt, EEARegionStatus::Unknown, true, 2},
        Decision{"FirstStartRegionWrongType", R"({"is_request_in_eea_or_unknown":"no"})", 200, std::nullopt,
                 EEARegionStatus::Unknown, true, 2},
        Decision{"RefusedRegionUnavailable", "down", 500, 0, EEARegionStatus::Unknown, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsentTest, TheRegionIsLogged) {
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
  EXPECT_EQ(d.PrivacyText->text, "I accept <color=#000080ff>Tavemark's</color> Privacy Policy.");
  EXPECT_EQ(d.ConsentText->text,
            "I consent to Tavemark's use of my data to optimize the services offered to me and to show me "
            "relevant ads.");

  d.PrivacyToggle->SetIsOn(true);
  EXPECT_TRUE(d.AcceptButton->interactable);
  EXPECT_TRUE(d.CloseButton->interactable);
  d.PrivacyToggle->SetIsOn(false);
  EXPECT_FALSE(d.AcceptButton->interactable);
  EXPECT_FALSE(d.CloseButton->interactable);
}

TEST_F(ConsentTest, AcceptingWithConsentClearedStoresARefusalAndStartsWithoutConsent) {
  RunStep(InEEA);
  ConsentDialogue& d = Dialogue();
  d.PrivacyToggle->SetIsOn(true);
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
  engine::Time::SetTimeScale(0.5f);
  RunStep(InEEA);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.001f);
  Dialogue().PrivacyToggle->SetIsOn(true);
  ASSERT_TRUE(Dialogue().CloseButton->interactable);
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

TEST_F(ConsentTest, OutsideTheEEATheCloseButtonKeepsItsState) {
  RunStep(OutsideEEA);
  ConsentDialogue& d = Dialogue();
  d.PrivacyToggle->SetIsOn(true);
  EXPECT_TRUE(d.AcceptButton->interactable);
  EXPECT_FALSE(d.CloseButton->interactable);
}

TEST_F(ConsentTest, EachOrientationGetsItsOwnLayoutBuiltWithoutErrors) {
  for (auto [orientation, name] : {std::pair{engine::ScreenOrientation::PortraitUpsideDown, "Portrait"},
                                   std::pair{engine::ScreenOrientation::LandscapeRight, "Landscape"}}) {
    engine::Screen::SetOrientation(orientation);
    auto* privacy = engine::GameObject::Create(name)->AddComponent<EM_PrivacyConsent>();
    privacy->InitializeConsent();
    ASSERT_NE(privacy->ConsentDialogue.get(), nullptr) << name;
    EXPECT_EQ(privacy->ConsentDialogue->name(), std::string("Consent-Dialogue (") + name + ")(Clone)");
    EXPECT_EQ(privacy->ConsentDialogue->transform()->parent(), privacy->transform()) << name;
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
  EMSettings::Instance().Brand = static_cast<Brands>(9);
  Dialogue().PrivacyText->GetComponent<engine::Button>()->OnPointerClick();
  EXPECT_EQ(opened, std::vector<std::string>{std::string(BuildSettings::PrivacyPolicyPage(Brands::Tavemark))});
}

}  // namespace
