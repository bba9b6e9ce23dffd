#pragma once
// The bridge between the game kit's screens and the gameplay: one per
// process, never destroyed. It holds the values several screens share, raises
// the kit's two events and forwards a level's result to the in-game flow
// controller of the current gameplay scene.
#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace VeltoInteractive::DaviRozIda {

// What the bridge forwards a level's score and result to. The in-game flow
// controller stands above the runner world: it implements this and is found
// in the gameplay scene.
class GameFlow : public engine::Behaviour {
 public:
  virtual void UpdateScore() = 0;
  virtual void GameWin() = 0;
  virtual void GameLoose() = 0;
  // Shows the amount as the reward; the coins already paid stay as they are.
  virtual void OverrideRewardsValue(int rewardVal) = 0;
};

// The kit's scenes and screen panels.
enum class Scenes : std::int32_t {
  SplashScreen = 0,
  MainMenu = 1,
  LoadingScreen = 2,
  PlayerSelection = 3,
  GamePlay = 4
};

}  // namespace VeltoInteractive::DaviRozIda

class GameManager {
 public:
  using onGameInitialized = void();
  using onStartCounterCompleted = void();
  using Scenes = VeltoInteractive::DaviRozIda::Scenes;

  // The single instance, created (with the process-wide fade and mediation
  // objects) on first use.
  static GameManager& Instance();

  engine::Event<> OnGameInitialized;
  engine::Event<> OnStartCounterCompleted;
  std::int32_t CurrentLevel = 1;
  std::int32_t CurrentPlayer = 0;
  std::int32_t Score = 0;
  bool FirstLaunch = true;
  std::int32_t PlayCount = 0;
  bool dontShowRateUsInSession = false;
  bool ReloadGame = false;
  Scenes NextSceneToLoad = Scenes::SplashScreen;

  // Loads the save record on first use, then raises OnGameInitialized.
  void InitializeGame();
  void CreateGameObjects();
  bool IsSFXControllerAvailable() const;
  // Finds the flow controller of the loaded gameplay scene.
  void InitializeGC();
  void StartCounterComplete();
  void UpdateScore(int ScoreValue);
  void GameWin();
  void GameLoose();
  void UpdateRewards(int RewardAmount);
  // The player's "Reduce motion" setting, kept across launches: the camera
  // does not shake and the praise text appears without its animation.
  static bool ReduceMotion();
  static void SetReduceMotion(bool on);

 private:
  // Without a flow controller in the scene the result calls are logged and skipped.
  VeltoInteractive::DaviRozIda::GameFlow* Controller(const char* call) const;
  engine::Ref<VeltoInteractive::DaviRozIda::GameFlow> GC;
};
