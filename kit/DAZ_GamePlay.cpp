#include "kit/DAZ_GamePlay.h"

#include <algorithm>
#include <string>
#include <utility>

#include "crosspromo/AdsManager.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/services/NativeServices.h"
#include "engine/services/Services.h"
#include "kit/DAZ_InterfaceController.h"
#include "kit/DAZ_SFXController.h"
#include "mediation/DaroRorazarad.h"
#include "progress/DAZ_SaveSystem.h"
#include "progress/SaveData.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"
#include "shared/AdBreak.h"
#include "shared/DAZSettings.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {
namespace {

using Shared::PlacementNames;
using Shared::SharedUtils;

void SetText(const engine::Ref<engine::Text>& label, const std::string& text) {
  if (label) label->text = text;
}

// Every n-th count, starting with the first; an n below 1 never comes.
bool Every(std::int32_t count, std::int32_t n) { return n > 0 && count % n == 0; }

// The count is the last of a period of n (n - 1, 2n - 1, ...).
bool EndOfPeriod(std::int32_t count, std::int32_t n) { return n > 0 && count % n == n - 1; }

engine::services::NativeServices& Device() { return engine::services::Get<engine::services::NativeServices>(); }

}  // namespace

namespace GamePlay {
std::string PlayerAttributes::GetPlayerName() const {
  return PlayerObject ? PlayerObject->name() : "No Player Assigned !";
}
}  // namespace GamePlay

SR_COMPONENT(DAZ_GamePlay);

DAZ_GamePlay::DAZ_GamePlay() {
  DeclareMethod("PauseGame", [this] { PauseGame(); });
  DeclareMethod("ResumeGame", [this] { ResumeGame(); });
  DeclareMethod("LoadMainMenu", [this] { LoadMainMenu(); });
  DeclareMethod("ReloadGame", [this] { ReloadGame(); });
  DeclareMethod("Revive", [this] { Revive(); });
}

void DAZ_GamePlay::Fields(engine::FieldVisitor& v) {
  v("DeactivateOnStart", DeactivateOnStart);
  v("Players", Players);
  v("RandomSpawn", RandomSpawn);
  v("SpawnPoints", SpawnPoints);
  v("DebugStartPlayer", DebugStartPlayer);
  v("StartPlayer", StartPlayer);
  v("GameTime", GameTime);
  v("EnableStartCounter", EnableStartCounter);
  v("EnableScoring", EnableScoring);
  v("EnableSceneReload", EnableSceneReload);
  v("EnableSublevelSystem", EnableSublevelSystem);
  v("TotalSubLevels", TotalSubLevels);
  v("EnableRewardSystem", EnableRewardSystem);
  v("GameReward", GameReward);
  v("firstReviewAsked", firstReviewAsked);
  v("EnableReviveSystem", EnableReviveSystem);
  v("ReviveCountdown", ReviveCountdown);
  v("RateCounter", RateCounter);
  v("FirstRateDisplayInterval", FirstRateDisplayInterval);
  v("AfterRatingDisplayInterval", AfterRatingDisplayInterval);
  v("GameWinDelay", GameWinDelay);
  v("GameLooseDelay", GameLooseDelay);
  v("LevelWinCounter", LevelWinCounter);
  v("LevelLooseCounter", LevelLooseCounter);
  v("ScorePanel", ScorePanel);
  v("ScoreText", ScoreText);
  v("SubLevelPanel", SubLevelPanel);
  v("SubCurrentLevel", SubCurrentLevel);
  v("SubNextLevel", SubNextLevel);
  v("SubLevelProgress", SubLevelProgress);
  v("StartCounterObject", StartCounterObject);
  v("StartCounterText", StartCounterText);
  v("PauseDialogue", PauseDialogue);
  v("ExitDialogue", ExitDialogue);
  v("RewardPanel", RewardPanel);
  v("RewardText", RewardText);
  v("GameWinDialogue", GameWinDialogue);
  v("GameWinTitleObject", GameWinTitleObject);
  v("SubLevelWinTitleObject", SubLevelWinTitleObject);
  v("GameWinMenuButton", GameWinMenuButton);
  v("GameWinNextButton", GameWinNextButton);
  v("GameLooseDialogue", GameLooseDialogue);
  v("ReviveButton", ReviveButton);
  v("ReviveFill", ReviveFill);
  v("currentPlayerObj", currentPlayerObj);
  v("currentPlayer", currentPlayer);
  v("currentLevel", currentLevel);
  v("startCounter", startCounter);
  v("currentSublevel", currentSublevel);
  v("reviveCounter", reviveCounter);
  v("rewardAmount", rewardAmount);
  v("currentWinCounter", currentWinCounter);
  v("currentLooseCounter", currentLooseCounter);
  v("GameEnded", GameEnded);
  v("lm", lm);
}

