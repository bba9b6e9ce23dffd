// The cross-promotion creative list, as the cross-promotion layer builds its
// catalogue from it and starts the creative downloads.
#include "crosspromo/VeltoAds.h"
#include "fuzz/FuzzSupport.h"
#include "shared/SharedUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  auto& server = fuzz::ReplyServer::Get();
  server.Answer("/veltoads/scripts/fetchcpadurl.php", fuzz::Text(data, size));
  server.SetFallback(fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime();
  VeltoInteractive::Shared::SharedUtils::ProjectID() = 1;
  VeltoInteractive::Shared::SharedUtils::Signature() = "fuzz";
  auto* ads = fuzz::Idle<VeltoAds>("DaroRorazarad");
  std::vector<VeltoInteractive::VeltoAds::PromoText> promo(2);
  promo[0].Project = 2;
  promo[0].PromoMessage = "Drift, boost and tumble to the finish line!";
  promo[1].Project = 3;
  promo[1].PromoMessage = "Set sail for the treasure islands!";
  fuzz::RunToEnd(*rt, ads->StartCoroutine(ads->ConfigureBaseAds({2, 3, 4}, std::move(promo))));
  // The downloads the catalogue started (the server answers them with the
  // input too).
  rt->Run(5);
  return 0;
}
