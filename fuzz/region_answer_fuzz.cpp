// The ad service's answer to whether the player is in the European Economic
// Area, as the consent step reads it.
#include "fuzz/FuzzSupport.h"
#include "mediation/EM_PrivacyConsent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  fuzz::ReplyServer::Get().Answer("/region", fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime();
  auto* consent = fuzz::Idle<VeltoInteractive::DaroRorazarad::EM_PrivacyConsent>("DaroRorazarad");
  fuzz::RunToEnd(*rt, consent->StartCoroutine(consent->DetectRegionViaGoogleService()));
  (void)consent->isConsentRequired();
  return 0;
}
