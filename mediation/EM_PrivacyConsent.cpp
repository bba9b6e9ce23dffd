/*
 * Settles the player's advertising consent before the mediation wrapper is started.
 * InitializePrivacy seeds the stored answer and starts a coroutine that fetches the region; each
 * outcome of that request, failure included, sets Region and goes on to InitializeConsent. That
 * builds the dialogue for the screen's orientation and then shows or hides it, and hiding it is
 * what starts the mediation. Region and the stored answer are the state these steps share, so the
 * region must be settled before the dialogue is chosen.
 */
#include "mediation/EM_PrivacyConsent.h"

#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/ConsentDialogue.h"
#include "mediation/DaroRorazarad.h"
#include "shared/BuildSettings.h"
#include "shared/SharedUtils.h"

const char* Name(EEARegionStatus status) {
  switch (status) {
    case EEARegionStatus::Unknown:
      return "Unknown";
    case EEARegionStatus::InEEA:
      return "InEEA";
    case EEARegionStatus::NotInEEA:
      return "NotInEEA";
  }
  return "Unknown";
}

namespace VeltoInteractive::DaroRorazarad {

SR_COMPONENT(EM_PrivacyConsent);

namespace {
using Shared::SharedUtils;
constexpr const char* RegionError = "Region Status : Validate EEA region status via Google service error: ";
}  // namespace

void EM_PrivacyConsent::InitializePrivacy() {
  // Only a missing key is seeded, so a 0 or 1 given in an earlier run survives and the player is
  // not asked again.
  if (!engine::PlayerPrefs::HasKey(ConsentKey)) engine::PlayerPrefs::SetInt(ConsentKey, ConsentUndecided);
  StartCoroutine(DetectRegionViaGoogleService());
}

engine::Routine EM_PrivacyConsent::DetectRegionViaGoogleService() {
  auto request = engine::WebRequest::Get(Shared::BuildSettings::RegionURL());
  request->SendWebRequest();
  co_await engine::WaitFor(*request);

  // Only an object whose answer is a boolean tells the region; anything else
  // (an empty or error object, null, an array, another type) is no answer.
  if (request->result() != engine::WebRequest::Result::Success) {
    SharedUtils::ShowMessage_EM(RegionError + request->error());
    Region = EEARegionStatus::Unknown;
  } else if (auto answer = engine::ParseJson(request->text()); !answer) {
    SharedUtils::ShowMessage_EM(std::string(RegionError) + "the answer is not JSON");
    Region = EEARegionStatus::Unknown;
  } else if (const auto field = answer->find(GoogleServiceResponse::AnswerKey);
             field == answer->end() || !field->is_boolean()) {
    SharedUtils::ShowMessage_EM(std::string(RegionError) + "the answer holds no boolean \"" +
                                GoogleServiceResponse::AnswerKey + "\"");
    Region = EEARegionStatus::Unknown;
  } else {
    GoogleServiceResponse response;
    engine::FieldVisitor reader(engine::FieldVisitor::Mode::Read, *answer);
    response.Fields(reader);
    // Only a boolean false gives NotInEEA and so skips the question; a failed request leaves
    // Unknown, which counts as needing consent.
    Region = response.IsFromEEA() ? EEARegionStatus::InEEA : EEARegionStatus::NotInEEA;
    SharedUtils::ShowMessage_EM(std::string("Region Status : ") + Name(Region));
  }
  request->Dispose();
  InitializeConsent();
}

void EM_PrivacyConsent::InitializeConsent() {
  const bool portrait = SharedUtils::GameOrientation() == Shared::Orientation::Portrait;
  const std::string path = std::string("Resources/") + (portrait ? PortraitDialogue : LandscapeDialogue);
  engine::GameObject* layout = engine::LoadPrefab(path);
  engine::GameObject* dialogue = layout ? engine::Instantiate(layout, transform()) : nullptr;
  // The member named ConsentDialogue hides the class of that name here, so the class keyword is
  // needed to reach the type.
  class ConsentDialogue* script =
      dialogue ? dialogue->GetComponentInChildren<class ConsentDialogue>(true) : nullptr;
  if (!script) {
    engine::Debug::LogError("The consent dialogue cannot be built from " + path);
    return;
  }
  ConsentDialogue = dialogue;
  _consent = script;
  script->SetConsentComponent(this);
  // Called for what it stores, so it must come before the read below. With 2 stored and NotInEEA
  // it writes 1 and the dialogue is hidden; with 2 and InEEA or Unknown the dialogue is shown; a
  // stored 0 or 1 hides it at once.
  isConsentRequired();
  if (engine::PlayerPrefs::GetInt(ConsentKey) == ConsentUndecided)
    ShowConsent();
  else
    HideConsent();
}

bool EM_PrivacyConsent::isConsentRequired() {
  if (RegionNeedsConsent()) return true;
  engine::PlayerPrefs::SetInt(ConsentKey, ConsentAccepted);
  return false;
}

// Before the region has been told there is no dialogue yet: showing it would
// stop the game behind nothing, and hiding it would start the advertising
// before the player could be asked.
void EM_PrivacyConsent::ShowConsent() {
  engine::GameObject* dialogue = ConsentDialogue.get();
  if (!dialogue) return;
  dialogue->SetActive(true);
  // Scaled time nearly stands still: ten real seconds advance it by about 0.01. HideConsent puts
  // the scale back to 1.
  engine::Time::SetTimeScale(DialogueTimeScale);
}

void EM_PrivacyConsent::HideConsent() {
  engine::GameObject* dialogue = ConsentDialogue.get();
  if (!dialogue) return;
  dialogue->SetActive(false);
  engine::Time::SetTimeScale(1.0f);
  ::DaroRorazarad* wrapper = ::DaroRorazarad::Instance();
  // An initialised wrapper is not started again when the dialogue is hidden once more.
  if (wrapper && !wrapper->IsInitialized) wrapper->StartMediation();
}

}  // namespace VeltoInteractive::DaroRorazarad
