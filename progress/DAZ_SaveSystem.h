#pragma once
// Saves the live progress record to "SavedGame.json" in the data folder and
// loads it back, guarded by a SHA-256 digest of the protected fields: a file
// edited by hand (or one that cannot be read) resets the progress.
#include <string>
#include <string_view>

#include "progress/SaveData.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_SaveSystem {
 public:
  // Writes the live record with a fresh digest. Every save replaces the file
  // atomically; a failed save is logged and the old file stays.
  static void SaveProgress();
  static void LoadProgress();
  static void DeleteProgress();

  // The record the digest covers: the live record's protected fields, with
  // volumes, rate counter and digest at their defaults.
  static SaveData SaveObjectCreator();
  static std::string SaveObjectJSON();
  // SHA-256 of the text's bytes as 64 lower-case hexadecimal digits.
  static std::string HashGenerator(std::string_view saveContent);
  static std::string GetSavePath();
};

}  // namespace VeltoInteractive::DaviRozIda
