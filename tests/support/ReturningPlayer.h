#pragma once
// A returning player: the privacy terms were accepted on an earlier launch, so
// no consent dialogue holds the game up, and the outside services the game
// talks to (ad network, analytics, attribution, the device's own services) are
// recording fakes rather than the real ones. Made once the runtime stands: the
// consent is a stored preference and the services are the runtime's.
#include "engine/services/Analytics.h"
#include "engine/services/Attribution.h"
#include "engine/services/FakeAdMediation.h"
#include "engine/services/FakeNativeServices.h"
#include "mediation/DaroRorazarad.h"
#include "tests/crosspromo/FakeCrossPromo.h"

namespace sr_test {

struct ReturningPlayer {
  ReturningPlayer();

  engine::services::FakeAdMediation& network;
  engine::services::FakeAnalytics& analytics;
  engine::services::FakeAttribution& attribution;
  engine::services::FakeNativeServices& native;
};

// The persistent mediation wrapper as the splash scene leaves it: initialised,
// free to show an ad, its interstitial and banner loaded, over a recording
// cross-promotion system on the same object.
struct StartedMediation {
  DaroRorazarad* wrapper;
  crosspromo_test::FakeCrossPromo* crossPromo;
};
StartedMediation StartMediation();

}  // namespace sr_test
