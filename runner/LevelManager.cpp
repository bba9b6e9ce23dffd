/*
 * Raises the level's events and carries its result to GameManager. GameOver announces the end at
 * once and schedules GameWin or GameLoose by name half a second later; Reset cancels that pending
 * call. The gameOver flag lets only the first GameOver through until Start, StartGame or Revive
 * clears it. The rest fills the speed bar and shows a praise message that a coroutine hides again.
 */
#include "runner/LevelManager.h"

#include "engine/anim/Animator.h"
#include "engine/core/Application.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "runner/GameManager.h"
#include "runner/SoundEffects.h"

using VeltoInteractive::DaviRozIda::SoundEffects;
using VeltoInteractive::DaviRozIda::SoundType;

SR_COMPONENT(LevelManager);

// Invoke and CancelInvoke refer to these methods by name, so the strings must match those used in
// GameOver and Reset.
LevelManager::LevelManager() {
  DeclareMethod("GameWin", [this] { GameWin(); });
  DeclareMethod("GameLoose", [this] { GameLoose(); });
}

void LevelManager::Fields(engine::FieldVisitor& v) {
  v("feedback", feedback);
  v("tm", tm);
  v("ragebar", ragebar);
  v("play", play);
  v("currentPlayer", currentPlayer);
  v("gameOver", gameOver);
}

void LevelManager::OnEnable() { Instance = this; }

void LevelManager::Start() {
  engine::Application::SetTargetFrameRate(60);
  onResetartGame.Invoke();
  gameOver = false;
  anim = tm ? tm->GetComponent<engine::Animator>() : nullptr;
  engine::Physics::IgnoreLayerCollision(engine::LayerMask::NameToLayer("Player"),
                                        engine::LayerMask::NameToLayer("Obstacle"), true);
}

void LevelManager::StartGame() {
  gameOver = false;
  onResetartGame.Invoke();
}

void LevelManager::Reset() {
  // A result still on its way belongs to the play-through being left.
  CancelInvoke("GameWin");
  CancelInvoke("GameLoose");
  onReset.Invoke();
}

void LevelManager::GameOver(bool win) {
  if (gameOver) return;
  onGameOver.Invoke();
  Invoke(win ? "GameWin" : "GameLoose", 0.5f);
  gameOver = true;
}

void LevelManager::Revive(float extraSeconds) {
  gameOver = false;
  if (auto* timer = engine::FindObjectOfType<LevelCountdown>()) timer->AddTime(extraSeconds);
  onRevive.Invoke();
}

void LevelManager::GameWin() {
  GameManager::Instance().GameWin();
  if (auto* timer = engine::FindObjectOfType<LevelCountdown>()) timer->StopAllCoroutines();
}

void LevelManager::GameLoose() {
  GameManager::Instance().GameLoose();
  if (GameManager::Instance().IsSFXControllerAvailable())
    SoundEffects::Instance()->PlaySingleSFX(SoundType::LevelFailed);
}

void LevelManager::UpdateSpeedbar(float currentSpeed, float maxSpeed) {
  if (!ragebar) return;
  // Works out to currentSpeed / maxSpeed: 6 of 8 gives 1 - 2/8 = 0.75. A negative speed counts as
  // 0, and maxSpeed must not be 0.
  ragebar->SetValue(1.0f - (maxSpeed - engine::Mathf::Max(currentSpeed, 0.0f)) / maxSpeed);
}

void LevelManager::ShowFeedback() {
  if (feedback.empty() || !tm) return;
  tm->gameObject()->SetActive(false);
  // A hide still waiting from an earlier message would cut the new one short.
  if (hideRoutine) StopCoroutine(hideRoutine);
  tm->text = feedback[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(feedback.size())))];
  if (auto* pop = tm->gameObject()->GetComponent<engine::Animator>()) {
    const bool still = GameManager::ReduceMotion();
    pop->SetEnabled(!still);
    // With its animator off, nothing animates the scale any more, so the text is put at full size
    // by hand.
    if (still) tm->transform()->SetLocalScale(engine::Vector3::one());
  }
  tm->gameObject()->SetActive(true);
  hideRoutine = StartCoroutine(HideFeedback());
}

engine::Routine LevelManager::HideFeedback() {
  co_await engine::WaitForSeconds(1.0f);
  if (tm) tm->gameObject()->SetActive(false);
}
