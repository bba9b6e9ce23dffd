// Saves the progress in a loop until it is killed: record n has n coins,
// level n, sublevel n % 5 and n % 4 + 1 characters; n is printed once its
// save has returned.
// Usage: save_crash_writer <data folder> <first n>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Runtime.h"
#include "progress/DAZ_SaveSystem.h"

using namespace VeltoInteractive::DaviRozIda;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  engine::Runtime rt({.dataDir = argv[1]});
  SaveData::Instance() = std::make_shared<SaveData>();
  SaveData& live = *SaveData::Instance();
  for (long n = std::stol(argv[2]);; ++n) {
    live.Coins = static_cast<int>(n);
    live.Level = static_cast<int>(n);
    live.SubLevel = static_cast<int>(n % 5);
    live.PlayersData.assign(static_cast<std::size_t>(n % 4 + 1), PlayerData(true));
    DAZ_SaveSystem::SaveProgress();
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
}
