#pragma once
// The in-game flow controller of the gameplay panel: it activates the chosen
// character, counts the level in (3, 2, 1, GO) in real time, pauses, shows the
// win and lose dialogues after their delays, pays the coin reward, offers a
// revive while a rewarded video is available, asks for a store rating now and
// then, shows the result placements' ads and leads back to the menu or into a
// new attempt. GameManager forwards the level's score and result to it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "runner/GameManager.h"
#include "shared/DAZSettingsRecords.h"
#include "shared/Vocabulary.h"

class LevelManager;

namespace VeltoInteractive::DaviRozIda {

namespace GamePlay {

// A playable character of the scene.
struct PlayerAttributes {
  engine::Ref<engine::GameObject> PlayerObject;

  // The object's name, or "No Player Assigned !".
  std::string GetPlayerName() const;
  void Fields(engine::FieldVisitor& v) { v("PlayerObject", PlayerObject); }
};

// The coins a level pays: BaseAmount times the level number or the score
// for a win, BaseAmount for a loss.
struct RewardData {
  CurrencyTypes RewardType = CurrencyTypes::Coins;
  std::int32_t BaseAmount = 0;
  bool EnableRewardMultiplier = false;
  RewardMultipliers MultiplierCondition = RewardMultipliers::Level;

  bool IsMultiplierEnabled() const { return EnableRewardMultiplier; }
  void Fields(engine::FieldVisitor& v) {
    v("RewardType", RewardType);
    v("BaseAmount", BaseAmount);
    v("EnableRewardMultiplier", EnableRewardMultiplier);
    v("MultiplierCondition", MultiplierCondition);
  }
};

}  // namespace GamePlay

class DAZ_GamePlay : public GameFlow {
 public:
  SR_COMPONENT_BODY();
  // Documents wire the panel's buttons to "PauseGame", "ResumeGame",
  // "LoadMainMenu", "ReloadGame" and "Revive".
  DAZ_GamePlay();

  // The time a revive adds to the level's countdown.
  static constexpr float kReviveSeconds = 30.0f;

  bool DeactivateOnStart = false;
  std::vector<GamePlay::PlayerAttributes> Players;
  bool RandomSpawn = false;
  std::vector<engine::Ref<engine::Transform>> SpawnPoints;
  bool DebugStartPlayer = false;
  std::int32_t StartPlayer = 0;
  std::int32_t GameTime = 0;
  bool EnableStartCounter = false;
  bool EnableScoring = false;
  bool EnableSceneReload = false;
  bool EnableSublevelSystem = false;
  std::int32_t TotalSubLevels = 3;
  bool EnableRewardSystem = false;
  GamePlay::RewardData GameReward;
  bool firstReviewAsked = false;
  bool EnableReviveSystem = false;
  std::int32_t ReviveCountdown = 0;
  std::int32_t RateCounter = 0;
  std::int32_t FirstRateDisplayInterval = 2;
  std::int32_t AfterRatingDisplayInterval = 10;
  float GameWinDelay = 0;
  float GameLooseDelay = 0;
  std::int32_t LevelWinCounter = 3;
  std::int32_t LevelLooseCounter = 3;
  engine::Ref<engine::GameObject> ScorePanel;
  engine::Ref<engine::Text> ScoreText;
  engine::Ref<engine::GameObject> SubLevelPanel;
  engine::Ref<engine::Text> SubCurrentLevel;
  engine::Ref<engine::Text> SubNextLevel;
  engine::Ref<engine::Image> SubLevelProgress;
  engine::Ref<engine::GameObject> StartCounterObject;
  engine::Ref<engine::Text> StartCounterText;
  engine::Ref<engine::GameObject> PauseDialogue;
  engine::Ref<engine::GameObject> ExitDialogue;
  engine::Ref<engine::GameObject> RewardPanel;
  engine::Ref<engine::Text> RewardText;
  engine::Ref<engine::GameObject> GameWinDialogue;
  engine::Ref<engine::GameObject> GameWinTitleObject;
  engine::Ref<engine::GameObject> SubLevelWinTitleObject;
  engine::Ref<engine::GameObject> GameWinMenuButton;
  engine::Ref<engine::GameObject> GameWinNextButton;
  engine::Ref<engine::GameObject> GameLooseDialogue;
  engine::Ref<engine::Button> ReviveButton;
  engine::Ref<engine::Image> ReviveFill;
  engine::Ref<engine::GameObject> currentPlayerObj;
  std::int32_t currentPlayer = 0;
  std::int32_t currentLevel = 0;
  std::int32_t startCounter = 3;
  std::int32_t currentSublevel = 0;
  std::int32_t reviveCounter = 0;
  std::int32_t rewardAmount = 0;
  std::int32_t currentWinCounter = 0;
  std::int32_t currentLooseCounter = 0;
  bool GameEnded = false;
  std::optional<AdPlacements> pausePlacement;
  std::optional<AdPlacements> levelWinPlacement;
  std::optional<AdPlacements> levelFailedPlacement;
  engine::Ref<LevelManager> lm;

  // Once per subscription to GameManager::OnGameInitialized: sets up the
  // panel and the character and starts the start counter.
  void InitializeController();
  void GameWin() override;
  void GameLoose() override;
  void UpdateScore() override;
  void OverrideRewardsValue(int rewardVal) override;

  void PauseGame();
  void ResumeGame();
  void LoadMainMenu();
  // A new attempt: the reloaded scene (or the restarted panel) opens on the level.
  void ReloadGame();
  // The revive button: a rewarded video, after which the lost level goes on.
  void Revive();
  // The rate button of the rating prompt was pressed.
  void UserRatedApp();

  bool IsRewardsEnabled() const { return EnableRewardSystem; }
  // False (and the saved sublevel reset) once every sublevel is done.
  bool IsSublevelCompleted();
  void IncreaseTime() { GameTime += 30; }

  void OnEnable() override;
  void OnDisable() override;
  // Leaving the game pauses a level in play, as the pause button does but
  // without its sound and ad.
  void OnApplicationPause(bool paused) override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void UpdateSublevelDisplay();
  void AskForRating();
  void CalculateRewards(bool win);
  void ShowPlacement(const std::optional<AdPlacements>& placement, Shared::PlacementNames name);
  void PlaySound(SoundType sound);
  void ReviveRewarded();
  // The pause itself: game time, the pause dialogue and the music.
  void StopTheLevel();
  // The revive's video is over (or never came): its reward is no longer awaited.
  void EndReviveVideo();
  engine::Routine StartCounter();
  engine::Routine GameWinRoutine();
  engine::Routine GameLooseRoutine();
  engine::Routine ReviveRoutine();

  engine::Coroutine loseRoutine;
  engine::Coroutine reviveRoutine;
  bool reviveTaken = false;      // the one revive of this play-through was asked for
  bool leftPlayThrough = false;  // a play-through on this controller was left
};

}  // namespace VeltoInteractive::DaviRozIda
