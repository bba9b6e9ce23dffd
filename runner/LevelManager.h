#pragma once
// The level's state: the three level events every runner-world component
// listens to, the one-time decision of the level's end, and the hero's speed
// bar and praise message.
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

// The level's countdown as the level state drives it: the HUD's timer stands
// above the runner world, implements this and is found in the scene.
class LevelCountdown : public engine::Behaviour {
 public:
  // Counts on from what is left plus the seconds (a revived level).
  virtual void AddTime(float seconds) = 0;
};

class LevelManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  using ResetDelegate = void();

  LevelManager();

  engine::Ref<LevelManager> Instance;
  engine::Event<> onReset;
  engine::Event<> onResetartGame;
  engine::Event<> onGameOver;
  // Raised when a lost level is taken back: the run goes on where it stopped.
  engine::Event<> onRevive;
  std::vector<std::string> feedback;
  engine::Ref<engine::Animator> anim;
  engine::Ref<engine::Text> tm;
  engine::Ref<engine::Slider> ragebar;
  bool play = false;
  engine::Ref<engine::Transform> currentPlayer;
  bool gameOver = false;

  // A new play-through in the same scene: the level can end again.
  void StartGame();
  // The play-through is left; its pending result is dropped.
  void Reset();
  // Ends the level once; later calls, whatever their result, are ignored.
  void GameOver(bool win);
  // Takes back a lost level's end: the countdown gets the extra seconds, the
  // run goes on and the level can end again.
  void Revive(float extraSeconds);
  void UpdateSpeedbar(float currentSpeed, float maxSpeed);
  // Shows a random praise phrase for one second.
  void ShowFeedback();

  void OnEnable() override;
  void Start() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void GameWin();
  void GameLoose();
  engine::Routine HideFeedback();
  engine::Coroutine hideRoutine;
};
