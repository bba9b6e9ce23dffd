#pragma once
// The consent dialogue: a privacy-policy toggle, a consent toggle, an accept
// and a close button, and a privacy label that opens the brand's policy.
//
// The toggles' values and the buttons' interactable states are kept here and
// set through the methods below, which the dialogue's widgets call.
#include "engine/core/Behaviour.h"
#include "engine/ui/Text.h"

namespace VeltoInteractive::DaroRorazarad {

class EM_PrivacyConsent;

class ConsentDialogue : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  bool PrivacyToggleIsOn = false;
  engine::Ref<engine::Text> PrivacyText;
  bool ConsentToggleIsOn = false;
  engine::Ref<engine::Text> ConsentText;
  bool AcceptButtonInteractable = false;
  bool CloseButtonInteractable = false;
  engine::Ref<EM_PrivacyConsent> _Privacy;

  void SetConsentComponent(EM_PrivacyConsent* privacy);
  // The toggles' value changes.
  void SetPrivacyToggle(bool isOn);
  void SetConsentToggle(bool isOn);
  void CheckConsentStatus();
  // The accept button: stores 1 with the consent toggle on, else 0.
  void AcceptConsentStatus();
  // The close button: stores nothing.
  void CloseConsentDialogue();
  void OpenPrivacyURL();

  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaroRorazarad
