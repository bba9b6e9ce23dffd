/*
 * Puts fakes and ready-made state in place so that a test can skip the consent and loading steps.
 * The constructor installs the fake services and then stores the consent, while StartMediation
 * builds the mediation object and returns pointers to its two components.
 */
#include "tests/support/ReturningPlayer.h"

#include "engine/core/GameObject.h"
#include "engine/services/Services.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/EM_PrivacyConsent.h"

namespace sr_test {

using VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;

ReturningPlayer::ReturningPlayer()
    : network(engine::services::Install<engine::services::FakeAdMediation>()),
      analytics(engine::services::Install<engine::services::FakeAnalytics>()),
      attribution(engine::services::Install<engine::services::FakeAttribution>()),
      native(engine::services::Install<engine::services::FakeNativeServices>()) {
  engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey, EM_PrivacyConsent::ConsentAccepted);
}

StartedMediation StartMediation() {
  auto* go = engine::GameObject::Create("DaroRorazarad");
  StartedMediation started{go->AddComponent<DaroRorazarad>(), go->AddComponent<crosspromo_test::FakeCrossPromo>()};
  // Linked by hand so that calls the wrapper makes through this field reach the same fake the test
  // gets back.
  started.wrapper->_VeltoAds = started.crossPromo;
  // The flags are set directly; no initialisation or ad loading is requested here.
  started.wrapper->IsInitialized = true;
  started.wrapper->canShowAd = true;
  started.wrapper->isInterstitialLoaded = true;
  started.wrapper->isBannerLoaded = true;
  return started;
}

}  // namespace sr_test
