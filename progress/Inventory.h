#pragma once
// The items the player owns, bought in the store and used up by the next
// level: kept in "Inventory.json" beside the save file and guarded by a
// SHA-256 digest as the save is, so that a file edited by hand empties the
// inventory and leaves the progress alone.
#include <cstdint>
#include <string>
#include <string_view>

namespace VeltoInteractive::DaviRozIda {

class Inventory {
 public:
  // The items the game can deliver; the store sells no other.
  static constexpr std::string_view SpeedBoost = "speed_boost";
  static constexpr std::string_view Shield = "shield";
  static bool CanDeliver(std::string_view identifier);

  static std::int32_t Count(std::string_view identifier);
  // One more of a deliverable item, saved at once; false for any other.
  static bool Grant(std::string_view identifier);
  // Takes one item away and saves; false when none is owned.
  static bool Use(std::string_view identifier);
  // Empties the inventory and its file.
  static void Reset();

  static std::string GetPath();
};

}  // namespace VeltoInteractive::DaviRozIda
