#pragma once
// The player's progress: one live record for the whole run, saved to and
// loaded from the save file by DAZ_SaveSystem.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace VeltoInteractive::DaviRozIda {

struct PlayerData {
  bool isUnlocked = false;

  explicit PlayerData(bool isUnlocked = false) : isUnlocked(isUnlocked) {}

  void Fields(engine::FieldVisitor& v) { v("isUnlocked", isUnlocked); }
};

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
