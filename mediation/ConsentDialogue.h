#pragma once
// The consent dialogue: a privacy-policy toggle, a consent toggle, an accept
// and a close button, and a privacy label that opens the brand's policy.
#include "engine/core/Behaviour.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace VeltoInteractive::DaroRorazarad {

class EM_PrivacyConsent;

class ConsentDialogue : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  ConsentDialogue();

  engine::Ref<engine::Toggle> PrivacyToggle;
  engine::Ref<engine::Text> PrivacyText;
  engine::Ref<engine::Toggle> ConsentToggle;
  engine::Ref<engine::Text> ConsentText;
  engine::Ref<engine::Button> AcceptButton;
  engine::Ref<engine::Button> CloseButton;
  engine::Ref<EM_PrivacyConsent> _Privacy;

  // The toggles report their value changes here.
  void Awake() override;

  void SetConsentComponent(EM_PrivacyConsent* privacy);
  void CheckConsentStatus();
  // The accept button: stores 1 with the consent toggle on, else 0.
  void AcceptConsentStatus();
  // The close button: stores nothing.
  void CloseConsentDialogue();
  // The privacy label.
  void OpenPrivacyURL();

  void Fields(engine::FieldVisitor& v) override;

 private:
  void ToggleValueChanged(bool);
};

}  // namespace VeltoInteractive::DaroRorazarad
