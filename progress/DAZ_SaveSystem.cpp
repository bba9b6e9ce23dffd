#include "progress/DAZ_SaveSystem.h"

#include <openssl/evp.h>

#include <array>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Files.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {
namespace {

using Shared::SharedUtils;

// The one serialiser setting for writing the file and for the digest.
constexpr bool kPretty = true;

SaveData& Live() {
  auto& instance = SaveData::Instance();
  if (!instance) instance = std::make_shared<SaveData>();
  return *instance;
}

// Reads the file over the live record; false when the file cannot be read or
// is not a JSON object.
bool ReadOver(const std::string& path, SaveData& record) {
  auto text = engine::Files::ReadAll(path);
  return text && engine::JsonUtility::FromJsonOverwrite(*text, record);
}

}  // namespace

std::string DAZ_SaveSystem::GetSavePath() {
  return (engine::Application::persistentDataPath() / "SavedGame.json").string();
}

SaveData DAZ_SaveSystem::SaveObjectCreator() {
  const SaveData& live = Live();
  return SaveData(live.RemoveAds, live.Level, live.SubLevel, live.Coins, live.PlayersData, live.VeltoAdsCounter,
                  live.VeltoAdsConditionalCounter);
}

std::string DAZ_SaveSystem::SaveObjectJSON() { return engine::JsonUtility::ToJson(SaveObjectCreator(), kPretty); }

std::string DAZ_SaveSystem::HashGenerator(std::string_view saveContent) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(saveContent.data(), saveContent.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    engine::Debug::LogError("SHA-256 digest failed");
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

void DAZ_SaveSystem::SaveProgress() {
  SaveData& live = Live();
  live.hashOfSaveData = HashGenerator(SaveObjectJSON());
  // A data folder found unwritable at start was said once; the progress
  // lives in memory for this run.
  if (!engine::DataFolder::Writable()) return;
  std::string error;
  if (!engine::Files::ReplaceAtomically(GetSavePath(), engine::JsonUtility::ToJson(live, kPretty), &error))
    engine::Debug::LogError("Cannot save the progress, it is kept in memory: " + error);
}

void DAZ_SaveSystem::LoadProgress() {
  const std::string path = GetSavePath();
  if (!engine::Files::Exists(path)) {
    SaveProgress();
    SharedUtils::ShowMessage_DAZ("Game save file successfully created at: " + path);
    return;
  }
  // A file that cannot be read or parsed is treated as a modified one, and so
  // is one signed again with numbers the game never writes.
  const bool readable = ReadOver(path, Live());
  if (!readable || HashGenerator(SaveObjectJSON()) != Live().hashOfSaveData || !Live().InRange()) {
    SaveData::Instance() = std::make_shared<SaveData>();
    DeleteProgress();
    SaveProgress();
    engine::Debug::LogWarning("Save file modification detected, Resetting your progress !");
  }
  SharedUtils::ShowMessage_DAZ("Game save file successfully loaded from: " + path);
}

void DAZ_SaveSystem::DeleteProgress() {
  if (!engine::DataFolder::Writable()) return;
  const std::string path = GetSavePath();
  if (!engine::Files::Delete(path)) engine::Debug::LogError("Cannot delete the save file " + path);
}

}  // namespace VeltoInteractive::DaviRozIda
