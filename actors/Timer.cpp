/*
 * Runs the level's countdown as a coroutine that takes one off per second and refreshes the text.
 * The start signal begins it from the full time, and AddTime restarts it from what is left plus
 * the extra. At zero the hit is offered to the shield, and game over follows only if no time comes
 * back.
 */
#include "actors/Timer.h"

#include <cmath>
#include <cstdio>

#include "actors/ItemEffects.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"

SR_COMPONENT(Timer);

void Timer::Fields(engine::FieldVisitor& v) {
  v("countdownValue", countdownValue);
  v("currCountdownValue", currCountdownValue);
  v("lm", lm);
  v("counterText", counterText);
  v("second", second);
  v("minute", minute);
}

void Timer::OnEnable() { GameManager::Instance().OnStartCounterCompleted.Add(this, &Timer::StartCounter); }

void Timer::OnDisable() { GameManager::Instance().OnStartCounterCompleted.Remove(this, &Timer::StartCounter); }

void Timer::Start() { UpdateTimerText(countdownValue); }

void Timer::StartCounter() {
  StopAllCoroutines();  // a new play-through counts from the full time
  currCountdownValue = countdownValue;
  UpdateTimerText(currCountdownValue);
  StartCoroutine(Countdown());
}

void Timer::AddTime(float seconds) {
  // The running countdown is stopped first, as two at once would take off two each second. The new
  // one waits a whole second before its first step.
  StopAllCoroutines();
  currCountdownValue += seconds;
  UpdateTimerText(currCountdownValue);
  StartCoroutine(Countdown());
}

engine::Routine Timer::Countdown() {
  for (;;) {
    while (currCountdownValue > 0) {
      co_await engine::WaitForSeconds(1.0f);
      currCountdownValue -= 1;
      UpdateTimerText(currCountdownValue);
    }
    // A shield takes the loss and the run counts on.
    ItemEffects* effects = engine::FindObjectOfType<ItemEffects>();
    // Any positive answer is added as seconds and the loop counts on; no ItemEffects in the scene
    // means no rescue.
    const float saved = effects ? effects->TakeTheHit() : 0.0f;
    if (saved <= 0) break;
    currCountdownValue += saved;
    UpdateTimerText(currCountdownValue);
  }
  if (lm) lm->GameOver(false);
}

void Timer::UpdateTimerText(float t) {
  minute = static_cast<std::int32_t>(std::floor(t / 60.0f));
  // Halves go to the even second (the current rounding mode is to nearest).
  second = static_cast<std::int32_t>(std::nearbyint(std::fmod(t, 60.0f)));
  // Rounding can reach 60: 59.7 has minute 0 and rounds to 60 seconds, so it is carried over and
  // shown as 01:00.
  if (second == 60) {
    second = 0;
    ++minute;
  }
  if (!counterText) return;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", minute, second);
  counterText->text = buffer;
}
