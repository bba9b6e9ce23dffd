// The player's inventory and records files, as the game reads them at their
// first use (an edited inventory is emptied, an unreadable record file starts
// afresh).
#include "fuzz/FuzzSupport.h"
#include "progress/Inventory.h"
#include "progress/RunRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  using VeltoInteractive::DaviRozIda::Inventory;
  using VeltoInteractive::DaviRozIda::RunRecords;
  auto rt = fuzz::NewRuntime();
  const std::string text = fuzz::Text(data, size);
  fuzz::WriteFile(Inventory::GetPath(), text);
  fuzz::WriteFile(RunRecords::GetPath(), text);
  Inventory::Grant(Inventory::Shield);
  Inventory::Use(Inventory::SpeedBoost);
  RunRecords::OfferDistance(1, RunRecords::BestDistance(1) + 1);
  return 0;
}
