// The project record the kit server sends at start-up, as the start-up sync
// reads and applies it.
#include "fuzz/FuzzSupport.h"
#include "kit/DAZ_Initializer.h"
#include "shared/DAZSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  auto& server = fuzz::ReplyServer::Get();
  server.Answer("/daz/fetchproject.php", fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime();
  DAZSettings::Instance().ProjectID = 12;
  auto* sync = fuzz::Idle<VeltoInteractive::DaviRozIda::DAZ_Initializer>("Initializer");
  fuzz::RunToEnd(*rt, sync->StartCoroutine(sync->FetchProjectData()));
  // What the game reads back from the record it applied.
  (void)DAZSettings::IsAdvertisementsEnabled();
  (void)DAZSettings::IsCrossPromoEnabled();
  return 0;
}
