// The local project-sync record, as the kit reads which items were synced.
#include "fuzz/FuzzSupport.h"
#include "shared/SharedUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  using VeltoInteractive::Shared::SharedUtils;
  auto rt = fuzz::NewRuntime();
  // Written after NewRuntime, since that call empties the data folder, and before the first read
  // of the record.
  fuzz::WriteFile(SharedUtils::GetSavePath(), fuzz::Text(data, size));
  (void)SharedUtils::GetMeta();
  using Type = SharedUtils::SyncTypes;
  // Three types with both flag values make six lookups per input.
  for (auto type : {Type::Project, Type::Placements, Type::Interstitial})
    for (bool interstitial : {false, true}) (void)SharedUtils::IsSynced(type, "Google", interstitial);
  return 0;
}
