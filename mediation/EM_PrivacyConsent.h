#pragma once
// The consent step before paid advertising starts: asks the ad service
// whether the player is in the European Economic Area, asks for consent
// through the dialogue where it is needed, keeps the answer under
// "ConsentGiven" in the persistent store (2 undecided, 1 given, 0 refused)
// and then lets the mediation wrapper start.
#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Json.h"

enum class EEARegionStatus : std::int32_t { Unknown = 0, InEEA = 1, NotInEEA = 2 };
const char* Name(EEARegionStatus status);

namespace VeltoInteractive::DaroRorazarad {

class ConsentDialogue;

class EM_PrivacyConsent : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  static constexpr const char* ConsentKey = "ConsentGiven";
  static constexpr int ConsentUndecided = 2;
  static constexpr int ConsentAccepted = 1;
  static constexpr int ConsentRefused = 0;
  static constexpr float DialogueTimeScale = 0.001f;
  static constexpr const char* LandscapeDialogue =
      "VeltoInteractive/DaroRorazarad/Privacy/Prefabs/Consent-Dialogue (Landscape)";
  static constexpr const char* PortraitDialogue =
      "VeltoInteractive/DaroRorazarad/Privacy/Prefabs/Consent-Dialogue (Portrait)";

  // The region endpoint's answer.
  struct GoogleServiceResponse {
    static constexpr const char* AnswerKey = "is_request_in_eea_or_unknown";
    bool is_request_in_eea_or_unknown = false;
    bool IsFromEEA() const { return is_request_in_eea_or_unknown; }
    void Fields(engine::FieldVisitor& v) { v(AnswerKey, is_request_in_eea_or_unknown); }
  };

  engine::Ref<engine::GameObject> ConsentDialogue;  // the dialogue's object, a child of this one
  engine::Ref<class ConsentDialogue> _consent;
  EEARegionStatus Region = EEARegionStatus::Unknown;

  void InitializePrivacy();
  engine::Routine DetectRegionViaGoogleService();
  void InitializeConsent();
  // Whether the player must be asked. A region known to be outside the EEA
  // records consent (1); in the EEA, or when the region could not be told,
  // the stored answer is left as it is.
  bool isConsentRequired();
  bool RegionNeedsConsent() const { return Region != EEARegionStatus::NotInEEA; }
  void ShowConsent();
  void HideConsent();
};

}  // namespace VeltoInteractive::DaroRorazarad
