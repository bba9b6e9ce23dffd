#include "mediation/ConsentDialogue.h"

#include "engine/core/Application.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/EMSettings.h"
#include "mediation/EM_PrivacyConsent.h"
#include "shared/BuildSettings.h"

namespace VeltoInteractive::DaroRorazarad {

SR_COMPONENT(ConsentDialogue);

void ConsentDialogue::SetConsentComponent(EM_PrivacyConsent* privacy) {
  _Privacy = privacy;
  ConsentToggleIsOn = true;
  const std::string brand = EnumName(EMSettings::GetBrand());
  if (engine::Text* text = PrivacyText.get()) text->text = "I accept <color=#000080ff>" + brand + "'s</color> Privacy Policy.";
  if (engine::Text* text = ConsentText.get())
    text->text = "I consent to " + brand +
                 "'s use of my data to optimize the services offered to me and to show me relevant ads.";
}

void ConsentDialogue::SetPrivacyToggle(bool isOn) {
  PrivacyToggleIsOn = isOn;
  CheckConsentStatus();
}

void ConsentDialogue::SetConsentToggle(bool isOn) {
  ConsentToggleIsOn = isOn;
  CheckConsentStatus();
}

void ConsentDialogue::CheckConsentStatus() {
  AcceptButtonInteractable = PrivacyToggleIsOn;
  // Outside the EEA the close button keeps the state it has.
  if (EM_PrivacyConsent* privacy = _Privacy.get(); privacy && privacy->RegionNeedsConsent())
    CloseButtonInteractable = PrivacyToggleIsOn;
}

void ConsentDialogue::AcceptConsentStatus() {
  engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey,
                              ConsentToggleIsOn ? EM_PrivacyConsent::ConsentAccepted : EM_PrivacyConsent::ConsentRefused);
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
  v("PrivacyToggleIsOn", PrivacyToggleIsOn);
  v("PrivacyText", PrivacyText);
  v("ConsentToggleIsOn", ConsentToggleIsOn);
  v("ConsentText", ConsentText);
  v("AcceptButtonInteractable", AcceptButtonInteractable);
  v("CloseButtonInteractable", CloseButtonInteractable);
}

}  // namespace VeltoInteractive::DaroRorazarad