void DAZ_GamePlay::OnEnable() {
  pausePlacement = DAZSettings::GetPlacementByName(PlacementNames::PauseScreen);
  levelWinPlacement = DAZSettings::GetPlacementByName(PlacementNames::LevelComplete);
  levelFailedPlacement = DAZSettings::GetPlacementByName(PlacementNames::LevelFailed);
  GameManager& game = GameManager::Instance();
  game.OnGameInitialized.Add(this, &DAZ_GamePlay::InitializeController);
  game.InitializeGame();
  game.InitializeGC();
  // The scene's start began the first play-through; a later one on this
  // controller starts the level afresh.
  if (std::exchange(leftPlayThrough, false) && lm) lm->StartGame();
  AdsManager::HideBanner();
  if (game.IsSFXControllerAvailable()) DAZ_SFXController::Instance()->CrossFadeMusicLoop(SoundType::GamePlayMusic);
  AdsManager::LevelStartEvent(currentLevel);
  AdsManager::SceneLoadEvent("GamePlay", currentLevel);
  Device().RateButtonPressed.Add(this, &DAZ_GamePlay::UserRatedApp);
}

void DAZ_GamePlay::OnDisable() {
  Device().RateButtonPressed.Remove(this, &DAZ_GamePlay::UserRatedApp);
  EndReviveVideo();
  if (lm) lm->Reset();
  leftPlayThrough = true;
}

void DAZ_GamePlay::InitializeController() {
  GameManager& game = GameManager::Instance();
  game.OnGameInitialized.Remove(this, &DAZ_GamePlay::InitializeController);
  SaveData& save = *SaveData::Instance();

  game.Score = 0;
  startCounter = 3;
  rewardAmount = 0;
  GameEnded = false;
  reviveTaken = false;
  currentSublevel = save.SubLevel;
  currentLevel = save.Level;
  currentPlayer = game.CurrentPlayer;

  for (const auto* hidden : {&PauseDialogue, &ExitDialogue, &GameLooseDialogue, &GameWinDialogue, &RewardPanel,
                             &GameWinTitleObject, &SubLevelWinTitleObject})
    engine::SetActive(*hidden, false);
  if (ReviveButton) ReviveButton->gameObject()->SetActive(false);
  if (EnableSublevelSystem) UpdateSublevelDisplay();
  engine::SetActive(SubLevelPanel, EnableSublevelSystem);
  engine::SetActive(GameWinNextButton, EnableSublevelSystem);
  engine::SetActive(GameWinMenuButton, true);
  engine::SetActive(StartCounterObject, EnableStartCounter);
  if (EnableStartCounter) StartCoroutine(StartCounter());
  engine::SetActive(ScorePanel, EnableScoring);

  if (Players.empty()) {
    engine::Debug::LogError("No Players have been assigned in the inspector !");
    return;
  }
  if (DeactivateOnStart)
    for (const auto& player : Players) engine::SetActive(player.PlayerObject, false);
  // A chosen index outside the list (a stale selection) plays the first character.
  const auto index = currentPlayer >= 0 && static_cast<std::size_t>(currentPlayer) < Players.size()
                         ? static_cast<std::size_t>(currentPlayer)
                         : 0;
  currentPlayerObj = Players[index].PlayerObject;
  engine::SetActive(currentPlayerObj, true);

  if (RandomSpawn && currentPlayerObj && !SpawnPoints.empty()) {
    const auto& point = SpawnPoints[static_cast<std::size_t>(
        engine::Random::Range(0, static_cast<int>(SpawnPoints.size())))];
    if (point) currentPlayerObj->transform()->SetPositionAndRotation(point->position(), point->rotation());
  }
}

void DAZ_GamePlay::UpdateSublevelDisplay() {
  const std::int32_t level = SaveData::Instance()->Level;
  SetText(SubCurrentLevel, std::to_string(level));
  SetText(SubNextLevel, std::to_string(SaturatingAdd(level, 1)));
  if (SubLevelProgress)
    SubLevelProgress->fillAmount =
        TotalSubLevels > 0 ? static_cast<float>(currentSublevel) / static_cast<float>(TotalSubLevels) : 0.0f;
}

