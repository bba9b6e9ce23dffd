// The mediation identifier reply (a banner line, then an identifier line), as
// the mediation wrapper reads it and hands the identifiers on.
#include "fuzz/FuzzSupport.h"
#include "mediation/DaroRorazarad.h"
#include "shared/SharedUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  fuzz::ReplyServer::Get().Answer("/em/fetchServerAdIds.php", fuzz::Text(data, size));
  auto rt = fuzz::NewRuntime();
  VeltoInteractive::Shared::SharedUtils::ProjectID() = 12;
  auto* wrapper = fuzz::Idle<DaroRorazarad>("DaroRorazarad");
  fuzz::RunToEnd(*rt, wrapper->StartCoroutine(wrapper->FetchMediationData()));
  return 0;
}
