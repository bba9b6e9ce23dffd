#pragma once
// The level's countdown, shown as mm:ss; it starts with the run, counts in
// scaled seconds (so a pause slows it) and loses the level at zero, unless
// the hero's shield takes that hit.
#include <cstdint>

#include "engine/ui/Text.h"
#include "runner/LevelManager.h"

class Timer : public LevelCountdown {
 public:
  SR_COMPONENT_BODY();

  float countdownValue = 0;
  float currCountdownValue = 0;
  engine::Ref<LevelManager> lm;
  engine::Ref<engine::Text> counterText;
  std::int32_t second = 0;
  std::int32_t minute = 0;

  void StartCounter();
  void AddTime(float seconds) override;
  void UpdateTimerText(float currCountdownValue);

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Routine Countdown();
};
