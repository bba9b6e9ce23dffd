/*
 * Creates the shared manager at first use and passes events and level results between screens and
 * gameplay. The instance and the save record are made on demand, while the flow controller is held
 * in GC only after InitializeGC has looked it up in the scene. The result calls go through
 * Controller, which logs a warning and yields null when GC is empty.
 */
#include "runner/GameManager.h"

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/storage/PlayerPrefs.h"
#include "mediation/DaroRorazarad.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/SoundEffects.h"

using VeltoInteractive::DaviRozIda::DAZ_SaveSystem;
using VeltoInteractive::DaviRozIda::GameFlow;
using VeltoInteractive::DaviRozIda::SaveData;
using VeltoInteractive::DaviRozIda::SoundEffects;
using Mediation = ::DaroRorazarad;

namespace {
struct GameManagerSlot {
  std::unique_ptr<GameManager> instance;
};
}  // namespace

GameManager& GameManager::Instance() {
  auto& slot = engine::RuntimeStatic<GameManagerSlot>();
  if (!slot.instance) {
    // Stored in the slot before its objects are created, so a component that calls Instance()
    // meanwhile gets this one rather than making another.
    slot.instance = std::make_unique<GameManager>();
    slot.instance->CreateGameObjects();
  }
  return *slot.instance;
}

void GameManager::CreateGameObjects() {
  // The fader is the kit's, above the runner world: it is made by its
  // component name, as a scene document makes it.
  if (auto makeFader = engine::ComponentRegistry::Find("FadeSystem"))
    engine::GameObject::Create("FadeSystem")->AttachComponent(std::unique_ptr<engine::Component>(makeFader()));
  // A mediation object that already exists is kept, so no second one is made.
  if (engine::FindObjectOfType<Mediation>()) return;
  engine::GameObject::Create("DaroRorazarad")->AddComponent<Mediation>();
}

void GameManager::InitializeGame() {
  auto& save = SaveData::Instance();
  // With a record already in place, a later call keeps it and just raises the event again.
  if (!save) {
    save = std::make_shared<SaveData>();
    DAZ_SaveSystem::LoadProgress();
  }
  OnGameInitialized.Invoke();
}

// In the settings store, so that the save file keeps its own fields.
bool GameManager::ReduceMotion() { return engine::PlayerPrefs::GetInt("ReduceMotion") != 0; }
void GameManager::SetReduceMotion(bool on) { engine::PlayerPrefs::SetInt("ReduceMotion", on ? 1 : 0); }

bool GameManager::IsSFXControllerAvailable() const { return SoundEffects::Instance() != nullptr; }

void GameManager::InitializeGC() { GC = engine::FindObjectOfType<GameFlow>(); }

void GameManager::StartCounterComplete() { OnStartCounterCompleted.Invoke(); }

GameFlow* GameManager::Controller(const char* call) const {
  GameFlow* gc = GC.get();
  if (!gc) engine::Debug::LogWarning(std::string("GameManager.") + call + ": no in-game flow controller in this scene");
  return gc;
}

void GameManager::UpdateScore(int ScoreValue) {
  // Added before the lookup, so the score counts even without a controller. At 2147483647 a
  // further 5 leaves it unchanged.
  Score = VeltoInteractive::DaviRozIda::SaturatingAdd(Score, ScoreValue);
  if (auto* gc = Controller("UpdateScore")) gc->UpdateScore();
}

void GameManager::GameWin() {
  if (auto* gc = Controller("GameWin")) gc->GameWin();
}

void GameManager::GameLoose() {
  if (auto* gc = Controller("GameLoose")) gc->GameLoose();
}

void GameManager::UpdateRewards(int RewardAmount) {
  if (auto* gc = Controller("UpdateRewards")) gc->OverrideRewardsValue(RewardAmount);
}
