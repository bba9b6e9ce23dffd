// The countdown and its text.
#include "engine/core/Time.h"
#include "tests/actors/ActorsFixture.h"

namespace actorstest {
namespace {

// Builds a timer with its text and level, then checks the text and the level's end as game time
// passes. MakeTimer comes first in each test and fills the shared pointers; the countdown then
// waits for the start signal. It moves in whole seconds of game time, and a level that is over
// stops it.
class TimerTest : public ActorsTest {
 protected:
  Timer* MakeTimer(float seconds) {
    level = MakeLevel();
    auto* go = Inactive("Timer");
    text = go->AddComponent<engine::Text>();
    timer = go->AddComponent<Timer>();
    timer->countdownValue = seconds;
    timer->lm = level;
    timer->counterText = text;
    go->SetActive(true);
    Frames(1);
    return timer;
  }
  engine::Text* text = nullptr;
  Timer* timer = nullptr;
};

TEST_F(TimerTest, TimeTextReadsMinutesAndRoundedSeconds) {
  MakeTimer(0);
  struct Case {
    float seconds;
    const char* text;
  } cases[] = {{90, "01:30"}, {59.6f, "01:00"}, {119.6f, "02:00"}, {0, "00:00"},
               {0.5f, "00:00"}, {2.5f, "00:02"}, {3.5f, "00:04"}, {600, "10:00"}};
  for (const Case& c : cases) {
    timer->UpdateTimerText(c.seconds);
    EXPECT_EQ(text->text, c.text) << c.seconds;
  }
}

TEST_F(TimerTest, AThreeSecondCountdownLosesAtZero) {
  MakeTimer(3);
  EXPECT_EQ(text->text, "00:03") << "shown from the start";
  Seconds(2);
  EXPECT_EQ(text->text, "00:03") << "waits for the start counter";
  GameManager::Instance().StartCounterComplete();
  for (const char* shown : {"00:02", "00:01"}) {
    Seconds(1);
    EXPECT_EQ(text->text, shown);
    EXPECT_FALSE(level->gameOver);
  }
  Seconds(1);
  EXPECT_EQ(text->text, "00:00");
  EXPECT_TRUE(level->gameOver) << "lost when 00:00 shows";
}

TEST_F(TimerTest, ACountdownOfZeroLosesWhenTheRunStarts) {
  MakeTimer(0);
  EXPECT_FALSE(level->gameOver);
  GameManager::Instance().StartCounterComplete();
  // No frame has run, so the loss comes within the start signal itself.
  EXPECT_TRUE(level->gameOver);
}

TEST_F(TimerTest, APauseSlowsTheCountdown) {
  MakeTimer(3);
  GameManager::Instance().StartCounterComplete();
  engine::Time::SetTimeScale(0.5f);
  // 1.1 seconds at half speed are 0.55 of game time. The text stays at 3, although 2.45 would
  // round to 2, because no whole second is over yet.
  Seconds(1.1f);
  EXPECT_EQ(text->text, "00:03") << "half a game second has passed";
  Seconds(1);
  EXPECT_EQ(text->text, "00:02");
  // The time scale is global and would slow whatever runs next.
  engine::Time::SetTimeScale(1);
}

TEST_F(TimerTest, AWonLevelStopsTheCountdown) {
  MakeTimer(3);
  GameManager::Instance().StartCounterComplete();
  level->GameOver(true);
  // Longer than the whole countdown, which would have reached zero by now.
  Seconds(4);
  EXPECT_EQ(text->text, "00:03");
}

}  // namespace
}  // namespace actorstest
