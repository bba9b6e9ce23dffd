#pragma once
// The player's progress: one live record for the whole run, saved to and
// loaded from the save file by DAZ_SaveSystem.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace VeltoInteractive::DaviRozIda {

struct PlayerData {
  bool isUnlocked = false;

  explicit PlayerData(bool unlocked = false) : isUnlocked(unlocked) {}

  void Fields(engine::FieldVisitor& v) { v("isUnlocked", isUnlocked); }
};

// Sums and products of progress values stop at the limits of their type: a
// balance or a level at the top stays there instead of turning negative.
inline std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b) {
  std::int32_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

inline std::int32_t SaturatingMultiply(std::int32_t a, std::int32_t b) {
  std::int32_t product = 0;
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
}

struct SaveData {
  float MusicVolume = 1.0f;
  float SFXVolume = 1.0f;
  bool RemoveAds = false;
  std::int32_t Level = 1;
  std::int32_t SubLevel = 0;
  std::int32_t Coins = 0;
  std::int32_t RateCounter = 0;
  std::vector<PlayerData> PlayersData;
  std::int32_t VeltoAdsCounter = 0;
  std::int32_t VeltoAdsConditionalCounter = 0;
  std::string hashOfSaveData;

  SaveData() = default;
  // The protected fields; the rest keep their defaults.
  SaveData(bool removeAds, std::int32_t level, std::int32_t sublevel, std::int32_t coins,
           std::vector<PlayerData> playersData, std::int32_t veltoAdsCounter,
           std::int32_t veltoAdsConditionalCounter)
      : RemoveAds(removeAds),
        Level(level),
        SubLevel(sublevel),
        Coins(coins),
        PlayersData(std::move(playersData)),
        VeltoAdsCounter(veltoAdsCounter),
        VeltoAdsConditionalCounter(veltoAdsConditionalCounter) {}

  // Whether every protected number is one the game itself writes: a level
  // from 1, and no negative sublevel, balance or counter.
  bool InRange() const {
    return Level >= 1 && SubLevel >= 0 && Coins >= 0 && VeltoAdsCounter >= 0 && VeltoAdsConditionalCounter >= 0;
  }

  // The live record; empty until the game is first initialised. Replacing it
  // leaves earlier holders with the old record.
  static std::shared_ptr<SaveData>& Instance();

  void Fields(engine::FieldVisitor& v) {
    v("MusicVolume", MusicVolume);
    v("SFXVolume", SFXVolume);
    v("RemoveAds", RemoveAds);
    v("Level", Level);
    v("SubLevel", SubLevel);
    v("Coins", Coins);
    v("RateCounter", RateCounter);
    v("PlayersData", PlayersData);
    v("VeltoAdsCounter", VeltoAdsCounter);
    v("VeltoAdsConditionalCounter", VeltoAdsConditionalCounter);
    v("hashOfSaveData", hashOfSaveData);
  }
};

}  // namespace VeltoInteractive::DaviRozIda