engine::Routine DAZ_GamePlay::StartCounter() {
  startCounter = 3;
  while (startCounter > 0) {
    SetText(StartCounterText, std::to_string(startCounter));
    co_await engine::WaitForSecondsRealtime(1.0f);
    --startCounter;
  }
  SetText(StartCounterText, "GO");
  co_await engine::WaitForSecondsRealtime(1.0f);
  engine::SetActive(StartCounterObject, false);
  GameManager::Instance().StartCounterComplete();
}

void DAZ_GamePlay::PauseGame() {
  // Paused before the pause ad comes up, so that the ad gives back a paused game.
  StopTheLevel();
  PlaySound(SoundType::ButtonPressed);
  ShowPlacement(pausePlacement, PlacementNames::PauseScreen);
}

void DAZ_GamePlay::StopTheLevel() {
  engine::Time::SetTimeScale(DAZSettings::GetPauseTimeScale());
  engine::SetActive(PauseDialogue, true);
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->PauseMusicLoop();
}

// The player who comes back finds the pause dialogue, without an ad or a
// button sound waiting behind the system's own screen.
void DAZ_GamePlay::OnApplicationPause(bool paused) {
  if (paused && !GameEnded && !(PauseDialogue && PauseDialogue->activeSelf())) StopTheLevel();
}

void DAZ_GamePlay::ResumeGame() {
  engine::Time::SetTimeScale(DAZSettings::GetDefaultTimeScale());
  PlaySound(SoundType::ButtonPressed);
  engine::SetActive(PauseDialogue, false);
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->ResumMusicLoop();
}

void DAZ_GamePlay::GameWin() {
  if (GameEnded) return;
  GameEnded = true;
  SaveData& save = *SaveData::Instance();
  if (EnableSublevelSystem) {
    if (SaturatingAdd(currentSublevel, 1) <= TotalSubLevels) {
      ++currentSublevel;
      save.SubLevel = currentSublevel;
    } else {
      // Every sublevel of this level was already done: the win completes it.
      save.Level = SaturatingAdd(save.Level, 1);
      save.SubLevel = 0;
      currentSublevel = 0;
      DAZ_SaveSystem::SaveProgress();
    }
    UpdateSublevelDisplay();
  }
  AskForRating();
  AdsManager::LevelCompletedEvent(currentLevel);
  StartCoroutine(GameWinRoutine());
}

void DAZ_GamePlay::AskForRating() {
  GameManager& game = GameManager::Instance();
  if (game.dontShowRateUsInSession) return;
  std::int32_t& plays = game.PlayCount;
  const std::int32_t rated = SaveData::Instance()->RateCounter;
  if (rated != 0) {
    if (EndOfPeriod(plays, rated)) Device().AskForReviewNow();
  } else if (firstReviewAsked) {
    if (EndOfPeriod(plays, RateCounter)) Device().AskForReviewNow();
  } else if (plays == FirstRateDisplayInterval - 1) {
    Device().AskForReviewNow();
    firstReviewAsked = true;
    plays = -1;
  }
  plays = SaturatingAdd(plays, 1);
}

engine::Routine DAZ_GamePlay::GameWinRoutine() {
  co_await engine::WaitForSeconds(GameWinDelay);
  engine::SetActive(GameWinDialogue, true);
  engine::SetActive(GameWinTitleObject, true);
  PlaySound(SoundType::LevelComplete);
  if (EnableRewardSystem) CalculateRewards(true);
  DAZ_SaveSystem::SaveProgress();
  if (Every(currentWinCounter, LevelWinCounter)) ShowPlacement(levelWinPlacement, PlacementNames::LevelComplete);
  currentWinCounter = SaturatingAdd(currentWinCounter, 1);
}

void DAZ_GamePlay::GameLoose() {
  if (GameEnded) return;
  GameEnded = true;
  loseRoutine = StartCoroutine(GameLooseRoutine());
  const bool offer = EnableReviveSystem && !reviveTaken && AdsManager::IsRewardVideoAvailable();
  if (ReviveButton) ReviveButton->gameObject()->SetActive(offer);
  if (offer) reviveRoutine = StartCoroutine(ReviveRoutine());
  GameManager::Instance().PlayCount = SaturatingAdd(GameManager::Instance().PlayCount, 1);
  AdsManager::LevelFailedEvent(currentLevel);
}

engine::Routine DAZ_GamePlay::GameLooseRoutine() {
  co_await engine::WaitForSeconds(GameLooseDelay);
  engine::SetActive(GameLooseDialogue, true);
  if (EnableRewardSystem) CalculateRewards(false);
  if (Every(currentLooseCounter, LevelLooseCounter)) ShowPlacement(levelFailedPlacement, PlacementNames::LevelFailed);
  currentLooseCounter = SaturatingAdd(currentLooseCounter, 1);
}

