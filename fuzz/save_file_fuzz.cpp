// The save file, as the game loads it at start (a file edited by hand is
// reset).
#include "fuzz/FuzzSupport.h"
#include "progress/DAZ_SaveSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  using VeltoInteractive::DaviRozIda::DAZ_SaveSystem;
  auto rt = fuzz::NewRuntime();
  fuzz::WriteFile(DAZ_SaveSystem::GetSavePath(), fuzz::Text(data, size));
  DAZ_SaveSystem::LoadProgress();
  return 0;
}
