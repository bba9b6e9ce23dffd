// The ad-placement table the kit server sends at start-up, as the start-up
// sync reads it over the shipped placements.
#include "fuzz/FuzzSupport.h"
#include "kit/DAZ_Initializer.h"
#include "shared/DAZSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  fuzz::ReplyServer::Get().Answer("/daz/fetchadplacements.php", fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime();
  DAZSettings::Instance().ProjectID = 12;
  auto* sync = fuzz::Idle<VeltoInteractive::DaviRozIda::DAZ_Initializer>("Initializer");
  fuzz::RunToEnd(*rt, sync->StartCoroutine(sync->FetchProjectPlacements()));
  for (const auto& placement : DAZSettings::Instance().AdPlacement)
    (void)DAZSettings::GetPlacementByName(placement.PlacementName);
  return 0;
}