engine::Routine DAZ_GamePlay::ReviveRoutine() {
  const float steps = static_cast<float>(std::max(ReviveCountdown, 1));
  reviveCounter = ReviveCountdown;
  if (ReviveFill) ReviveFill->fillAmount = 1;
  while (reviveCounter > -1) {
    co_await engine::WaitForSeconds(1.0f);
    --reviveCounter;
    if (ReviveFill) ReviveFill->fillAmount = static_cast<float>(reviveCounter) / steps;
  }
  if (ReviveButton) ReviveButton->gameObject()->SetActive(false);
}

void DAZ_GamePlay::Revive() {
  PlaySound(SoundType::ButtonPressed);
  if (!GameEnded || reviveTaken) return;
  // The offer is taken: it stops counting down and cannot be taken twice in this play-through.
  StopCoroutine(reviveRoutine);
  if (ReviveButton) ReviveButton->gameObject()->SetActive(false);
  reviveTaken = true;
  ::DaroRorazarad::OnRewardedVideoCompleted().Add(this, &DAZ_GamePlay::ReviveRewarded);
  ::DaroRorazarad::OnRewardedVideoClosed().Add(this, &DAZ_GamePlay::EndReviveVideo);
  AdsManager::ShowRewardedVideo();
  // No video came up: nothing will close, and no later reward is this one's.
  if (!Shared::AdBreak::IsUp(Shared::AdBreak::Ad::RewardedVideo)) EndReviveVideo();
}

void DAZ_GamePlay::ReviveRewarded() {
  ::DaroRorazarad::OnRewardedVideoCompleted().Remove(this, &DAZ_GamePlay::ReviveRewarded);
  StopCoroutine(loseRoutine);
  engine::SetActive(GameLooseDialogue, false);
  engine::SetActive(RewardPanel, false);
  GameEnded = false;
  if (lm) lm->Revive(kReviveSeconds);
}

void DAZ_GamePlay::EndReviveVideo() {
  ::DaroRorazarad::OnRewardedVideoCompleted().Remove(this, &DAZ_GamePlay::ReviveRewarded);
  ::DaroRorazarad::OnRewardedVideoClosed().Remove(this, &DAZ_GamePlay::EndReviveVideo);
}

void DAZ_GamePlay::CalculateRewards(bool win) {
  if (!win)
    rewardAmount = GameReward.BaseAmount;
  else if (GameReward.MultiplierCondition == RewardMultipliers::Score)
    rewardAmount = SaturatingMultiply(GameManager::Instance().Score, GameReward.BaseAmount);
  else
    rewardAmount = SaturatingMultiply(currentLevel, GameReward.BaseAmount);
  SaveData::Instance()->Coins = SaturatingAdd(SaveData::Instance()->Coins, rewardAmount);
  DAZ_SaveSystem::SaveProgress();
  SetText(RewardText, std::to_string(rewardAmount));
  engine::SetActive(RewardPanel, true);
}

void DAZ_GamePlay::UpdateScore() { SetText(ScoreText, std::to_string(GameManager::Instance().Score)); }

void DAZ_GamePlay::OverrideRewardsValue(int rewardVal) { SetText(RewardText, std::to_string(rewardVal)); }

void DAZ_GamePlay::UserRatedApp() {
  SaveData::Instance()->RateCounter = AfterRatingDisplayInterval;
  DAZ_SaveSystem::SaveProgress();
}

bool DAZ_GamePlay::IsSublevelCompleted() {
  if (currentSublevel != TotalSubLevels) return true;
  SaveData::Instance()->SubLevel = 0;
  return false;
}

void DAZ_GamePlay::LoadMainMenu() {
  PlaySound(SoundType::ButtonPressed);
  if (auto* screens = DAZ_InterfaceController::Instance()) screens->ReloadGamePlay(EnableSceneReload);
}

void DAZ_GamePlay::ReloadGame() {
  GameManager::Instance().ReloadGame = true;
  LoadMainMenu();
}

void DAZ_GamePlay::ShowPlacement(const std::optional<AdPlacements>& placement, PlacementNames name) {
  if (placement)
    AdsManager::ShowAds(*placement);
  else
    SharedUtils::ShowWarning_DAZ("Placement not defined for " + EnumName(name) + " in DAZSettings !");
}

void DAZ_GamePlay::PlaySound(SoundType sound) {
  if (GameManager::Instance().IsSFXControllerAvailable()) DAZ_SFXController::Instance()->PlaySingleSFX(sound);
}

}  // namespace VeltoInteractive::DaviRozIda
