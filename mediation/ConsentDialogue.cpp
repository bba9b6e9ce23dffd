/*
 * Runs the dialogue that asks for acceptance of the privacy policy and for consent to data use.
 * SetConsentComponent has to come first: it supplies the component that later hides the dialogue
 * and says whether the region needs consent. After that, each toggle change leads to
 * CheckConsentStatus, which decides which buttons can be pressed. Accepting stores the answer and
 * shares it before hiding, while closing just hides.
 */
#include "mediation/ConsentDialogue.h"

#include "engine/core/Application.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/EMSettings.h"
#include "mediation/EM_Analytics.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/BuildSettings.h"

namespace VeltoInteractive::DaroRorazarad {

SR_COMPONENT(ConsentDialogue);

ConsentDialogue::ConsentDialogue() {
  DeclareMethod("AcceptConsentStatus", [this] { AcceptConsentStatus(); });
  DeclareMethod("CloseConsentDialogue", [this] { CloseConsentDialogue(); });
  DeclareMethod("OpenPrivacyURL", [this] { OpenPrivacyURL(); });
}

void ConsentDialogue::Awake() {
  // Both toggles share one handler, and a reference left unset in the scene is skipped.
  for (engine::Toggle* toggle : {PrivacyToggle.get(), ConsentToggle.get()})
    if (toggle) toggle->onValueChanged.Add(this, &ConsentDialogue::ToggleValueChanged);
}

void ConsentDialogue::ToggleValueChanged(bool) { CheckConsentStatus(); }

void ConsentDialogue::SetConsentComponent(EM_PrivacyConsent* privacy) {
  // Set before the toggle and the final check, because CheckConsentStatus reads it to decide on
  // the close button.
  _Privacy = privacy;
  if (engine::Toggle* toggle = ConsentToggle.get()) toggle->SetIsOn(true);
  const std::string brand = EnumName(EMSettings::GetBrand());
  if (engine::Text* text = PrivacyText.get())
    text->text = "I accept <color=#000080ff>" + brand + "'s</color> Privacy Policy.";
  if (engine::Text* text = ConsentText.get())
    text->text = "I consent to " + brand +
                 "'s use of my data to optimize the services offered to me and to show me relevant ads.";
  CheckConsentStatus();
}

void ConsentDialogue::CheckConsentStatus() {
  const bool accepted = PrivacyToggle && PrivacyToggle->isOn();
  if (engine::Button* accept = AcceptButton.get()) accept->interactable = accepted;
  // Where consent is needed the dialogue is left only with the policy
  // accepted; elsewhere it only shows the stored answer and can always be left.
  EM_PrivacyConsent* privacy = _Privacy.get();
  // With the policy not accepted, a region that needs consent gives false || !true, so close is
  // locked; elsewhere it gives false || !false, so close works.
  if (engine::Button* close = CloseButton.get(); close && privacy)
    close->interactable = accepted || !privacy->RegionNeedsConsent();
}

void ConsentDialogue::AcceptConsentStatus() {
  // A missing consent toggle counts as a refusal.
  const bool consent = ConsentToggle && ConsentToggle->isOn();
  engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey,
                              consent ? EM_PrivacyConsent::ConsentAccepted : EM_PrivacyConsent::ConsentRefused);
  // Runs after the write above, so a read of the preference from here on gets the new answer.
  EM_Analytics::ShareConsent();
  if (EM_PrivacyConsent* privacy = _Privacy.get()) privacy->HideConsent();
}

void ConsentDialogue::CloseConsentDialogue() {
  if (EM_PrivacyConsent* privacy = _Privacy.get()) privacy->HideConsent();
}

void ConsentDialogue::OpenPrivacyURL() {
  const std::string_view page = Shared::BuildSettings::PrivacyPolicyPage(EMSettings::GetBrand());
  if (!page.empty()) engine::Application::OpenURL(std::string(page));
}

void ConsentDialogue::Fields(engine::FieldVisitor& v) {
  v("PrivacyToggle", PrivacyToggle);
  v("PrivacyText", PrivacyText);
  v("ConsentToggle", ConsentToggle);
  v("ConsentText", ConsentText);
  v("AcceptButton", AcceptButton);
  v("CloseButton", CloseButton);
}

}  // namespace VeltoInteractive::DaroRorazarad
