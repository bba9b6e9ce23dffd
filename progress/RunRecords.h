#pragma once
// The player's records: the best distance run in each level, kept in
// "Records.json" beside the save file across launches.
#include <cstdint>
#include <string>

namespace VeltoInteractive::DaviRozIda {

class RunRecords {
 public:
  // 0 while the level has no record.
  static float BestDistance(std::int32_t level);
  // Keeps the distance when it beats the level's record (and saves it); true then.
  static bool OfferDistance(std::int32_t level, float distance);

  static std::string GetPath();
};

}  // namespace VeltoInteractive::DaviRozIda
